// What the application knows of the device: its name and model, the system's name and version,
// the preferred languages, the localization used for the interface, and a per-device identifier.
//
// The device name is the host name unless the environment variable CIRRODYNE_DEVICE_NAME gives
// another (read once per run).
#pragma once

#include <string>
#include <vector>

namespace platform {

class Device {
 public:
  static std::string name();
  static std::string model();          // the machine's architecture, e.g. "x86_64"
  static std::string systemName();     // e.g. "Linux"
  static std::string systemVersion();  // the kernel release, e.g. "6.1.0"

  // Languages in order of preference, named as "en", "ru", "pt-PT": the setting config().lang
  // when given, else LANGUAGE and then LANG. Never empty ("en" when nothing is known).
  static std::vector<std::string> preferredLanguages();
  // The first preferred language that the bundle has texts for, else "en".
  static std::string preferredLocalization();
  // The languages the bundle has texts for.
  static const std::vector<std::string>& bundledLocalizations();

  // A stable opaque string that identifies this installation: made once at random and kept in
  // the documents folder ("Device_Identifier.dat"). Empty when no documents folder can be made.
  static std::string identifier();

  static constexpr const char* IdentifierFile = "Device_Identifier.dat";
};

// Turns a locale name into a language name as the device lists it: "pt_PT.UTF-8" gives "pt-PT",
// "ru_RU.UTF-8" gives "ru", "C" and "POSIX" give "en". A region is kept only for the language
// variants the device offers on their own (en-GB, pt-PT, fr-CA, ...); pt-BR is plain "pt". With
// `keep_region` every region is kept. Answers "" for text that is not a locale name.
std::string languageFromLocaleName(const std::string& locale, bool keep_region = false);

}  // namespace platform
