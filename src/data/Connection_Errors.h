// The one pending picture-download error, shown once the download has ended.
#pragma once

#include "platform/AlertView.h"

class Connection_Errors : public platform::AlertViewDelegate {
 public:
  // The address the internal-error messages ask the user to write to.
  static constexpr const char* Support_Address = "support@cirrodyne.example";

  static constexpr int No_Error = 0;
  static constexpr int Connection_Broken = 8;
  static constexpr int Connection_Error = 10;
  static constexpr int Radar_Info = 11;

  // Clears the pending error.
  Connection_Errors& Init_Error();
  // Stores the code; a later code replaces an earlier one.
  void Set_Err(int code) { error_id = code; }
  bool Is_Err() const { return error_id != No_Error; }
  // Shows the pending error, if any, and clears it.
  void Error_Alert();

  int error_id = No_Error;
};
