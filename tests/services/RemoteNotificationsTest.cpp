// Remote notifications with the local provider: a token that stays the same for the
// installation, enabled types, and "push" events that never carry the token.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "platform/Files.h"
#include "platform/services/RemoteNotifications.h"
#include "platform/services/ServiceSupport.h"

namespace services_test {
namespace {

using platform::RemoteNotifications;

// The tests register with a fresh or shared RemoteNotifications object, run the loop and look at
// what this receiver collected. Token and enabled types have to outlast the object, so a second
// instance stands for the next run of the application. The storage place follows data_dir, which
// some tests change midway to get another installation or a folder that can't be made. Answers
// arrive while the loop runs, so the receiver must stay alive until then.
class Receiver : public platform::RemoteNotificationDelegate {
 public:
  void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& t) override {
    tokens.push_back(t);
  }
  void didFailToRegisterForRemoteNotificationsWithError(const std::string& why) override {
    errors.push_back(why);
  }
  std::vector<std::vector<uint8_t>> tokens;
  std::vector<std::string> errors;
};

constexpr int All = platform::RemoteNotificationTypeBadge | platform::RemoteNotificationTypeSound |
                    platform::RemoteNotificationTypeAlert;

class RemoteNotificationsTest : public ServiceTest {
 protected:
  // Registers with a new object each time, so a token that repeats must come from storage and not
  // from the object. Anything but exactly one token gives an empty vector, which fails the
  // callers' size checks.
  std::vector<uint8_t> registerOnce() {
    RemoteNotifications push;
    Receiver receiver;
    push.setDelegate(&receiver);
    push.registerForRemoteNotificationTypes(All);
    EXPECT_TRUE(receiver.tokens.empty()) << "the token must come later on the loop";
    app().loop().runFor(1);
    EXPECT_TRUE(receiver.errors.empty());
    return receiver.tokens.size() == 1 ? receiver.tokens[0] : std::vector<uint8_t>{};
  }
};

TEST_F(RemoteNotificationsTest, TokenIsStableForTheInstallation) {
  std::vector<uint8_t> first = registerOnce();
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(registerOnce(), first);

  // A new documents folder acts as another installation and must get a token of its own.
  platform::config().data_dir = Folder() + "/another";
  std::vector<uint8_t> other = registerOnce();
  EXPECT_EQ(other.size(), 32u);
  EXPECT_NE(other, first);
}

TEST_F(RemoteNotificationsTest, UnreadableStoredTokenIsReplaced) {
  auto docs = platform::Files::documentsFolder();
  ASSERT_TRUE(docs);
  // Plants a token file that can't be read as hex. Registration must succeed all the same, and the
  // second call shows that the replacement was stored, not made up again.
  ASSERT_TRUE(platform::Files::writeAtomically(*docs + "/" + platform::LocalPushProvider::TokenFile,
                                               "not hex at all"));
  std::vector<uint8_t> token = registerOnce();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(registerOnce(), token);
}

TEST_F(RemoteNotificationsTest, EnabledTypesFollowRegistration) {
  RemoteNotifications push;
  Receiver receiver;
  push.setDelegate(&receiver);
  EXPECT_EQ(push.enabledRemoteNotificationTypes(), 0);
  push.registerForRemoteNotificationTypes(All);
  app().loop().runFor(1);
  EXPECT_EQ(push.enabledRemoteNotificationTypes(), All);
  // Another instance (the next run) sees the same.
  EXPECT_EQ(RemoteNotifications().enabledRemoteNotificationTypes(), All);
  // Takes effect at once, without running the loop.
  push.unregisterForRemoteNotifications();
  EXPECT_EQ(push.enabledRemoteNotificationTypes(), 0);
}

TEST_F(RemoteNotificationsTest, UnregisterBeforeTheAnswerDropsIt) {
  RemoteNotifications push;
  Receiver receiver;
  push.setDelegate(&receiver);
  push.registerForRemoteNotificationTypes(All);
  // Called while the token is still pending: the receiver must hear nothing, and the types
  // requested just before must not come back when the loop runs.
  push.unregisterForRemoteNotifications();
  app().loop().runFor(1);
  EXPECT_TRUE(receiver.tokens.empty());
  EXPECT_EQ(push.enabledRemoteNotificationTypes(), 0);
}

TEST_F(RemoteNotificationsTest, NoPlaceForTheTokenIsAnError) {
  // The documents folder would be inside a plain file: it cannot be made.
  std::ofstream(Folder() + "/plain") << "x";
  // Points below a plain file, so there is nowhere to keep a token. The receiver must get one
  // error with a text and no token.
  platform::config().data_dir = Folder() + "/plain/documents";
  RemoteNotifications push;
  Receiver receiver;
  push.setDelegate(&receiver);
  push.registerForRemoteNotificationTypes(All);
  app().loop().runFor(1);
  EXPECT_TRUE(receiver.tokens.empty());
  ASSERT_EQ(receiver.errors.size(), 1u);
  EXPECT_FALSE(receiver.errors[0].empty());
}

TEST_F(RemoteNotificationsTest, EventsNameTheTypesButNeverTheToken) {
  std::vector<uint8_t> token = registerOnce();
  RemoteNotifications().unregisterForRemoteNotifications();
  // Events are text, so the token is searched for in its hex form, and in events of every kind,
  // not just "push".
  std::string hex = platform::hexString(token);
  std::vector<std::string> push;
  for (const auto& e : platform::EventLog::shared().take()) {
    EXPECT_EQ(e.detail.find(hex), std::string::npos) << e.kind << ": " << e.detail;
    if (e.kind == "push") push.push_back(e.detail);
  }
  // One event per call, in call order, though two objects made them; the types are listed by name,
  // separated by commas.
  EXPECT_EQ(push, (std::vector<std::string>{"register badge,sound,alert", "unregister"}));
}

}  // namespace
}  // namespace services_test
