// The satellite and radar viewer over the home form: five frames per city, fetched from the
// picture servers, cached in the documents folder, shown, chosen and played as a loop. The viewer
// is Satellite.cpp, the downloads and the cache Satellite_Download.cpp, the frames' names,
// addresses and rules Satellite_Frames.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Cities.h"
#include "data/Connection_Errors.h"
#include "platform/Geometry.h"
#include "platform/Later.h"
#include "platform/View.h"
#include "platform/net/UrlConnection.h"

namespace platform {
class Button;
}  // namespace platform

class Satellite : public platform::UrlConnectionDelegate {
 public:
  // Tags inside satellite_view.
  static constexpr int Tag_Picture = 899;
  static constexpr int Tag_First_Frame_Button = 900;  // 900 ... 904: frames 1 ... 5
  static constexpr int Tag_Previous = 910;
  static constexpr int Tag_Play = 911;
  static constexpr int Tag_Next = 912;
  static constexpr int Tag_Close = 913;
  static constexpr int Tag_Switch = 914;
  static constexpr int Tag_Switch_Satellite = 915;
  static constexpr int Tag_Switch_Radar = 916;
  static constexpr int Tag_Download_Panel = 920;
  static constexpr int Tag_Activity = 930;
  static constexpr int Tag_Progress = 940;
  static constexpr int Tag_Flag = 950;
  static constexpr int Tag_City_Name = 951;
  static constexpr int Tag_Region = 952;
  static constexpr int Tag_Marker = 960;
  static constexpr int Tag_Scale = 970;
  // The picture's credit, over its top left corner.
  static constexpr int Tag_Credit = 975;
  // The touch areas this controller puts in front of its two views.
  static constexpr int Tag_Touch_Area = 980;
  // Tags inside satellite_options_view.
  static constexpr int Tag_Global_Title = 10;
  static constexpr int Tag_Global_Switch = 11;
  static constexpr int Tag_Global_On = 12;
  static constexpr int Tag_Global_Off = 13;
  static constexpr int Tag_Auto_Play_Switch = 21;
  static constexpr int Tag_Auto_Play_On = 22;
  static constexpr int Tag_Auto_Play_Off = 23;
  static constexpr int Tag_Auto_Play_Title = 20;
  static constexpr int Tag_Options_Back = 52;

  static constexpr int Frame_Count = 5;
  // A frame older than this is fetched again.
  static constexpr double Frame_Max_Age = 3600;
  static constexpr double Frame_Step = 0.3;
  static constexpr double First_Frame_Step = 1.0;
  static constexpr double Request_Timeout = 15;
  static constexpr double Retry_Delay = 0.5;
  static constexpr double Save_Delay = 0.01;
  static constexpr double Alert_Delay = 0.1;
  static constexpr int Max_Attempts = 3;
  static constexpr int No_City = Cities::No_Index;

  // Download error codes (the texts belong to Connection_Errors).
  static constexpr int Error_No_Data = 2;
  static constexpr int Error_Bad_Frame = 5;
  static constexpr int Error_Not_Stored = 6;

  Satellite() = default;
  ~Satellite() override;
  Satellite(const Satellite&) = delete;
  Satellite& operator=(const Satellite&) = delete;

  // Start-up: animation off, state 5, frame 1, no error; the frame loop starts a second later.
  // Also sends the viewer's buttons and the two switch areas to this controller.
  void Init_Satellite();
  // Brings the options screen's switches into line and refreshes the globe's picture.
  void Set_Options();

  // Frame names: the satellite and radar cache names of frames 1 ... 5, the radar request name
  // for the country of a position; nothing outside 1 ... 5 (or outside the radar areas).
  static std::optional<std::string> Get_File_Name_Satellite(int frame);
  static std::optional<std::string> Get_File_Name_Radar(int frame);
  static std::optional<std::string> Get_File_Name_Radar(int frame, float latitude, float longitude);
  // "Australia", "USA", "Canada" or "Germany" for a position inside a radar area, else nothing.
  static std::optional<std::string> Get_Country_Name(float latitude, float longitude);
  // "<frame>_<code>.jpg". The code comes from server answers, so every character other than a
  // letter, a digit, '-' or '_' is written as %XX: the name never leaves the documents folder.
  // Nothing when the frame name or the code is empty.
  static std::optional<std::string> Cache_File_Name(const std::string& frame_name,
                                                    const std::string& code);
  // Whether a frame stamped at `date` may be shown at `now` without fetching it again.
  static bool Is_Fresh(double date, double now);
  // The frame after / before `state`, wrapping around between 5 and 1.
  static int Next_State(int state);
  static int Previous_State(int state);
  // The address of frame `frame` of a mode for a position; nothing when the frame number is
  // outside 1 ... 5 or radar is asked outside the radar areas.
  static std::optional<std::string> Frame_Address(int mode, int frame, float latitude,
                                                  float longitude, bool high_resolution);
  // The vertical position (or, when none, the resting origin) of the marker for a latitude.
  static platform::Rect Marker_Frame(platform::Rect marker, float latitude, double screen_scale);

  // Download and cache.
  void Start_Download();
  void Download();
  void Stop_Download();
  void Save_Content();
  bool Save_to_File(const std::vector<uint8_t>* data, const std::string& name);
  void Set_City_Satellite_Date(int frame);
  void Set_City_Radar_Date(int frame);
  double Get_City_Satellite_Date(int frame);
  double Get_City_Radar_Date(int frame);
  bool Satellite_Exist();
  void Delete_Satellite(int index);

  // The viewer.
  void First_Show_Satellite();
  // Stops the animation and any download and closes the viewer over the home form.
  void Close_Viewer();
  void Show();
  void Show_Selector();
  void Show_Satellite_Header();
  void Set_Buttons();
  void Satellite_Play();
  void Stop_and_Show();
  void Stop_Animation();
  void Animate_Satellite();
  void button_click(platform::Button* sender);
  void Point_Animated();
  void Show_Point();
  void Hide_Point();
  void Set_Point();
  // A touch at `location` in the receiving view (satellite_options_view on the satellite options
  // screen, satellite_view over the home form).
  void touchesBegan(platform::Point location);

  // URL connection callbacks.
  void connectionDidReceiveResponse(platform::UrlConnection& connection,
                                    int64_t expected_length) override;
  void connectionDidReceiveData(platform::UrlConnection& connection,
                                std::span<const uint8_t> data) override;
  void connectionDidFinishLoading(platform::UrlConnection& connection) override;
  void connectionDidFailWithError(platform::UrlConnection& connection,
                                  const std::string& description) override;

  // Download state.
  Connection_Errors satellite_error;
  std::unique_ptr<platform::UrlConnection> satellite_connection;
  bool connection_busy = false;
  int connection_retry = 0;
  std::optional<std::vector<uint8_t>> download_data;
  int64_t download_size = -1;
  int download_frame = 1;
  // Viewer state.
  bool animation = false;
  int state = 5;

 private:
  void Connect_Views();
  void Download_Failed();
  // The current city of the carousel, or No_City.
  int Current_City() const;
  bool Is_Radar_City(int index) const;
  // The cache file name of frame `frame` of the current mode for the current city.
  std::optional<std::string> Frame_File(int frame) const;
  void Set_Progress(const std::string& detail);
  platform::View* Viewer() const;
  double Now() const;
  static double Screen_Scale();
  static std::optional<std::string> Documents_Path(const std::string& name);
  // The view of `tag` inside `view`, or nullptr when there is none (or no `view`).
  template <class T>
  static T* Find(platform::View* view, int tag) {
    return view ? view->viewWithTag<T>(tag) : nullptr;
  }

  // The frame step keeps the beat it has had since start-up (a second after it, then every
  // Frame_Step) but is only scheduled while the pictures play, so that a stopped loop wakes
  // nobody.
  void Schedule_Frame_Step();
  double beat_origin_ = 0;
  bool step_scheduled_ = false;

  // Counts download chains: a delayed retry or save of an ended chain does nothing.
  uint64_t chain_ = 0;
  // Binds this component's delayed calls to it: they do nothing once it is gone.
  platform::Lifetime lifetime_;
};
