// Weather_Provider: the server's source, the window's note and the provider's logo and "Note".
#include "data/Weather_Provider.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "platform/Config.h"
#include "platform/services/BundledServer.h"

// The answer comes back through a callback that captures `this`, so the callback also holds an
// owner handle made from `lifetime_`. Once that handle no longer locks, the answer is dropped and
// Heard never touches a destroyed object.
void Weather_Provider::Ask() {
  platform::Owner owner = lifetime_;
  platform::askServerSource(platform::serverBase(), [this, owner](const std::string& answer) {
    if (auto alive = owner.lock()) Heard(answer);
  });
}

void Weather_Provider::Heard(const std::string& answer) {
  // Just the exact texts "live" and "synthetic" change the source. Any other answer, an empty one
  // included, keeps the last known source, so after "live" an unreadable reply leaves the live
  // name and credits in place.
  Source s = answer == "live" ? Source::Live : answer == "synthetic" ? Source::Synthetic : source_;
  if (s == source_) return;
  // Set before the note and the logos are redone, because Logo_Title reads it.
  source_ = s;
  if (platform::Application* app = platform::Application::currentOrNull())
    app->setWeatherNote(source_ == Source::Synthetic ? Localized("synthetic weather") : "");
  Show_Logos();
}

std::string Weather_Provider::Logo_Title() const {
  switch (source_) {
    case Source::Live:
      return Live_Name;
    case Source::Synthetic:
      return Localized("Synthetic");
    case Source::Unknown:
      break;
  }
  return "";
}

// Safe to call before the interface or either form exists: whatever is absent, the tagged button
// included, is skipped.
void Weather_Provider::Show_Logos() const {
  Interface* iface = the_interface();
  if (!iface) return;
  for (platform::View* form : {iface->city_view.get(), iface->forecast.get()})
    if (auto* logo = form ? form->viewWithTag<platform::Button>(Tag_Provider_Link) : nullptr) {
      std::string title = Logo_Title();
      logo->setTitle(title);
      // Before the server has said its source the logo is blank; a screen reader still names it.
      logo->setAccessibilityLabel(title.empty() ? "Weather provider" : "");
    }
}

// The synthetic check comes first, so made-up pictures never carry a real source's credit.
// Countries are compared as exact text: with a live source and `radar` true, "Canada" gives its
// credit, while "France" falls through to an empty string.
std::string Weather_Provider::Picture_Credit(bool radar, const std::string& country) const {
  if (source_ == Source::Synthetic) return Localized("synthetic weather");
  if (source_ != Source::Live) return "";
  if (!radar) return "Imagery: NASA GIBS (ESDIS); GOES (NOAA), Himawari (JMA)";
  if (country == "USA")
    return "Radar: Iowa Environmental Mesonet, Iowa State University; NOAA NEXRAD";
  if (country == "Canada") return "Radar: Environment and Climate Change Canada";
  if (country == "Germany") return "Radar: Quelle: Deutscher Wetterdienst";
  return "";
}

std::string Weather_Provider::Site_Link() const {
  return source_ == Source::Live ? Live_Site_Link : "";
}

void Weather_Provider::Show_Note() const {
  Interface* iface = the_interface();
  // Only this branch asks a question, so it passes the interface and a second button; the other
  // merely informs.
  if (source_ == Source::Live) {
    platform::AlertView::show(
        Localized("Note"),
        Localized("Do you want to leave Cirrodyne application and visit ") + Live_Site_Name, iface,
        Localized("No"), {Localized("Yes")});
  } else {
    platform::AlertView::show(Localized("Note"),
                              source_ == Source::Synthetic
                                  ? Localized("The weather shown is synthetic: made up by "
                                              "Cirrodyne's own server, not measured.")
                                  : Localized("The application server has not said where its "
                                              "weather comes from."),
                              nullptr, Localized("Ok"), {});
  }
}
