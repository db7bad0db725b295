// Remote notifications with a local token provider.
#include "platform/services/RemoteNotifications.h"

#include <charconv>

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/services/ServiceSupport.h"

namespace platform {

namespace {

// Registration is answered later: registering takes a new generation number and sets a timer on
// the application's loop, and the timer asks the provider for the token, stores the types and
// tells the delegate. The timer holds State weakly and compares generations, so destruction, a
// newer registration or a withdrawal silences it. The token and the enabled types live in two
// files in the documents folder, and the types are read from theirs at every query.
constexpr int AllTypes =
    RemoteNotificationTypeBadge | RemoteNotificationTypeSound | RemoteNotificationTypeAlert;

std::optional<std::string> pathInDocuments(const char* name) {
  auto folder = Files::documentsFolder();
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

// One bad pair fails the whole text: in "0g" the number stops after the 0, which the check of
// `end` catches. After a failure `out` may hold the pairs read so far. Empty text passes with no
// bytes, so the caller has to check the length.
bool parseHex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t b = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, b, 16);
    if (ec != std::errc() || end != text.data() + i + 2) return false;
    out.push_back(b);
  }
  return true;
}

void storeTypes(int types) {
  auto path = pathInDocuments(RemoteNotifications::TypesFile);
  if (!path) return;
  // No file and a stored 0 read back the same, so withdrawing just removes it.
  if (types == 0) {
    Files::remove(*path);
  } else if (!Files::writeAtomically(*path, std::to_string(types))) {
    log("RemoteNotifications: cannot store the enabled types");
  }
}

}  // namespace

bool LocalPushProvider::deviceToken(std::vector<uint8_t>& token, std::string& error) {
  auto path = pathInDocuments(TokenFile);
  if (!path) {
    error = "The push service is unavailable: there is no documents folder.";
    return false;
  }
  if (auto text = Files::readBytes(*path)) {
    // The file is written with a line break at its end, which would otherwise make the digit count
    // odd.
    std::string trimmed = text->substr(0, text->find_first_of("\r\n"));
    if (parseHex(trimmed, token) && token.size() == TokenLength) return true;
    log("RemoteNotifications: the stored device token is unreadable; making a new one");
  }
  token = randomBytes(TokenLength);
  // A token that cannot be stored is not handed out, as the next call would make a different one.
  if (!Files::writeAtomically(*path, hexString(token) + "\n")) {
    error = "The push service is unavailable: the device token cannot be stored.";
    token.clear();
    return false;
  }
  return true;
}

std::string remoteNotificationTypesText(int types) {
  std::string out;
  auto add = [&](int bit, const char* name) {
    if (!(types & bit)) return;
    if (!out.empty()) out += ",";
    out += name;
  };
  add(RemoteNotificationTypeBadge, "badge");
  add(RemoteNotificationTypeSound, "sound");
  add(RemoteNotificationTypeAlert, "alert");
  return out.empty() ? "none" : out;
}

struct RemoteNotifications::State {
  std::unique_ptr<PushProvider> provider;
  // Not owned: it has to be reset through setDelegate before it goes away.
  RemoteNotificationDelegate* delegate = nullptr;
  // Bumped by every registration and withdrawal: an answer to an earlier one is dropped.
  uint64_t generation = 0;
};

RemoteNotifications::RemoteNotifications(std::unique_ptr<PushProvider> provider)
    : state_(std::make_shared<State>()) {
  state_->provider = provider ? std::move(provider) : std::make_unique<LocalPushProvider>();
}

RemoteNotifications::~RemoteNotifications() {
  // A timer callback that is running holds State past this point; without a delegate it reports
  // nothing.
  state_->delegate = nullptr;
}

void RemoteNotifications::setDelegate(RemoteNotificationDelegate* delegate) {
  state_->delegate = delegate;
}

void RemoteNotifications::registerForRemoteNotificationTypes(int types) {
  // Unknown bits are dropped: 9 becomes 1, badge alone.
  types &= AllTypes;
  std::string text = remoteNotificationTypesText(types);
  log("RemoteNotifications register " + text);
  EventLog::shared().record("push", "register " + text);
  uint64_t generation = ++state_->generation;
  Application* app = Application::currentOrNull();
  // No loop, so no answer; an earlier registration is outdated all the same.
  if (!app) return;
  std::weak_ptr<State> weak = state_;
  app->loop().after(RegistrationDelay, [weak, generation, types] {
    std::shared_ptr<State> s = weak.lock();
    if (!s || s->generation != generation) return;
    std::vector<uint8_t> token;
    std::string error;
    bool ok = s->provider->deviceToken(token, error);
    // Stored before the delegate is told, so a delegate that asks for the enabled types gets the
    // new ones.
    if (ok) storeTypes(types);
    if (!s->delegate) return;
    if (ok) {
      s->delegate->didRegisterForRemoteNotificationsWithDeviceToken(token);
    } else {
      log("RemoteNotifications: registration failed: " + error);
      s->delegate->didFailToRegisterForRemoteNotificationsWithError(error);
    }
  });
}

void RemoteNotifications::unregisterForRemoteNotifications() {
  log("RemoteNotifications unregister");
  EventLog::shared().record("push", "unregister");
  // Outdates a waiting registration, which would otherwise store its types again after they are
  // removed here.
  ++state_->generation;
  storeTypes(0);
}

int RemoteNotifications::enabledRemoteNotificationTypes() const {
  auto path = pathInDocuments(TypesFile);
  if (!path) return 0;
  auto text = Files::readBytes(*path);
  if (!text) return 0;
  int types = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), types);
  (void)end;
  if (ec != std::errc()) return 0;
  return types & AllTypes;
}

}  // namespace platform
