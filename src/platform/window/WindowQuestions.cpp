// The window's read-only question channel.
#include "platform/window/WindowQuestions.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/render/Renderer.h"
#include "platform/window/DesktopWindow.h"

namespace platform {

namespace {
// A line longer than this is no question of the driver's; it is dropped, not kept growing.
constexpr size_t kMaxLine = 4096;
}  // namespace

// The driver has its host and screenshot writer before the first question; the window comes
// separately through setWindow, and until then `window` is answered with an error.
WindowQuestions::WindowQuestions(Application& app, DriverHost* host, int input_fd)
    : driver_(app), fd_(input_fd) {
  driver_.setHost(host);
  driver_.setScreenshotter(&writeScreenshot);
}

bool WindowQuestions::isQuestion(const std::string& command) {
  for (const char* q :
       {"state", "alert", "view", "tree", "views", "city", "events", "screenshot", "window"})
    if (command == q) return true;
  return false;
}

// Only the first word decides whether the line is allowed, and it must match exactly. The driver
// then gets the whole line, so arguments after the command reach it unchanged.
std::string WindowQuestions::answer(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (!isQuestion(command))
    return "{\"error\":\"the window answers only questions (state, alert, view, tree, views, "
           "city, events, screenshot, window)\",\"ok\":false}";
  if (command == "window") return windowFacts();
  return driver_.execute(line);
}

std::string WindowQuestions::windowFacts() const {
  if (!window_) return "{\"error\":\"no window\",\"ok\":false}";
  Letterbox box = window_->letterbox();
  int w = 0, h = 0;
  window_->pixelSize(w, h);
  Dict d;
  d["size"] = Value(Array{Value(w), Value(h)});
  d["scale"] = Value(box.scale);
  d["screen"] = Value(Array{Value(box.x), Value(box.y), Value(box.width), Value(box.height)});
  d["title"] = Value(window_->title());
  d["driver"] = Value(window_->videoDriver());
  d["fullscreen"] = Value(window_->isFullscreen());
  d["help"] = Value(window_->helpShown());
  Rect hint = window_->hintShownAt();
  // A hint without width is not on show, and the key then holds an empty Value instead of a
  // rectangle, so it is present either way.
  d["hint"] =
      hint.width > 0
          ? Value(Array{Value(hint.x), Value(hint.y), Value(hint.width), Value(hint.height)})
          : Value();
  d["frames"] = Value(static_cast<double>(window_->presentCount()));
  d["focus"] = Value(window_->focusedName());
  Dict answer;
  answer["ok"] = Value(true);
  answer["window"] = Value(std::move(d));
  return toJson(Value(std::move(answer)));
}

// Waits up to `seconds` for input, reads one chunk and answers each complete line in it. True
// means at least one reply was written, errors included; a partial line alone gives false and
// stays in `buffer_` for the next call.
bool WindowQuestions::poll(double seconds) {
  if (closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  // Seconds become whole milliseconds, 0.25 giving 250. A negative time becomes 0, because a
  // negative timeout would make ::poll wait without end.
  int wait = static_cast<int>(std::max(0.0, seconds) * 1000);
  if (::poll(&p, 1, wait) <= 0) return false;
  char chunk[4096];
  // Input is ready here, so one read takes what there is; a second could block the window's loop.
  ssize_t n = read(fd_, chunk, sizeof chunk);
  if (n <= 0) {
    // The asker has gone; the window goes on without questions.
    closed_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<size_t>(n));
  bool answered = false;
  for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string reply = answer(line);
    std::fprintf(stdout, "%s\n", reply.c_str());
    // Standard output to a pipe is buffered in blocks, so without the flush an asker waiting for
    // its reply could wait on.
    std::fflush(stdout);
    answered = true;
  }
  // Complete lines have been taken out by now, so the limit measures only the unfinished one.
  if (buffer_.size() > kMaxLine) buffer_.clear();
  return answered;
}

}  // namespace platform
