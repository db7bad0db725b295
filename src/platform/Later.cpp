// Delayed calls bound to their owner.
#include "platform/Later.h"

#include <utility>

#include "platform/Application.h"

namespace platform {

// Queues the call beside a weak owner handle, so the wait itself does not keep the owner alive.
void later(double seconds, Owner owner, std::function<void()> call, double tolerance) {
  Application* app = Application::currentOrNull();
  if (!app || owner.expired()) return;
  app->loop().after(
      seconds,
      [owner = std::move(owner), call = std::move(call)] {
        // `kept` delays destruction should the call drop the owner's last other reference.
        if (auto kept = owner.lock()) call();
      },
      tolerance);
}

}  // namespace platform
