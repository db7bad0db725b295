// Delayed calls bound to their owner: the one way the application queues a call for later on the
// main run loop.
#pragma once

#include <functional>
#include <memory>

namespace platform {

// What a delayed call is bound to: a view's weak_from_this(), or a component's Lifetime.
using Owner = std::weak_ptr<const void>;

// The owner handle of an object that no shared_ptr holds (a component the interface owns): the
// calls bound to it do nothing once the object is gone. A copy is a new owner, never the same one.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) : Lifetime() {}
  Lifetime& operator=(const Lifetime&) { return *this; }
  operator Owner() const { return token_; }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>(0);
};

// Runs `call` on the current application's loop `seconds` from now, unless `owner` is gone by
// then; the owner is kept while the call runs. Without a running application, or with an owner
// that is already gone (a view no shared_ptr holds), nothing is queued. Calls are never
// cancelled: the callee looks at its state when it runs. A `tolerance` lets the call run up to
// that much later, with other work, rather than wake the loop for itself (RunLoop::after).
void later(double seconds, Owner owner, std::function<void()> call, double tolerance = 0);

}  // namespace platform
