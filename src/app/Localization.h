// The one text lookup of the interface: the English text is the key, the translation table of the
// interface language gives the text, and a missing entry gives the key itself. The tables are
// gettext catalogues (resources/locale/<language>.po) read by the program itself.
#pragma once

#include <map>
#include <string>
#include <string_view>

// The translation of `key` in the interface language, or `key` when there is none.
std::string Localized(const std::string& key);
// The first "%@" of a translated text filled with `value`; a translation without "%@" is taken as
// it is.
std::string Fill(const std::string& format, const std::string& value);

class Localization {
 public:
  // The table of the current configuration (its language and resource folder); it is read again
  // when either changes, so a test can switch languages between starts.
  static Localization& shared();

  std::string Lookup(const std::string& key);

  // The interface language: the device's first preferred localization that has a table, or
  // "en", which has none (its texts are the keys).
  std::string Preferred_Localization();

  // The messages of a .po catalogue: msgid to msgstr, with C escapes decoded and continued lines
  // joined. The header (empty msgid), fuzzy entries, entries with an empty msgstr, plural entries
  // and obsolete entries are left out. Text that is not a catalogue gives what could be read.
  static std::map<std::string, std::string> Parse_Po(std::string_view text);

 private:
  void Refresh();

  std::string loaded_key_;
  std::string language_ = "en";
  std::map<std::string, std::string> table_;
};
