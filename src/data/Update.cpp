// The update cycle.
#include "data/Update.h"

#include <cstdio>
#include <utility>

#include "app/AudioFX.h"
#include "app/Exception_Alert.h"
#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "data/Alerts.h"
#include "data/Answer_Limits.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Dates.h"
#include "push/Notifications.h"

using platform::Value;

namespace {

// Standard message of an answer the parsers reject.
constexpr int Message_No_Information = 7;

}  // namespace

Update::Update(std::unique_ptr<Status_Display> display) : display_(std::move(display)) {}

// Reads the clock of the application's loop. With no application running it gives 0, and
// Get_Current_Weather then treats any positive next_update as still ahead.
double Update::Now() {
  platform::Application* app = platform::Application::currentOrNull();
  return app ? app->loop().now() : 0;
}

// Bundles time and zone so that one reading can serve several parsers; Connection_Ready takes it
// once and judges both halves of a current-weather answer by the same moment.
Weather_Answers::Reading Update::Reading_Now() {
  Weather_Answers::Reading r;
  r.now = Now();
  r.zone = platform::Dates::deviceTimeZone();
  return r;
}

std::string Update::City_Param(const std::string& code) {
  return "city=" + MyConnection::Percent_Encode(code);
}

void Update::Schedule(double seconds, double tolerance) {
  platform::later(
      seconds, lifetime_, [this] { Make_Update(); }, tolerance);
}

bool Update::Need_Update_City() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !display_) return false;
  int i = display_->Shown_City();
  if (i == Cities::No_Index) return false;
  return iface->cities->Need_Update_Current(i) || iface->cities->Need_Update_Forecast(i);
}

void Update::Make_Update() {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !iface->connection_update) {
    Schedule(Pass_Interval, Pass_Tolerance);
    return;
  }
  Cities& cities = *iface->cities;
  MyConnection* k = iface->connection_update.get();
  // A pass that finds nothing to ask and nothing awaited changes nothing, and only the next
  // event can give the next one something to do: it may wait for other work to run with.
  bool idle = true;
  if (!k->is_busy() && !iface->background) {
    // The city on screen always goes first.
    int i = display_ ? display_->Shown_City() : Cities::No_Index;
    if (i != Cities::No_Index) {
      bool due = false;
      if (cities.Need_Update_Current(i)) {
        due = true;
        Get_Current_Weather(i, k);
      } else if (cities.Need_Update_Forecast(i)) {
        due = true;
        Get_Forecast(i, k);
      }
      if (due) {
        asked_since_pass_ = true;
        Schedule(Current_City_Interval);
        return;
      }
    }
    bool any_due = false;
    for (int n = 0; n < cities.City_Count(); ++n) {
      if (cities.Need_Update_Current(n)) {
        Get_Current_Weather(n, k);
      } else if (cities.Need_Update_Forecast(n)) {
        Get_Forecast(n, k);
      } else {
        continue;
      }
      any_due = true;
      asked_since_pass_ = true;
      break;
    }
    // The pass is done: the server may have changed its source meanwhile (an upstream that came
    // back), and the window's title and the provider's logo follow what it says now.
    if (!any_due && asked_since_pass_) {
      asked_since_pass_ = false;
      provider.Ask();
    }
    if (!any_due && cities.City_Count() > 0 && iface->need_update_sound) {
      Play_Sound(iface->snd_update_done.get());
      iface->need_update_sound = false;
    }
    idle = !any_due;
  }
  Schedule(Pass_Interval, idle && !k->is_busy() ? Pass_Tolerance : 0);
}

bool Update::Get_Current_Weather(int index, MyConnection* connection) {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !connection) return false;
  double now = Now();
  double next = iface->settings.next_update;
  if (next > now) {
    if (display_) display_->Show_Countdown(now, next);
    return false;
  }
  if (display_) display_->Hide_Countdown();
  if (connection->is_busy()) return false;
  connection->Open_URL(Detailed_Path, City_Param(iface->cities->Code(index).value_or("")), this, 0);
  index_in_update = index;
  update_type = Type_Current;
  return true;
}

bool Update::Get_Forecast(int index, MyConnection* connection) {
  Interface* iface = the_interface();
  if (!iface || !iface->cities || !connection || connection->is_busy()) return false;
  connection->Open_URL(Forecast_Path, City_Param(iface->cities->Code(index).value_or("")), this, 0);
  index_in_update = index;
  update_type = Type_Forecast;
  return true;
}

// Drops fractions of a second: a gap of 3725.9 s gives "01:02:05". Hours are not wrapped into
// days, so 360000 s gives "100:00:00". The caller makes sure that next is later than now.
std::string Update::Next_Update_String(double now, double next) {
  long long s = static_cast<long long>(next - now);
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
  return text;
}

// Carries a parser's result into the city and the interface; true only when the fields were
// stored. The alerts object comes from the caller, so several results of one answer raise at most
// one exception alert.
bool Update::Apply(const Weather_Answers::Result& result, CityRecord& city, Answer_Alerts& alerts) {
  Interface* iface = the_interface();
  if (!result.exceptions.empty() && !alerts.exception_shown) {
    Exception_Alert(result.exceptions.front());
    alerts.exception_shown = true;
  }
  switch (result.verdict) {
    case Weather_Answers::Verdict::Stored:
      // Only the keys in the result are overwritten; the rest of the record stays. The other
      // verdicts do not touch the city, so its last weather remains visible.
      for (const auto& [key, value] : result.fields) city[key] = value;
      return true;
    case Weather_Answers::Verdict::Rejected:
      if (iface && iface->alerts) iface->alerts->Show(Message_No_Information);
      return false;
    case Weather_Answers::Verdict::Out_Of_Date:
      // This build is no longer served: keep the link of the newer one and halt the cycle.
      if (!iface) return false;
      if (!result.link.empty()) iface->register_link = result.link;
      // Marking the connection busy makes later passes of Make_Update send nothing, while
      // update_failed switches Update_Progress to its failure display.
      if (iface->connection_update) iface->connection_update->set_busy();
      iface->update_failed = true;
      if (iface->settings.active_form != Form_Update_Notice)
        iface->Goto_Form(Form_Update_Notice, 0);
      return false;
  }
  return false;
}

// This and the two methods below start with fresh alert bookkeeping, so each call may show its own
// exception alert. Connection_Ready calls the parsers directly instead, to share one bookkeeping
// object between two of them.
bool Update::String_To_Current_Weather(const std::string& text, CityRecord& city) {
  Answer_Alerts alerts;
  return Apply(Weather_Answers::String_To_Current_Weather(text, Reading_Now()), city, alerts);
}

bool Update::String_To_48_Hours(const std::string& text, CityRecord& city) {
  Answer_Alerts alerts;
  return Apply(Weather_Answers::String_To_48_Hours(text, Reading_Now()), city, alerts);
}

bool Update::String_To_Forecast_15(const std::string& text, CityRecord& city) {
  Answer_Alerts alerts;
  return Apply(Weather_Answers::String_To_Forecast_15(text, Reading_Now()), city, alerts);
}

void Update::Connection_Ready(const std::vector<uint8_t>* data) {
  // A request that failed three times leaves both flags set; the cycle resumes once the
  // connection is no longer busy.
  if (!data) return;
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  const int i = index_in_update;
  std::shared_ptr<CityRecord> record = iface->cities->City_Pointer(i);
  if (!record) return;
  CityRecord& c = *record;
  std::string text = Answer_Limits::Answer_Text(*data).value_or("");
  Answer_Alerts alerts;
  const Weather_Answers::Reading reading = Reading_Now();
  // An answer ends an earlier failure (an out-of-date answer below sets it again).
  const bool was_failed = iface->update_failed;
  iface->update_failed = false;

  if (update_type == Type_Forecast) {
    c["need_update_forecast"] = Value(false);
    Apply(Weather_Answers::String_To_Forecast_15(text, reading), c, alerts);
    c["last_update_forecast"] = Value::real(Now());
    if (iface->tutorial_mode && iface->settings.hint_step == 0) {
      // The tutorial takes over after the first forecast; it clears the busy flag itself.
      if (iface->connection_update) iface->connection_update->set_busy();
      if (Hints* hints = iface->hints()) hints->Next_Hint();
      iface->Goto_Form(iface->settings.active_form, 0);
    }
  } else {
    c["need_update_current"] = Value(false);
    bool stored = Apply(Weather_Answers::String_To_Current_Weather(text, reading), c, alerts) &&
                  Apply(Weather_Answers::String_To_48_Hours(text, reading), c, alerts);
    if (stored) {
      c["last_update_current"] = Value::real(Now());
      if (iface->notifications) iface->notifications->Setup_Home_Temperature();
    } else {
      // A rejected answer leaves the city alone until every city is due again.
      c["need_update_forecast"] = Value(false);
    }
  }
  if (display_) display_->Redraw_City(i);
  // The redraw reaches only the city just updated; the city on screen may be another one.
  if (was_failed && !iface->update_failed) {
    int current = display_ ? display_->Shown_City() : Cities::No_Index;
    iface->Update_Progress(current, iface->main_view.get(), true, true);
    iface->Update_Progress(current, iface->forecast.get(), false, true);
  }
}
