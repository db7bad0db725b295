// Delayed calls of the home screen's components (carousel, globe, home form) on the main run loop.
#pragma once

#include <functional>

class Interface;

// Runs `call` with the current interface `seconds` from now, unless that interface is gone by
// then. Without a running application or an interface nothing is queued. Calls are never
// cancelled: the callee looks at the state when it runs.
void Run_Later(double seconds, std::function<void(Interface&)> call);
