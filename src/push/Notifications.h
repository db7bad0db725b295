// Registration of the home city with the server, so that its temperature shows on the icon badge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Notifications {
 public:
  // Sets the application icon badge to |n|; 0 removes the badge.
  void Set_Badge_Number(int n);
  // Will set the badge from the home city's current temperature.
  void Setup_Home_Temperature();
  // Will send the push token to the server with the home city.
  void didRegistered(const std::vector<uint8_t>& token);
  // Will clear is_enabled and report the refusal.
  void didFailed(const std::string& error);
  // Will remember the home city's code before the list is reordered.
  void Push_City();
  // Will find the remembered home city again after the list was reordered.
  void Pop_City();

  // Whether the badge is on: set once the platform reports any enabled remote notification
  // type, and then kept until a withdrawal or a failure clears it.
  bool Enabled();
  // The settings field home_city.
  int Get_Home_City() const;
  // The home city's code. With no home city yet, the city the carousel shows becomes the home
  // city first; nothing when there is no city at all.
  std::optional<std::string> Get_Home_City_Code();

  bool is_enabled = false;
};
