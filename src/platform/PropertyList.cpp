// XML property lists: writing with exact element forms, reading with pugixml.
#include "platform/PropertyList.h"

#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Files.h"

namespace platform {

namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Deeper documents are refused rather than risk the reader's stack.
constexpr int kMaxDepth = 256;

// Text as element content. Carriage returns go out as character references, so that a reader's
// line-end handling cannot turn them into line feeds; characters XML 1.0 cannot carry at all are
// left out, so the file stays readable by every XML reader.
void appendEscaped(std::string& out, std::string_view text) {
  for (char ch : PropertyList::xmlText(text)) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#xd;";
        break;
      default:
        out += ch;
    }
  }
}

// Whether a character reference names a character XML 1.0 allows.
bool allowedCharacter(uint64_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The document with the character references to forbidden characters taken out. pugixml would
// turn "&#x0;" into a NUL that ends the text early and "&#x1;" into a character the next write
// could not store.
std::string withoutForbiddenReferences(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  size_t i = 0;
  while (i < xml.size()) {
    size_t at = xml.find("&#", i);
    if (at == std::string_view::npos) break;
    out.append(xml.substr(i, at - i));
    size_t p = at + 2;
    bool hex = p < xml.size() && (xml[p] == 'x' || xml[p] == 'X');
    if (hex) ++p;
    uint64_t code = 0;
    size_t digits = 0;
    while (p < xml.size() && digits < 9) {
      char c = xml[p];
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<uint64_t>(d);
      ++p;
      ++digits;
    }
    if (digits > 0 && p < xml.size() && xml[p] == ';' && !allowedCharacter(code)) {
      i = p + 1;
      continue;
    }
    out.append(xml.substr(at, 2));
    i = at + 2;
  }
  out.append(xml.substr(std::min(i, xml.size())));
  return out;
}

void appendReal(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "nan";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+infinity" : "-infinity";
  } else {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;
    out.append(buf, end);
  }
}

void appendValue(std::string& out, const Value& v, int depth) {
  std::string indent(static_cast<size_t>(depth), '\t');
  switch (v.type()) {
    case Value::Type::Nil:
      return;
    case Value::Type::String:
      out += indent + "<string>";
      appendEscaped(out, v.asString());
      out += "</string>\n";
      return;
    case Value::Type::Real:
      out += indent + "<real>";
      appendReal(out, v.asDouble());
      out += "</real>\n";
      return;
    case Value::Type::Integer: {
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.asInteger());
      (void)ec;
      out += indent + "<integer>";
      out.append(buf, end);
      out += "</integer>\n";
      return;
    }
    case Value::Type::Boolean:
      out += indent + (v.asBool() ? "<true/>\n" : "<false/>\n");
      return;
    case Value::Type::List:
      if (v.asArray().empty()) {
        out += indent + "<array/>\n";
        return;
      }
      out += indent + "<array>\n";
      for (const Value& e : v.asArray()) appendValue(out, e, depth + 1);
      out += indent + "</array>\n";
      return;
    case Value::Type::Dictionary:
      if (v.asDict().empty()) {
        out += indent + "<dict/>\n";
        return;
      }
      out += indent + "<dict>\n";
      for (const auto& [key, e] : v.asDict()) {
        if (e.isNil()) continue;
        out += indent + "\t<key>";
        appendEscaped(out, key);
        out += "</key>\n";
        appendValue(out, e, depth + 1);
      }
      out += indent + "</dict>\n";
      return;
  }
}

bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// The character content of an element: its text and CDATA pieces joined. The parser keeps an
// element's leading text as the element's own value (parse_embed_pcdata), the rest as children.
std::string textOf(const pugi::xml_node& node) {
  std::string out = node.value();
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
  return out;
}

std::string_view trimmed(std::string_view s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

double parseReal(std::string_view text) {
  std::string_view t = trimmed(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::string lower(t);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "nan" || lower == "-nan") return std::nan("");
  if (lower == "inf" || lower == "infinity") return INFINITY;
  if (lower == "-inf" || lower == "-infinity") return -INFINITY;
  double d = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: keep the sign and the rough size.
    return (!t.empty() && t.front() == '-') ? -HUGE_VAL : HUGE_VAL;
  }
  return ec == std::errc() ? d : 0.0;
}

Value parseInteger(std::string_view text) {
  std::string_view t = trimmed(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
  (void)ptr;
  if (ec == std::errc::result_out_of_range)
    return Value::real(negative ? -1.8446744073709552e19 : 1.8446744073709552e19);
  if (ec != std::errc()) return Value::integer(0);
  if (negative) {
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1)
      return Value::real(-static_cast<double>(magnitude));
    return Value::integer(static_cast<int64_t>(0 - magnitude));
  }
  if (magnitude > static_cast<uint64_t>(INT64_MAX))
    return Value::real(static_cast<double>(magnitude));
  return Value::integer(static_cast<int64_t>(magnitude));
}

// Converts one element; `ok` turns false for a document this reader refuses.
Value convert(const pugi::xml_node& node, int depth, bool& ok) {
  if (depth > kMaxDepth) {
    ok = false;
    return {};
  }
  const char* name = node.name();
  if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0) {
    std::string s = textOf(node);
    if (!validUtf8(s)) ok = false;
    return Value(PropertyList::xmlText(s));
  }
  if (std::strcmp(name, "data") == 0) {
    std::string s;
    for (char c : textOf(node))
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s += c;
    if (!validUtf8(s)) ok = false;
    return Value(std::move(s));
  }
  if (std::strcmp(name, "real") == 0) return Value::real(parseReal(textOf(node)));
  if (std::strcmp(name, "integer") == 0) return parseInteger(textOf(node));
  if (std::strcmp(name, "true") == 0) return Value(true);
  if (std::strcmp(name, "false") == 0) return Value(false);
  if (std::strcmp(name, "array") == 0) {
    Array a;
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      Value v = convert(child, depth + 1, ok);
      if (!ok) return {};
      if (!v.isNil()) a.push_back(std::move(v));
    }
    return Value(std::move(a));
  }
  if (std::strcmp(name, "dict") == 0) {
    Dict d;
    std::optional<std::string> key;
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (std::strcmp(child.name(), "key") == 0) {
        key = textOf(child);
        if (!validUtf8(*key)) {
          ok = false;
          return {};
        }
        key = PropertyList::xmlText(*key);
        continue;
      }
      Value v = convert(child, depth + 1, ok);
      if (!ok) return {};
      if (key && !v.isNil()) d[*key] = std::move(v);
      key.reset();
    }
    return Value(std::move(d));
  }
  // An element this format does not know carries no value.
  return {};
}

}  // namespace

std::string PropertyList::xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string PropertyList::serialize(const Value& root) {
  std::string out = kHeader;
  if (root.isNil())
    out += "<array/>\n";
  else
    appendValue(out, root, 0);
  out += "</plist>\n";
  return out;
}

namespace {

// The elements of a long array converted on a few threads at once: most of the time a large file
// takes is the first touch of the memory its values fill, which threads do side by side. The
// values keep the file's order.
constexpr size_t kParallelFrom = 32;
constexpr unsigned kConverters = 4;

Value convertLongArray(const pugi::xml_node& node, bool& ok) {
  std::vector<pugi::xml_node> items;
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) items.push_back(child);
  unsigned parts =
      std::min<unsigned>(kConverters, std::max(1u, std::thread::hardware_concurrency()));
  if (items.size() < kParallelFrom || parts < 2) return convert(node, 0, ok);
  std::vector<Array> converted(parts);
  std::vector<char> fine(parts, 1);
  auto work = [&](unsigned part) {
    size_t from = items.size() * part / parts, to = items.size() * (part + 1) / parts;
    bool part_ok = true;
    for (size_t i = from; i < to && part_ok; ++i) {
      Value v = convert(items[i], 1, part_ok);
      if (part_ok && !v.isNil()) converted[part].push_back(std::move(v));
    }
    fine[part] = part_ok;
  };
  std::vector<std::thread> threads;
  for (unsigned part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(work, part);
    } catch (const std::system_error&) {
      work(part);  // no thread to spare: converted here
    }
  }
  work(0);
  for (std::thread& t : threads) t.join();
  if (std::find(fine.begin(), fine.end(), 0) != fine.end()) {
    ok = false;
    return {};
  }
  Array all;
  size_t total = 0;
  for (const Array& a : converted) total += a.size();
  all.reserve(total);
  for (Array& a : converted)
    for (Value& v : a) all.push_back(std::move(v));
  return Value(std::move(all));
}

// `xml` is the caller's text as it was read, taken over: references to forbidden characters are
// taken out (in a copy, only where there are any), and the document is parsed where it lies.
// `long_arrays`: a root array of many elements is converted on a few threads.
Value parseOwned(std::string xml, bool long_arrays = false) {
  if (xml.find("&#") != std::string::npos) xml = withoutForbiddenReferences(xml);
  pugi::xml_document doc;
  // Whitespace inside strings is content; line ends stay as written. An element's leading text
  // is kept in the element itself rather than in a node of its own: a third less memory for a
  // city list's document (12 MB for a hundred cities' weather otherwise, while it is converted).
  unsigned flags =
      ((pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol) | pugi::parse_embed_pcdata;
  // The document points into the text, and ends before it does.
  pugi::xml_parse_result result =
      doc.load_buffer_inplace(xml.data(), xml.size(), flags, pugi::encoding_auto);
  if (!result) return {};
  pugi::xml_node plist = doc.document_element();
  if (!plist || std::strcmp(plist.name(), "plist") != 0) return {};
  for (pugi::xml_node child : plist.children()) {
    if (child.type() != pugi::node_element) continue;
    bool ok = true;
    Value v = long_arrays && std::strcmp(child.name(), "array") == 0 ? convertLongArray(child, ok)
                                                                     : convert(child, 0, ok);
    // Returned as it is, not through a conditional expression, which would copy the whole tree.
    if (!ok) return {};
    return v;
  }
  return {};
}

Value arrayOnly(Value v) {
  if (!v.isArray()) return {};
  return v;
}

}  // namespace

Value PropertyList::parse(std::string_view text) {
  return parseOwned(std::string(text));
}

Value PropertyList::parseArray(std::string_view xml) {
  return arrayOnly(parse(xml));
}

namespace {

Value readArrayNow(const std::string& path) {
  std::optional<std::string> bytes = Files::readBytes(path);
  if (!bytes) return {};
  // The file's bytes are parsed as they were read, without a copy.
  return arrayOnly(parseOwned(std::move(*bytes), true));
}

struct Prefetched {
  std::mutex mutex;
  std::string path;
  std::future<Value> value;
};

Prefetched& prefetched() {
  static Prefetched p;
  return p;
}

// What was read ahead for `path`, waited for; nothing when no reading of that path is pending.
std::optional<Value> takePrefetched(const std::string& path) {
  Prefetched& p = prefetched();
  std::future<Value> value;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.value.valid() || p.path != path) return std::nullopt;
    value = std::move(p.value);
    p.path.clear();
  }
  return value.get();
}

}  // namespace

bool PropertyList::writeToFile(const Value& root, const std::string& path) {
  // What was read ahead is older than what is written now.
  takePrefetched(path);
  return Files::writeAtomically(path, serialize(root));
}

std::string PropertyList::serializeArray(const std::vector<const Value*>& elements) {
  std::string out = kHeader;
  if (elements.empty()) {
    out += "<array/>\n";
  } else {
    out += "<array>\n";
    for (const Value* e : elements)
      if (e) appendValue(out, *e, 1);
    out += "</array>\n";
  }
  out += "</plist>\n";
  return out;
}

bool PropertyList::writeArrayToFile(const std::vector<const Value*>& elements,
                                    const std::string& path) {
  takePrefetched(path);
  return Files::writeAtomically(path, serializeArray(elements));
}

Value PropertyList::readArrayFromFile(const std::string& path) {
  if (std::optional<Value> ahead = takePrefetched(path)) {
    // The reading thread's allocator keeps what the parser freed for a thread that is gone:
    // given back now, before the program's next allocations.
    malloc_trim(0);
    return std::move(*ahead);
  }
  return readArrayNow(path);
}

void PropertyList::prefetchArrayFile(const std::string& path) {
  Prefetched& p = prefetched();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.value.valid()) return;
  try {
    p.value = std::async(std::launch::async, [path] { return readArrayNow(path); });
    p.path = path;
  } catch (const std::system_error&) {
    // No thread to spare: the file is read when it is asked for.
  }
}

}  // namespace platform
