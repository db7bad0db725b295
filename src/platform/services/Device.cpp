// Device information from the system and the run's settings.
#include "platform/services/Device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/services/ServiceSupport.h"

namespace platform {

namespace {

// Answers questions about the machine from uname, the host name, environment variables, the
// configuration and one small file in the documents folder. Locale names from the language
// setting, LANGUAGE and LANG pass through languageFromLocaleName into one ordered list without
// duplicates, and preferredLocalization matches that list against the bundled texts. The device
// name is worked out once and kept, while the other system, language and identifier queries read
// their sources again at each call.
struct utsname systemInfo() {
  struct utsname u {};
  // A failed call yields an all-zero struct, so its fields read as empty strings and model() and
  // systemName() use their fallbacks.
  if (uname(&u) != 0) u = {};
  return u;
}

// Changes ASCII letters only, so the result does not depend on the process's locale; upper() does
// the same.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool allLetters(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool allAlnum(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Regional variants that the device lists as languages of their own.
std::string deviceVariant(const std::string& language, const std::string& region) {
  // The list is searched before the Chinese rule below, so a listed pair keeps its region: "pt"
  // with "PT" gives "pt-PT", "pt" with "BR" just "pt".
  static const char* const variants[] = {"en-GB", "en-AU", "en-CA", "en-IN",
                                         "fr-CA", "es-MX", "pt-PT", "zh-HK"};
  std::string both = language + "-" + region;
  for (const char* v : variants)
    if (both == v) return both;
  // Chinese is told apart by script rather than region: "CN" gives "zh-Hans", "TW" gives
  // "zh-Hant".
  if (language == "zh") return region == "TW" || region == "HK" ? "zh-Hant" : "zh-Hans";
  return language;
}

// A well-formed identifier: a UUID in upper case.
bool validIdentifier(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // The hyphens sit between groups of 8, 4, 4, 4 and 12 digits, hence these four indexes in 36
    // characters. Lower-case digits are refused.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string newIdentifier() {
  std::vector<uint8_t> b = randomBytes(16);
  // Keeps the low four bits and sets the high ones to 4: 0xA7 becomes 0x47.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
  // Keeps the low six bits under the top bits 10: 0xFF becomes 0xBF.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // Upper case is needed here, since validIdentifier() would otherwise reject the stored text on
  // the next read.
  std::string hex = upper(hexString(b));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace

std::string languageFromLocaleName(const std::string& locale, bool keep_region) {
  // Drops the encoding and modifier first, so "C.UTF-8" is also recognised as "C" below.
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return "en";
  std::replace(name.begin(), name.end(), '_', '-');
  size_t dash = name.find('-');
  std::string language = lower(name.substr(0, dash));
  // Language codes have two or three letters; empty text fails here too and gives "".
  if (!allLetters(language) || language.size() < 2 || language.size() > 3) return "";
  if (dash == std::string::npos) return language;
  std::string rest = name.substr(dash + 1);
  // Only the part up to the next hyphen counts: "zh_Hans_CN" leaves "Hans" and ends as "zh-Hans".
  // A trailing separator, as in "de_", leaves nothing and is refused.
  if (!allAlnum(rest.substr(0, rest.find('-')))) return "";
  rest = rest.substr(0, rest.find('-'));
  // A script ("Hans") keeps its spelling; a region is upper case.
  std::string region = rest.size() == 4 ? std::string(1, static_cast<char>(std::toupper(rest[0]))) +
                                              lower(rest.substr(1))
                                        : upper(rest);
  if (keep_region) return language + "-" + region;
  if (rest.size() == 4) return language + "-" + region;
  return deviceVariant(language, region);
}

std::string Device::name() {
  // The static is initialised by the first call, so later changes to the environment or host name
  // are not seen.
  static const std::string value = [] {
    const char* env = std::getenv("CIRRODYNE_DEVICE_NAME");
    if (env && *env) return std::string(env);
    // One byte is held back from gethostname so that a truncated name still ends in a zero.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string(host);
    return std::string("Desktop");
  }();
  return value;
}

std::string Device::model() {
  std::string m = systemInfo().machine;
  return m.empty() ? "Desktop" : m;
}

std::string Device::systemName() {
  std::string s = systemInfo().sysname;
  return s.empty() ? "Linux" : s;
}

std::string Device::systemVersion() {
  std::string r = systemInfo().release;
  // "6.1.0-18-amd64" is reported as "6.1.0": the distribution's build suffix says nothing about
  // the system's version.
  return r.substr(0, r.find_first_not_of("0123456789."));
}

std::vector<std::string> Device::preferredLanguages() {
  std::vector<std::string> out;
  // Drops unusable names and repeats, so the first mention of a language fixes its rank.
  auto add = [&](const std::string& lang) {
    if (!lang.empty() && std::find(out.begin(), out.end(), lang) == out.end()) out.push_back(lang);
  };
  const std::string& setting = config().lang;
  if (!setting.empty()) {
    // The region is kept for an explicit setting: "de-AT" stays whole here, while the same name
    // from LANG becomes "de".
    std::string lang = languageFromLocaleName(setting, true);
    if (lang.empty()) log("Device: the language setting is not a language code; ignored");
    add(lang);
  }
  const char* lang_env = std::getenv("LANG");
  std::string lang_name = lang_env ? lang_env : "";
  // LANGUAGE only counts when a locale is chosen at all, as for the C library's message lookup.
  const char* language_env = std::getenv("LANGUAGE");
  if (language_env && *language_env && !lang_name.empty() && lang_name != "C" &&
      lang_name != "POSIX") {
    std::string list = language_env;
    size_t start = 0;
    // For "de_AT:en" this adds "de", then "en". The <= admits a last empty entry after a trailing
    // colon, which add() drops; start never exceeds the size when substr is called.
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      add(languageFromLocaleName(list.substr(start, colon - start)));
      start = colon + 1;
    }
  }
  if (!lang_name.empty()) add(languageFromLocaleName(lang_name));
  if (out.empty()) out.push_back("en");
  return out;
}

const std::vector<std::string>& Device::bundledLocalizations() {
  static const std::vector<std::string> list = {"en", "ru", "es",    "fr", "it",
                                                "de", "pt", "pt-PT", "pl"};
  return list;
}

std::string Device::preferredLocalization() {
  const auto& bundled = bundledLocalizations();
  // Both the full name and its base are tried before the next language, so "fr-CA" followed by
  // "en" gives "fr", not "en".
  for (const std::string& lang : preferredLanguages()) {
    if (std::find(bundled.begin(), bundled.end(), lang) != bundled.end()) return lang;
    // "de-AT" reads the German texts, "pt-BR" the Portuguese ones.
    std::string base = lang.substr(0, lang.find('-'));
    if (std::find(bundled.begin(), bundled.end(), base) != bundled.end()) return base;
  }
  return "en";
}

std::string Device::identifier() {
  auto folder = Files::documentsFolder();
  if (!folder) {
    log("Device: no documents folder for the device identifier");
    return "";
  }
  std::string path = *folder + "/" + IdentifierFile;
  if (auto text = Files::readBytes(path)) {
    // Cuts the newline written after the identifier, which would otherwise fail the length check
    // of 36.
    std::string stored = text->substr(0, text->find_first_of("\r\n"));
    if (validIdentifier(stored)) return stored;
    log("Device: the stored device identifier is unreadable; making a new one");
  }
  std::string id = newIdentifier();
  // A failed write is only logged; the caller still gets the new identifier.
  if (!Files::writeAtomically(path, id + "\n"))
    log("Device: the device identifier cannot be stored");
  return id;
}

}  // namespace platform
