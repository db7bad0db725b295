// The one text lookup of the interface and the reader of its gettext catalogues.
#include "app/Localization.h"

#include <cctype>
#include <optional>

#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/services/Device.h"

namespace {

// One quoted string of a catalogue line starting at `pos` (the opening quote); nothing when the
// quotes do not close.
std::optional<std::string> readQuoted(std::string_view line, size_t pos) {
  // Decodes character by character and returns at the first unescaped quote; whatever follows that
  // quote on the line is ignored.
  std::string out;
  for (size_t i = pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash that ends the line has nothing to escape, and the string cannot have closed.
    if (++i >= line.size()) return std::nullopt;
    char e = line[i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case 'x': {
        // At most two hex digits are taken, so \x41B gives "A" followed by a plain "B". For \x4a
        // the value goes 4, then 4 * 16 + 10 = 74, the letter J.
        int value = 0, digits = 0;
        while (i + 1 < line.size() && digits < 2 &&
               std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
          char h = line[++i];
          value = value * 16 + (std::isdigit(static_cast<unsigned char>(h))
                                    ? h - '0'
                                    : (std::tolower(h) - 'a' + 10));
          ++digits;
        }
        if (digits == 0) return std::nullopt;
        out += static_cast<char>(value);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // The digit already read counts as the first of up to three: \101 goes 1, 8, 65, which
          // is "A". Three digits can reach 511, so the value is masked to one byte below.
          int value = e - '0', digits = 1;
          while (i + 1 < line.size() && digits < 3 && line[i + 1] >= '0' && line[i + 1] <= '7') {
            value = value * 8 + (line[++i] - '0');
            ++digits;
          }
          out += static_cast<char>(value & 0xFF);
        } else {
          // \" \\ \' \? and anything else stand for themselves.
          out += e;
        }
    }
  }
  return std::nullopt;
}

// Removing \r lets catalogues with CRLF line ends parse like the others. The result is a view into
// the caller's text, not a copy.
std::string_view trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string resourceDir() {
  const std::string& dir = platform::config().resource_dir;
  return dir.empty() ? std::string(CIRRODYNE_RESOURCE_DIR) : dir;
}

}  // namespace

std::string Localized(const std::string& key) {
  return Localization::shared().Lookup(key);
}

// The inserted value is not searched again, so a "%@" inside it stays as it is.
std::string Fill(const std::string& format, const std::string& value) {
  std::string out = format;
  std::size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

Localization& Localization::shared() {
  static Localization instance;
  return instance;
}

// Refreshing first means a changed language or folder takes effect at the very next lookup.
std::string Localization::Lookup(const std::string& key) {
  Refresh();
  auto it = table_.find(key);
  return it == table_.end() ? key : it->second;
}

std::string Localization::Preferred_Localization() {
  Refresh();
  return language_;
}

void Localization::Refresh() {
  std::string language = platform::Device::preferredLocalization();
  std::string dir = resourceDir();
  // The newline keeps the two parts apart, so different pairs of language and folder do not join
  // into the same key.
  std::string key = language + '\n' + dir;
  if (key == loaded_key_) return;
  // Recorded before the file is read, so a catalogue that cannot be read is not tried again at
  // every lookup. The table is then left empty and the keys serve as texts.
  loaded_key_ = key;
  table_.clear();
  language_ = language;
  // English needs no table, and a name with a slash would point to a path outside the plain
  // locale/<language>.po pattern.
  if (language == "en" || language.find('/') != std::string::npos) return;
  if (auto text = platform::Files::readBytes(dir + "/locale/" + language + ".po"))
    table_ = Parse_Po(*text);
}

// Works line by line: `entry` collects one message, `field` tells which string a continued line
// extends, and finish() stores or drops the message.
std::map<std::string, std::string> Localization::Parse_Po(std::string_view text) {
  std::map<std::string, std::string> out;
  enum class Field { None, Id, Str, Other };
  struct Entry {
    std::string id, str;
    bool has_id = false, has_str = false, fuzzy = false, plural = false;
  } entry;
  Field field = Field::None;

  // Stores only complete, usable messages, then resets for the next one. When a msgid occurs
  // twice, the later translation wins.
  auto finish = [&] {
    if (entry.has_id && entry.has_str && !entry.fuzzy && !entry.plural && !entry.id.empty() &&
        !entry.str.empty())
      out[entry.id] = entry.str;
    entry = Entry{};
    field = Field::None;
  };

  size_t pos = 0;
  // With `<=`, a text ending in a newline yields one last empty line; without one, pos becomes
  // size + 1 and the loop stops.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmed(text.substr(pos, end - pos));
    pos = end + 1;

    if (line.empty()) {
      finish();
      continue;
    }
    // Obsolete entries, marked "#~", are dropped here like other comments. The previous message
    // must be finished before the fuzzy flag is set, or the flag would discard that message
    // instead.
    if (line[0] == '#') {
      // A comment after a message starts the next entry.
      if (entry.has_str) finish();
      if (startsWith(line, "#,") && line.find("fuzzy") != std::string_view::npos)
        entry.fuzzy = true;
      continue;
    }
    if (line[0] == '"') {
      auto piece = readQuoted(line, 0);
      // An unclosed continuation is skipped alone; `field` stays, so later pieces still join the
      // same string.
      if (!piece) continue;
      if (field == Field::Id) entry.id += *piece;
      if (field == Field::Str) entry.str += *piece;
      continue;
    }
    size_t quote = line.find('"');
    std::string_view keyword = trimmed(line.substr(0, quote));
    std::optional<std::string> value =
        quote == std::string_view::npos ? std::nullopt : readQuoted(line, quote);
    if (keyword == "msgctxt") {
      // Entries may follow each other without a blank line, so a keyword arriving after a msgstr
      // closes the previous message.
      if (entry.has_str) finish();
      // Messages with a context are not looked up by their English text alone.
      entry.plural = true;
      field = Field::Other;
    } else if (keyword == "msgid") {
      if (entry.has_str) finish();
      entry.has_id = true;
      entry.id = value.value_or("");
      field = Field::Id;
    } else if (keyword == "msgid_plural") {
      // The msgid was already collected, but this flag makes finish() drop the whole entry.
      entry.plural = true;
      field = Field::Other;
    } else if (keyword == "msgstr") {
      entry.has_str = true;
      entry.str = value.value_or("");
      field = Field::Str;
    } else {
      // msgstr[n] and anything unknown.
      if (startsWith(keyword, "msgstr[")) entry.plural = true;
      field = Field::Other;
    }
  }
  // Stores a last message that no blank line closed; after a finished one, the entry is empty and
  // nothing happens.
  finish();
  return out;
}
