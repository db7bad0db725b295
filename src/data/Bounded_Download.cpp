// Bounded downloads: the request, the appending and the completeness test.
#include "data/Bounded_Download.h"

#include <exception>
#include <utility>

#include "platform/AlertView.h"

std::unique_ptr<platform::UrlConnection> Bounded_Download::Start(
    const std::string& address, double timeout, std::size_t max_body,
    platform::UrlConnectionDelegate* delegate) {
  platform::UrlRequest request = platform::UrlRequest::get(address, timeout);
  // The limit must be set before the request is moved into the connection below.
  request.max_body = max_body;
  try {
    return std::make_unique<platform::UrlConnection>(std::move(request), delegate);
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool Bounded_Download::Append(Body& body, std::span<const uint8_t> piece,
                              const std::string& operation) {
  try {
    if (!body) body.emplace();
    // If growing the vector throws, the earlier bytes stay, so the lost piece leaves the body
    // shorter than the announced length and Complete rejects it.
    body->insert(body->end(), piece.begin(), piece.end());
    return true;
  } catch (const std::exception& e) {
    platform::AlertView::show(operation + " append", e.what(), nullptr, "ok");
    return false;
  }
}

bool Bounded_Download::Complete(const platform::UrlConnection& finished, const Body& body,
                                int64_t announced) {
  // A body that never got a piece counts as 0 bytes, so it still matches an announced length of 0.
  int64_t received = body ? static_cast<int64_t>(body->size()) : 0;
  int status = finished.statusCode();
  // Integer division keeps the class of the status: 204 gives 2 and passes, 404 gives 4 and fails.
  bool success = status == 0 || status / 100 == 2;
  return success && received == announced;
}
