// TextsAhead: the list of a first frame's layouts, written and read back, and laid out ahead.
#include "platform/TextsAhead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/Config.h"
#include "platform/Files.h"

namespace platform {

namespace {

// Carries the text layouts of one start over to the next. start() turns on noting in the installed
// text service, then reads the stored list and hands its layouts over to be made on threads.
// rememberFirstFrame() ends the noting and stores the new list if it differs; it does nothing
// unless start() ran first, and noted() holds what passes between the two. listText() and
// parseList() share one line format of twelve fields, so a change to one needs the same change to
// the other.
constexpr const char* kListName = "first-frame-texts";
constexpr size_t kMaxListBytes = 512 * 1024;
constexpr size_t kMaxFontName = 64;

struct Noted {
  bool noting = false;
  // Unset when there is no cache folder, and then it equals no text at all. A list that could not
  // be read is "" instead, so a start that noted nothing writes nothing.
  std::optional<std::string> listed;  // the list as start() read it
};

Noted& noted() {
  static Noted n;
  return n;
}

// Tabs and line ends separate fields and lines, so they may not appear raw. The backslash is
// doubled so that a text holding a backslash and a "t" does not read back as a tab.
std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the text has none, and
    // the whole text is refused.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// A font's name as the layout gives it ("Helvetica-Bold"): nothing a line could not hold.
bool plainFontName(std::string_view name) {
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count as
  // below 0x20 and refuse the name.
  return !name.empty() && name.size() <= kMaxFontName &&
         std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Without a precision, to_chars writes the shortest digits that read back as the same double, so
// an unchanged layout gives an unchanged line. The "nan" fallback is refused by parsedLine().
std::string number(double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : "nan";
}

template <typename T>
std::optional<T> parsed(std::string_view field) {
  T v{};
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  // The number must fill the field: "12x", an empty field and a value too large for T are all
  // refused.
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return v;
}

// A line's fields: kind, xx, yx, xy, yy, font, size, width, alignment, flags, height, text.
constexpr size_t kFields = 12;

std::optional<TextsAhead::LaidOut> parsedLine(std::string_view line) {
  std::string_view fields[kFields];
  size_t n = 0;
  // Cuts off the first eleven fields and leaves the rest as the text; a line with fewer than
  // eleven tabs is refused.
  while (n + 1 < kFields) {
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    fields[n++] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[n] = line;  // the text, which holds no tab unescaped
  TextsAhead::LaidOut l;
  if (fields[0] != "m" && fields[0] != "d") return std::nullopt;
  l.drawn = fields[0] == "d";
  double* matrix[] = {&l.xx, &l.yx, &l.xy, &l.yy};
  for (size_t i = 0; i < 4; ++i) {
    std::optional<double> v = parsed<double>(fields[1 + i]);
    // The screens draw at a handful of scales; nothing sensible is this far out.
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 64) return std::nullopt;
    *matrix[i] = *v;
  }
  if (!plainFontName(fields[5])) return std::nullopt;
  l.font.name = std::string(fields[5]);
  std::optional<double> size = parsed<double>(fields[6]);
  // Put as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!size || !(*size > 0 && *size <= 2000)) return std::nullopt;
  l.font.size = *size;
  std::optional<int> width = parsed<int>(fields[7]);
  std::optional<int> alignment = parsed<int>(fields[8]);
  std::optional<int> flags = parsed<int>(fields[9]);
  std::optional<int> height = parsed<int>(fields[10]);
  if (!width || *width < -1 || !alignment || *alignment < 0 || *alignment > 2 || !flags ||
      *flags < 0 || *flags > 3 || !height)
    return std::nullopt;
  l.setting.width = *width;
  l.setting.alignment = *alignment;
  // Bit 1 is wrap and bit 2 ellipsize, as listText() packs them: 3 sets both, 2 only ellipsize.
  l.setting.wrap = (*flags & 1) != 0;
  l.setting.ellipsize = (*flags & 2) != 0;
  l.setting.height = *height;
  std::optional<std::string> text = unescaped(fields[11]);
  // The limit applies to the unescaped text, as in listText(), so escapes do not count against it.
  if (!text || text->empty() || text->size() > TextsAhead::kMaxTextBytes) return std::nullopt;
  l.text = std::move(*text);
  return l;
}

}  // namespace

std::string TextsAhead::listPath() {
  std::optional<std::string> cache = Files::cacheFolder();
  return cache ? *cache + "/" + kListName : "";
}

std::string TextsAhead::listText(const std::vector<LaidOut>& texts) {
  std::string out;
  size_t count = 0;
  for (const LaidOut& l : texts) {
    if (l.text.empty() || l.text.size() > kMaxTextBytes || !plainFontName(l.font.name)) continue;
    // Counts only the layouts that are kept; skipped ones take no place. The matrix and size go
    // out unchecked, and parsedLine() drops a line whose values are out of range.
    if (++count > kMaxTexts) break;
    out += l.drawn ? 'd' : 'm';
    auto field = [&out](const std::string& v) {
      out += '\t';
      out += v;
    };
    for (double v : {l.xx, l.yx, l.xy, l.yy}) field(number(v));
    field(l.font.name);
    field(number(l.font.size));
    field(std::to_string(l.setting.width));
    field(std::to_string(l.setting.alignment));
    field(std::to_string((l.setting.wrap ? 1 : 0) | (l.setting.ellipsize ? 2 : 0)));
    field(std::to_string(l.setting.height));
    field(escaped(l.text));
    out += '\n';
  }
  return out;
}

std::vector<TextsAhead::LaidOut> TextsAhead::parseList(const std::string& text) {
  std::vector<LaidOut> out;
  std::string_view rest(text);
  while (!rest.empty() && out.size() < kMaxTexts) {
    size_t end = rest.find('\n');
    // Without a final line end, `end` is npos and substr() takes all that is left, so the last
    // line is still read.
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (std::optional<LaidOut> l = parsedLine(line)) out.push_back(std::move(*l));
  }
  return out;
}

void TextsAhead::start() {
  Noted& n = noted();
  PangoTextService* service = PangoTextService::installed();
  // A second call while noting is on changes nothing, so the list read first stays the one
  // compared against.
  if (!service || config().drive || n.noting) return;
  service->startNoting(kMaxTexts);
  n.noting = true;
  // Noting is already on here, so a missing cache folder or an empty list only means nothing is
  // laid out ahead.
  std::string list = listPath();
  if (list.empty()) return;
  n.listed = Files::readBytes(list, kMaxListBytes).value_or("");
  std::vector<LaidOut> texts = parseList(*n.listed);
  if (!texts.empty()) service->layOutAheadOnThreads(std::move(texts));
}

void TextsAhead::rememberFirstFrame() {
  Noted& n = noted();
  PangoTextService* service = PangoTextService::installed();
  if (!n.noting || !service) return;
  // Cleared at once, so that a later call returns early instead of replacing the list.
  n.noting = false;
  std::string text = listText(service->stopNoting());
  // Written only when this start laid out other texts first than the last one.
  if (n.listed == text) return;
  Files::writeCacheFile(kListName, text);
}

}  // namespace platform
