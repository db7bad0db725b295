// Device information: language names, the interface localization, and the per-device identifier.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "platform/Files.h"
#include "platform/services/Device.h"

namespace services_test {
namespace {

using platform::Device;

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
 public:
  // A null `value` removes the variable, which differs from setting it to an empty string. Only
  // the pointer to the name is kept, so the name must outlive the object, as a literal does.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied at once, because the text getenv points to may change with the next setenv.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was unset before, so that the destructor removes it instead of leaving
  // an empty one.
  std::optional<std::string> old_;
};

class DeviceTest : public ServiceTest {};

TEST_F(DeviceTest, LocaleNamesBecomeLanguageNames) {
  struct Case {
    const char* locale;
    const char* device;  // as the device lists it
    const char* kept;    // with every region kept
  };
  const Case cases[] = {
      {"pt_PT.UTF-8", "pt-PT", "pt-PT"},
      {"pt_BR.UTF-8", "pt", "pt-BR"},
      {"ru_RU.UTF-8", "ru", "ru-RU"},
      {"en_US.UTF-8", "en", "en-US"},
      {"en_GB", "en-GB", "en-GB"},
      {"de_DE@euro", "de", "de-DE"},
      {"C", "en", "en"},
      {"POSIX", "en", "en"},
      {"C.UTF-8", "en", "en"},
      {"fr", "fr", "fr"},
      {"zh_TW.UTF-8", "zh-Hant", "zh-TW"},
      {"pt-pt", "pt-PT", "pt-PT"},
      {"", "", ""},
      {"../../etc", "", ""},
      {"e", "", ""},
  };
  // The two forms differ where a region is the language's usual one: `pt_BR` is listed as `pt` but
  // kept as `pt-BR`, while `pt_PT` is `pt-PT` in both. An empty result means that the name was
  // refused, as for a path or a single letter.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::languageFromLocaleName(c.locale), c.device) << c.locale;
    EXPECT_EQ(platform::languageFromLocaleName(c.locale, true), c.kept) << c.locale;
  }
}

TEST_F(DeviceTest, PreferredLanguagesComeFromTheSettingThenTheEnvironment) {
  struct Case {
    const char* setting;
    const char* language;
    const char* lang;
    std::vector<std::string> expected;
    const char* localization;
  };
  // The setting comes first and the environment's languages follow. The localization is the first
  // of these that the interface has: `ja:es` gives `es`, `ja` alone falls back to `en`, and
  // `en-GB` is served by `en`.
  const Case cases[] = {
      {"pt-PT", "ru", "ru_RU.UTF-8", {"pt-PT", "ru"}, "pt-PT"},
      {"en-GB", nullptr, nullptr, {"en-GB"}, "en"},
      {"", nullptr, "ru_RU.UTF-8", {"ru"}, "ru"},
      {"", "pt_PT:pt:en", "pt_PT.UTF-8", {"pt-PT", "pt", "en"}, "pt-PT"},
      {"", "de_AT", "C", {"en"}, "en"},  // LANGUAGE is ignored for the C locale
      {"", nullptr, nullptr, {"en"}, "en"},
      {"", nullptr, "ja_JP.UTF-8", {"ja"}, "en"},
      {"", "ja:es", "ja_JP.UTF-8", {"ja", "es"}, "es"},
      {"", nullptr, "pt_BR.UTF-8", {"pt"}, "pt"},
      {"pl", nullptr, nullptr, {"pl"}, "pl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " / " + (c.language ? c.language : "-") + " / " +
                 (c.lang ? c.lang : "-"));
    platform::config().lang = c.setting;
    // Both objects end with the round, so each case starts from the outer environment and not from
    // the previous case.
    ScopedEnv language("LANGUAGE", c.language);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(Device::preferredLanguages(), c.expected);
    EXPECT_EQ(Device::preferredLocalization(), c.localization);
  }
}

TEST_F(DeviceTest, IdentifierIsMadeOnceAndKept) {
  std::string id = Device::identifier();
  ASSERT_EQ(id.size(), 36u) << id;
  // In the 8-4-4-4-12 form of a UUID, index 14 (8 + 1 + 4 + 1) begins the third group and holds
  // the version, 4 for a random one.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(Device::identifier(), id);
  auto docs = platform::Files::documentsFolder();
  ASSERT_TRUE(docs);
  auto stored = platform::Files::readBytes(*docs + "/" + Device::IdentifierFile);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, id + "\n");

  // Another installation has another identifier; a damaged file is replaced.
  platform::config().data_dir = Folder() + "/other";
  // The identifier belongs to the data folder, so pointing the settings at a new folder gives a
  // new one.
  std::string other = Device::identifier();
  EXPECT_NE(other, id);
  ASSERT_TRUE(
      platform::Files::writeAtomically(Folder() + "/other/" + Device::IdentifierFile, "garbage"));
  std::string replaced = Device::identifier();
  EXPECT_EQ(replaced.size(), 36u);
  // The replacement must have been stored as well; otherwise each call would make yet another.
  EXPECT_EQ(Device::identifier(), replaced);

  // The identifier stays out of the log: no event's detail may contain it.
  for (const auto& e : platform::EventLog::shared().take())
    EXPECT_EQ(e.detail.find(id), std::string::npos) << e.detail;
}

TEST_F(DeviceTest, DescribesTheSystem) {
  EXPECT_FALSE(Device::name().empty());
  EXPECT_FALSE(Device::model().empty());
  EXPECT_FALSE(Device::systemName().empty());
  EXPECT_FALSE(Device::systemVersion().empty());
  // Digits and dots only: `6.1` would pass, while a suffix as in `6.1-rc1` would not.
  EXPECT_EQ(Device::systemVersion().find_first_not_of("0123456789."), std::string::npos);
}

}  // namespace
}  // namespace services_test
