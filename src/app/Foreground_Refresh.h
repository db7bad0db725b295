// A window that stays open keeps its weather fresh: every half hour in the foreground every city
// is marked due again, as at a return from the background. The server's cache keeps that cheap.
#pragma once

#include "platform/Later.h"

class Interface;

class Foreground_Refresh {
 public:
  static constexpr double Interval = 30 * 60;

  // Counts a new half hour from now (the launch and each return to the foreground, which marks
  // every city due itself).
  void Start();
  // In the background nothing is counted.
  void Stop();
  // What each half hour does: the steps of a return from the background that concern the
  // weather. A cycle that failed is freed, as the move to the background frees it, so that a
  // passing fault of the network does not keep the weather old until the person acts.
  static void Refresh_All(Interface& iface);

 private:
  void Schedule();

  // Each Start and Stop makes the calls already queued do nothing.
  unsigned generation_ = 0;
  platform::Lifetime lifetime_;
};
