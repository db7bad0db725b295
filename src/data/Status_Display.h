// What the update cycle shows on the screens and asks of them, so that the cycle itself knows no
// screen: the city on screen, the countdown to the next permitted update and the redraw of a city
// just updated.
#pragma once

class Status_Display {
 public:
  virtual ~Status_Display() = default;
  // The city the carousel shows, or Cities::No_Index without a city or a carousel.
  virtual int Shown_City() const = 0;
  // The countdown of the home form while the current conditions are held back: the time from
  // `now` to `next`; hidden again once the conditions may be asked for.
  virtual void Show_Countdown(double now, double next) = 0;
  virtual void Hide_Countdown() = 0;
  // Redraws what shows city `index`, which was just updated, if it is on screen.
  virtual void Redraw_City(int index) = 0;
};
