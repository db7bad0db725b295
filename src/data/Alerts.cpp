// The standard messages.
#include "data/Alerts.h"

#include <memory>
#include <string>

#include "app/Localization.h"
#include "platform/Application.h"

namespace {

// Both texts double as the keys handed to Localized at the moment of showing, so rewording an
// entry here also changes the key it is looked up by.
struct Message {
  const char* title;
  const char* text;
};

// Indexed by id; a null title marks an id without a message.
constexpr Message Messages[] = {
    {"City is not selected", "Please add one city at least."},
    {"No cities found", "Can't find city or US zip code."},
    {"No city name", "You must enter a city name or US zip code and click the Search button."},
    {"City exists", "City exists in cities list already."},
    {"Limit", "Limit of 100 cities is reached."},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"Can't get information.", "Server is temporarily unavailable. Please try again later."},
    {"Short city name", "You must enter at least 3 or more characters and click Search button."},
    {"", "Location service is disabled."},
    {"", "No active mail accounts."},
    {"Tutorial", "This is the end of the tutorial. Do you want to see this tutorial next time?"},
};

}  // namespace

void Alerts::Show(int id) {
  Show(id, this);
}

void Alerts::Show(int id, platform::AlertViewDelegate* delegate) {
  // The tests run left to right, so the table is read only once the id is known to lie in 0 … 11:
  // -1 and 12 stop at the range, 5 and 6 at their null title.
  if (id < 0 || id >= static_cast<int>(std::size(Messages)) || !Messages[id].title) return;
  // Without a running application no alert appears, so the delegate gets no answer to wait for.
  if (!platform::Application::currentOrNull()) return;
  const Message& m = Messages[id];
  // The one message with two buttons; its tag lets a delegate tell this answer from that of the
  // other messages.
  if (id == Tag_Tutorial_End) {
    platform::AlertView::show(Localized(m.title), Localized(m.text), delegate, Localized("No"),
                              {Localized("Yes")}, Tag_Tutorial_End);
    return;
  }
  // Messages 9 and 10 have an empty title, which is not looked up.
  std::string title = *m.title ? Localized(m.title) : std::string();
  platform::AlertView::show(title, Localized(m.text), delegate, Localized("Ok"));
}
