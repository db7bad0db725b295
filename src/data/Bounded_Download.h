// The one way the application downloads a body (pictures, answers, registrations): a request
// bounded by the largest body its caller takes, the pieces appended as they arrive, and the test
// that what arrived is the whole of a successful answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/UrlConnection.h"

class Bounded_Download {
 public:
  using Body = std::optional<std::vector<uint8_t>>;

  // Starts a GET of `address` whose body may be at most `max_body` bytes (a larger one fails the
  // connection); nullptr when the transfer cannot be made.
  static std::unique_ptr<platform::UrlConnection> Start(const std::string& address, double timeout,
                                                        std::size_t max_body,
                                                        platform::UrlConnectionDelegate* delegate);
  // Appends `piece` to `body`, which the first piece makes. A piece that cannot be kept is lost,
  // shown in the alert "<operation> append" with the reason, and answers false; the transfer goes
  // on.
  static bool Append(Body& body, std::span<const uint8_t> piece, const std::string& operation);
  // Whether a finished transfer brought the whole of a successful answer: a success status (or
  // none at all to judge by) and exactly the announced length (-1: none announced, which is not
  // a whole answer). A server's error page is no answer, whatever its length.
  static bool Complete(const platform::UrlConnection& finished, const Body& body,
                       int64_t announced);
};
