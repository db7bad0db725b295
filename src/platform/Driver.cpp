// The automation driver: commands on standard input, one JSON answer line each on standard output.
#include "platform/Driver.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/Log.h"

namespace platform {

namespace {

// Turns text commands into calls on the Application and answers them in JSON. run reads a line and
// passes it to execute, which splits it into words, finds the first word in kCommands and hands
// the matching function a Call holding the application, the host, the words and the quit flag.
// Commands that feed in touches, keys or rotations then run the loop's pending work before they
// answer, so the next command meets the application after that work. Answers are built as a Dict
// through ok or fail and serialized by toJson. Setting the quit flag, which refers to the driver's
// own, ends the loop in run.
void appendNumber(std::string& out, double d) {
  // JSON has no spelling for NaN or infinity.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // to_chars without a precision gives the shortest text that reads back as the same double,
  // whatever the C locale, and 32 bytes hold the longest. A whole value has no decimal point: 2.0
  // is written as 2.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, r.ptr);
}

// JSON strings must be valid UTF-8: bytes that are not become U+FFFD.
void appendString(std::string& out, const std::string& s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++i;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Lead bytes C0, C1 and F5..FF never occur; the second byte's range also rules out
      // overlong forms, UTF-16 surrogates and code points past U+10FFFF.
      int len = c >= 0xC2 && c <= 0xDF   ? 2
                : c >= 0xE0 && c <= 0xEF ? 3
                : c >= 0xF0 && c <= 0xF4 ? 4
                                         : 0;
      // The second byte's range depends on the lead byte: E0 80 is refused because 80 is below A0,
      // and ED A0 because A0 is above 9F.
      unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
      unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
      // The length is checked first, so a sequence cut off at the end of the string is never read
      // past it.
      bool valid = len > 0 && i + static_cast<size_t>(len) <= s.size();
      for (int k = 1; valid && k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        valid = k == 1 ? b >= lo && b <= hi : (b & 0xC0) == 0x80;
      }
      if (valid) {
        out.append(s, i, static_cast<size_t>(len));
        i += static_cast<size_t>(len);
      } else {
        // Just the one bad byte is skipped, so a valid character right after it survives: C3 41
        // gives the replacement and then "A".
        out += "\\ufffd";
        ++i;
      }
    }
  }
  out += '"';
}

// Writes the value onto the end of out, calling itself for the members of lists and dictionaries.
void appendJson(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Nil:
      out += "null";
      break;
    case Value::Type::String:
      appendString(out, v.asString());
      break;
    case Value::Type::Real:
      appendNumber(out, v.asDouble());
      break;
    case Value::Type::Integer:
      out += std::to_string(v.asInteger());
      break;
    case Value::Type::Boolean:
      out += v.asBool() ? "true" : "false";
      break;
    case Value::Type::List: {
      out += '[';
      bool first = true;
      for (auto& e : v.asArray()) {
        if (!first) out += ',';
        first = false;
        appendJson(out, e);
      }
      out += ']';
      break;
    }
    case Value::Type::Dictionary: {
      out += '{';
      bool first = true;
      for (auto& [k, e] : v.asDict()) {
        if (!first) out += ',';
        first = false;
        appendString(out, k);
        out += ':';
        appendJson(out, e);
      }
      out += '}';
      break;
    }
  }
}

// "ok" is set last, so it replaces a field of that name passed in.
std::string ok(Dict fields = {}) {
  fields["ok"] = true;
  return toJson(Value(std::move(fields)));
}

std::string fail(const std::string& error) {
  return toJson(Value(Dict{{"ok", Value(false)}, {"error", Value(error)}}));
}

// Splits at any run of white space; there is no quoting, so a command whose argument may contain
// blanks takes Call::rest instead.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The whole word must be a finite number: "12px" stops short of the end, and "inf", which
// from_chars accepts, fails the last test. A failed call may still have changed out.
bool number(const std::string& s, double& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// As number, for an int: "3.5" is refused, and so is a value too large for int. After a refusal
// such as "3x", out may already hold 3.
bool integer(const std::string& s, int& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// Resolves "name/tag/tag…": a named view of the application, then views found by tag inside.
View* resolve(Application& app, const std::string& path, std::string& error) {
  // Empty parts are dropped, so "/window//5/" means the same as "window/5".
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/'))
    if (!part.empty()) parts.push_back(part);
  if (parts.empty()) {
    error = "empty view path";
    return nullptr;
  }
  // "window" is tested first, so a view registered under that name cannot be reached by it.
  View* v = parts[0] == "window" ? app.window() : app.namedView(parts[0]);
  if (!v) {
    error = "no view named '" + parts[0] + "'";
    return nullptr;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    int tag = 0;
    if (!integer(parts[i], tag)) {
      error = "'" + parts[i] + "' is not a tag";
      return nullptr;
    }
    View* next = nullptr;
    // A tag is looked for below the view, as the application's own look-ups do.
    for (auto& child : v->subviews())
      if ((next = child->viewWithTag(tag))) break;
    if (!next) {
      error = "no view with tag " + parts[i] + " in " + parts[0];
      // Adds the tags already followed: for "a/1/2" with no 2, the message ends in "a/1".
      for (size_t k = 1; k < i; ++k) error += "/" + parts[k];
      return nullptr;
    }
    v = next;
  }
  return v;
}

// Depth counts the levels of subviews still to include. At 0, or for a view without children, the
// "subviews" key is left out rather than written as an empty list.
Value describeTree(const View& v, int depth) {
  Dict d;
  v.describe(d);
  Point o = v.originOnScreen();
  d["screen_origin"] = Value(Array{Value(o.x), Value(o.y)});
  if (depth > 0 && !v.subviews().empty()) {
    Array children;
    for (auto& c : v.subviews()) children.push_back(describeTree(*c, depth - 1));
    d["subviews"] = Value(std::move(children));
  }
  return Value(std::move(d));
}

// 0 stands for an unknown word, and rotate relies on that to print its usage.
int orientationCode(const std::string& s) {
  if (s == "portrait") return Application::Portrait;
  if (s == "upside-down") return Application::PortraitUpsideDown;
  if (s == "landscape-right") return Application::LandscapeRight;
  if (s == "landscape-left") return Application::LandscapeLeft;
  return 0;
}

// One command line: its words, the text after the command word (for the commands that take the
// rest of the line as it stands), and what the commands work on.
struct Call {
  // Holds references to the driver's state and to execute's local word list, so it must not
  // outlive the command.
  Application& app;
  // Null until a host is set; state and city check it before use.
  DriverHost* host;
  Driver::Screenshotter screenshot;
  bool& quit;
  const std::vector<std::string>& w;
  std::string rest;

  const std::string& cmd() const { return w[0]; }
  // n does not count the command word: args(1) needs two words.
  bool args(size_t n) const { return w.size() >= n + 1; }
  // Reads X from w[i] and Y from w[i + 1]. For drag, point(3) needs five words, the command
  // included. A failed read may leave p half set.
  bool point(size_t i, Point& p) const {
    return args(i + 1) && number(w[i], p.x) && number(w[i + 1], p.y);
  }
  int taps(size_t i) const {
    int n = 1;
    // A missing count leaves 1. A bad one is reset to 1 because integer may have stored part of
    // it, as with "3x".
    if (w.size() > i && (!integer(w[i], n) || n < 1)) n = 1;
    return n;
  }
};

std::string advance(Call& c) {
  double s = 0;
  if (!c.args(1) || !number(c.w[1], s) || s < 0) return fail("usage: advance SECONDS");
  // Only a virtual clock can be moved forward on request.
  if (!c.app.loop().isVirtual()) return fail("advance needs the virtual clock");
  c.app.loop().runFor(s);
  return ok({{"now", Value(c.app.loop().now())}});
}

std::string touch(Call& c) {
  const std::string& cmd = c.cmd();
  Point p;
  if (!c.point(1, p)) return fail("usage: " + cmd + " X Y" + (cmd == "move" ? "" : " [N]"));
  if (cmd == "tap") {
    c.app.touchDown(p, c.taps(3));
    // Work queued by the touch going down runs before the touch is lifted, as it could between a
    // real press and release.
    c.app.loop().runPending();
    c.app.touchUp(p, c.taps(3));
  } else if (cmd == "down") {
    c.app.touchDown(p, c.taps(3));
  } else if (cmd == "up") {
    c.app.touchUp(p, c.taps(3));
  } else {
    c.app.touchMove(p);
  }
  c.app.loop().runPending();
  return ok();
}

std::string drag(Call& c) {
  Point a, b;
  if (!c.point(1, a) || !c.point(3, b)) return fail("usage: drag X1 Y1 X2 Y2 [STEPS]");
  int steps = 10;
  if (c.args(5) && (!integer(c.w[5], steps) || steps < 1 || steps > 10000))
    return fail("bad STEPS");
  Application& app = c.app;
  app.touchDown(a, 1);
  app.loop().runPending();
  // Starts at 1 because the touch down already stands at the start, and t reaches 1 on the last
  // step. From x 0 to 100 in 10 steps the moves are at 10, 20 and so on to 100. On a virtual clock
  // each step takes a sixtieth of a second; otherwise the moves follow one another without
  // waiting.
  for (int i = 1; i <= steps; ++i) {
    if (app.loop().isVirtual()) app.loop().runFor(1.0 / 60);
    double t = static_cast<double>(i) / steps;
    app.touchMove({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    app.loop().runPending();
  }
  app.touchUp(b, 1);
  app.loop().runPending();
  return ok();
}

std::string tapView(Call& c) {
  if (!c.args(1)) return fail("usage: tap-view PATH [N]");
  std::string error;
  View* v = resolve(c.app, c.w[1], error);
  if (!v) return fail(error);
  Point o = v->originOnScreen();
  Point center{o.x + v->frame().width / 2, o.y + v->frame().height / 2};
  // Asked before the tap, since the tap's handler may change the views. An alert on top means the
  // view is not reached. The tap is sent either way, and "reached" only reports whether it was
  // aimed at the view or something inside it.
  View* hit = c.app.topAlert() ? nullptr : c.app.window()->hitTest(center);
  bool reached = hit && hit->isDescendantOfView(v);
  c.app.touchDown(center, c.taps(2));
  c.app.loop().runPending();
  c.app.touchUp(center, c.taps(2));
  c.app.loop().runPending();
  return ok({{"x", Value(center.x)}, {"y", Value(center.y)}, {"reached", Value(reached)}});
}

std::string rotate(Call& c) {
  int o = c.args(1) ? orientationCode(c.w[1]) : 0;
  if (!o) return fail("usage: rotate portrait|landscape-left|landscape-right|upside-down");
  // A refused turn is still an ok answer; "turned" carries the result.
  bool turned = c.app.rotate(o);
  c.app.loop().runPending();
  return ok({{"turned", Value(turned)}, {"orientation", Value(c.app.statusBarOrientation())}});
}

std::string type(Call& c) {
  if (!c.app.firstResponder()) return fail("no text field has the keyboard");
  // The rest of the line is typed as it stands, so repeated and trailing blanks are kept.
  c.app.typeText(c.rest);
  c.app.loop().runPending();
  return ok();
}

std::string key(Call& c) {
  const std::vector<std::string>& w = c.w;
  if (!c.args(1) || (w[1] != "return" && w[1] != "backspace" && w[1] != "escape"))
    return fail("usage: key return|backspace|escape");
  // Return and Escape answer the alert on top; without one they go to the screen.
  if (w[1] == "escape") {
    c.app.keyEscape();
  } else if (w[1] == "return" && c.app.topAlert()) {
    c.app.keyReturn();
  } else {
    if (!c.app.firstResponder()) return fail("no text field has the keyboard");
    if (w[1] == "return")
      c.app.keyReturn();
    else
      c.app.keyBackspace();
  }
  c.app.loop().runPending();
  return ok();
}

std::string alert(Call& c) {
  AlertView* a = c.app.topAlert();
  // No alert is an ordinary answer with a null value, so a test can poll for one.
  if (!a) return ok({{"alert", Value()}});
  Dict d;
  d["title"] = a->title();
  d["message"] = a->message();
  Array b;
  for (auto& t : a->buttonTitles()) b.emplace_back(t);
  d["buttons"] = Value(std::move(b));
  // Where each button is on the screen, for a test that presses it from outside the window.
  Array frames;
  // Frames are in the order of the titles, and their position is the INDEX that press takes.
  for (int i = 0; i < static_cast<int>(a->buttonTitles().size()); ++i) {
    Rect r = c.app.alertButtonFrame(*a, i);
    frames.emplace_back(Array{Value(r.x), Value(r.y), Value(r.width), Value(r.height)});
  }
  d["button_frames"] = Value(std::move(frames));
  d["tag"] = a->tag();
  d["count"] = static_cast<int>(c.app.alerts().size());
  return ok({{"alert", Value(std::move(d))}});
}

std::string press(Call& c) {
  int i = 0;
  if (!c.args(1) || !integer(c.w[1], i)) return fail("usage: press INDEX");
  AlertView* a = c.app.topAlert();
  if (!a) return fail("no alert is shown");
  if (i < 0 || i >= static_cast<int>(a->buttonTitles().size())) return fail("no button " + c.w[1]);
  a->press(i);
  c.app.loop().runPending();
  return ok();
}

std::string view(Call& c) {
  bool tree = c.cmd() == "tree";
  std::string error;
  // Without a path, tree starts at the window while view has nothing to show and answers with its
  // usage.
  View* v = c.args(1) ? resolve(c.app, c.w[1], error) : (tree ? c.app.window() : nullptr);
  if (!v) return fail(c.args(1) ? error : "usage: view PATH");
  // tree goes down at most 64 levels; view describes the one view alone.
  return ok({{"view", describeTree(*v, tree ? 64 : 0)}});
}

std::string views(Call& c) {
  Array names;
  for (auto& n : c.app.namedViewNames()) names.emplace_back(n);
  return ok({{"names", Value(std::move(names))}});
}

std::string state(Call& c) {
  if (!c.host) return fail("the application is not running");
  Dict s = c.host->state();
  // These are written after the host's own fields and replace any of the same name.
  s["orientation_code"] = c.app.statusBarOrientation();
  s["badge"] = c.app.applicationIconBadgeNumber();
  s["chrome_hint"] = c.app.chromeHint();
  s["weather_note"] = c.app.weatherNote();
  s["ignoring_touches"] = c.app.isIgnoringInteractionEvents();
  s["now"] = c.app.loop().now();
  return ok({{"state", Value(std::move(s))}});
}

std::string city(Call& c) {
  int i = 0;
  if (!c.args(1) || !integer(c.w[1], i)) return fail("usage: city INDEX");
  if (!c.host) return fail("the application is not running");
  Value record = c.host->city(i);
  if (record.isNil()) return fail("no city " + c.w[1]);
  return ok({{"city", std::move(record)}});
}

std::string events(Call&) {
  Array list;
  for (auto& e : EventLog::shared().take())
    list.emplace_back(Dict{{"kind", Value(e.kind)}, {"detail", Value(e.detail)}});
  return ok({{"events", Value(std::move(list))}});
}

std::string screenshot(Call& c) {
  if (!c.args(1)) return fail("usage: screenshot FILE");
  if (!c.screenshot) return fail("screenshots need the renderer, which this build lacks");
  std::string error;
  // The file name is the rest of the line, so it may contain blanks.
  if (!c.screenshot(c.app, c.rest, error)) return fail(error);
  return ok();
}

std::string lifecycle(Call& c) {
  if (c.cmd() == "background")
    c.app.enterBackground();
  else
    c.app.enterForeground();
  c.app.loop().runPending();
  return ok();
}

std::string end(Call& c) {
  // "terminate" always ends the application properly, while "quit" skips that step when it is
  // already in the background.
  if (c.cmd() == "terminate" || !c.app.inBackground()) c.app.terminate();
  c.quit = true;
  return ok();
}

// Several names may share one function, which tells them apart through Call::cmd.
struct Command {
  const char* name;
  std::string (*run)(Call&);
};

// Every command, in the order docs/automation.md lists them.
const Command kCommands[] = {
    {"advance", advance},
    {"tap", touch},
    {"down", touch},
    {"move", touch},
    {"up", touch},
    {"drag", drag},
    {"tap-view", tapView},
    {"rotate", rotate},
    {"type", type},
    {"key", key},
    {"alert", alert},
    {"press", press},
    {"view", view},
    {"tree", view},
    {"views", views},
    {"state", state},
    {"city", city},
    {"events", events},
    {"screenshot", screenshot},
    {"background", lifecycle},
    {"foreground", lifecycle},
    {"terminate", end},
    {"quit", end},
};

}  // namespace

std::string toJson(const Value& value) {
  std::string out;
  appendJson(out, value);
  return out;
}

Driver::Driver(Application& app) : app_(app) {}

std::vector<std::string> Driver::commandNames() {
  std::vector<std::string> names;
  for (const Command& c : kCommands) names.emplace_back(c.name);
  return names;
}

std::string Driver::execute(const std::string& raw) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::vector<std::string> w = words(line);
  if (w.empty()) return fail("empty command");
  // The rest of the line starts one character after the command word: "type  a" types " a".
  size_t at = line.find(w[0]) + w[0].size() + 1;
  // A command alone puts at one past the end, where substr would throw: "quit" has size 4 and at
  // is 5, so rest is empty.
  Call call{app_, host_, screenshot_, quit_, w, at <= line.size() ? line.substr(at) : ""};
  for (const Command& c : kCommands)
    if (w[0] == c.name) return c.run(call);
  return fail("unknown command '" + w[0] + "'");
}

int Driver::run(std::istream& in, std::ostream& out) {
  std::string line;
  // quit_ is tested before reading, so after a quitting command has been answered the driver does
  // not wait for another line.
  while (!quit_ && std::getline(in, line)) {
    std::string answer;
    try {
      // An exception becomes an error answer, so the line still gets its one reply and the
      // following commands still run.
      answer = execute(line);
    } catch (const std::exception& e) {
      answer = fail(std::string("internal error: ") + e.what());
    }
    out << answer << '\n';
    // A program waiting at the other end of a pipe needs the answer before it sends the next
    // command.
    out.flush();
  }
  return 0;
}

}  // namespace platform
