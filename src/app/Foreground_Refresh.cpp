// The half-hourly refresh of the foreground.
#include "app/Foreground_Refresh.h"

#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Cities.h"
#include "data/MyConnection.h"
#include "home/Bottom_Panel.h"

void Foreground_Refresh::Start() {
  // Starting twice leaves one live chain: a call queued under generation 1 finds 2, returns and
  // doesn't queue itself again.
  ++generation_;
  Schedule();
}

void Foreground_Refresh::Stop() {
  ++generation_;
}

void Foreground_Refresh::Schedule() {
  unsigned generation = generation_;
  platform::later(Interval, lifetime_, [this, generation] {
    if (generation != generation_) return;
    Interface* iface = the_interface();
    if (iface && !iface->background) Refresh_All(*iface);
    // Queued again even when the refresh was skipped, or the chain would end there; only a changed
    // generation ends it.
    Schedule();
  });
}

void Foreground_Refresh::Refresh_All(Interface& iface) {
  if (iface.update_failed) {
    // Only a failed cycle is stopped; one still running normally is left to go on.
    if (iface.connection_update) iface.connection_update->Stop();
    iface.update_failed = false;
  }
  int index = iface.bottom_panel ? iface.bottom_panel->Get_Current_Index() : Cities::No_Index;
  iface.Update_Progress(index, iface.main_view.get(), true, true);
  iface.Update_Progress(index, iface.forecast.get(), false, true);
  if (iface.cities) iface.cities->Need_Update_All();
}
