// Delayed calls of the home screen's components.
#include "home/Run_Later.h"

#include <memory>
#include <utility>

#include "app/Globals.h"
#include "app/Interface.h"
#include "platform/Application.h"

// Queues the call on the application's loop with a weak pointer, so a waiting call does not keep
// the interface alive.
void Run_Later(double seconds, std::function<void(Interface&)> call) {
  platform::Application* app = platform::Application::currentOrNull();
  Interface* iface = the_interface();
  if (!app || !iface) return;
  std::weak_ptr<platform::View> weak = iface->weak_from_this();
  // Also true while no shared_ptr owns the interface yet, as inside its constructor.
  if (weak.expired()) return;
  app->loop().after(seconds, [weak, call = std::move(call)] {
    // The locked pointer keeps the interface alive until the call returns.
    if (auto self = weak.lock()) call(static_cast<Interface&>(*self));
  });
}
