// The satellite viewer's downloads: a frame's request, its progress and retries, and the cache of
// frames in the documents folder with their dates in the city record.
#include "satellite/Satellite.h"

#include <utility>

#include "app/Globals.h"
#include "app/Interface.h"
#include "app/Localization.h"
#include "data/Bounded_Download.h"
#include "data/Cities.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ImageView.h"
#include "platform/Label.h"

namespace {

// Fetches the viewer's frames one at a time, writes the pictures to the documents folder and notes
// the time in the current city's parameters. Start_Download begins a run and Download makes one
// attempt; the connection callbacks gather the body in download_data, and a complete one passes to
// Save_Content after a short delay. With auto play on, Save_Content moves on to the next frame
// itself. Failed attempts meet in Download_Failed, which retries or gives up through
// Stop_Download. Delayed saves and retries run only while chain_ still has their number and
// connection_busy is set.
std::string Frame_Key(const char* prefix, int frame) {
  return std::string(prefix) + std::to_string(frame);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The frames' dates and the cache.

void Satellite::Set_City_Satellite_Date(int frame) {
  Interface* iface = the_interface();
  int index = Current_City();
  if (!iface || index == No_City) return;
  // Frame 3 is dated under "last_update_satellite_3", so frames age separately and satellite dates
  // never mix with radar ones.
  iface->cities->Set_Param_Double(index, Frame_Key("last_update_satellite_", frame), Now());
}

void Satellite::Set_City_Radar_Date(int frame) {
  Interface* iface = the_interface();
  int index = Current_City();
  if (!iface || index == No_City) return;
  iface->cities->Set_Param_Double(index, Frame_Key("last_update_radar_", frame), Now());
}

// Answers 0 when there is no city or no numeric date. That is not the -1 which Is_Fresh refuses
// outright, so a 0 is judged by its age.
double Satellite::Get_City_Satellite_Date(int frame) {
  Interface* iface = the_interface();
  int index = Current_City();
  if (!iface || index == No_City) return 0;
  platform::Value v = iface->cities->Get_Param(index, Frame_Key("last_update_satellite_", frame));
  return v.isNumber() ? v.asDouble() : 0;
}

double Satellite::Get_City_Radar_Date(int frame) {
  Interface* iface = the_interface();
  int index = Current_City();
  if (!iface || index == No_City) return 0;
  platform::Value v = iface->cities->Get_Param(index, Frame_Key("last_update_radar_", frame));
  return v.isNumber() ? v.asDouble() : 0;
}

// Frame 1's date stands for the whole set. It is tested first because the loop below is costly: it
// opens and decodes every frame's file, and one missing or unreadable picture makes the answer
// false.
bool Satellite::Satellite_Exist() {
  Interface* iface = the_interface();
  int index = Current_City();
  if (!iface || index == No_City) return false;
  if (!Is_Fresh(Get_City_Satellite_Date(1), Now())) return false;
  std::optional<std::string> code = iface->cities->Code(index);
  if (!code) return false;
  for (int frame = 1; frame <= Frame_Count; ++frame) {
    std::optional<std::string> name = Cache_File_Name(*Get_File_Name_Satellite(frame), *code);
    std::optional<std::string> path = name ? Documents_Path(*name) : std::nullopt;
    if (!path || !platform::Image::fromFile(*path)) return false;
  }
  return true;
}

// Works on the city given by index, not the current one. The dates stay in the city record, but
// Satellite_Exist also needs the files and so no longer finds the set.
void Satellite::Delete_Satellite(int index) {
  Interface* iface = the_interface();
  if (!iface || !iface->cities) return;
  std::optional<std::string> code = iface->cities->Code(index);
  if (!code || code->empty()) return;
  for (int frame = 1; frame <= Frame_Count; ++frame) {
    std::optional<std::string> name = Cache_File_Name(*Get_File_Name_Satellite(frame), *code);
    if (std::optional<std::string> path = name ? Documents_Path(*name) : std::nullopt)
      platform::Files::remove(*path);
  }
}

// ---------------------------------------------------------------------------------------------
// Download and cache.

void Satellite::Set_Progress(const std::string& detail) {
  if (auto* label = Find<platform::Label>(Viewer(), Tag_Progress))
    label->setText(Localized("Frame") + " " + std::to_string(download_frame) + " / 5  [ " + detail +
                   " ]\n\n");
}

// download_frame must be set before the call. The retry count is cleared here and not in Download,
// because retries come back through Download and would otherwise never reach Max_Attempts.
void Satellite::Start_Download() {
  Hide_Point();
  satellite_error.Set_Err(Connection_Errors::No_Error);
  connection_retry = 0;
  ++chain_;
  Download();
}

// Makes one attempt at download_frame. It is entered for a new run, for a retry and for the next
// frame of auto play, so it sets up the panel, label and activity picture anew.
void Satellite::Download() {
  platform::View* viewer = Viewer();
  if (auto* activity = Find<platform::ImageView>(viewer, Tag_Activity)) {
    activity->setHidden(false);
    activity->startAnimating();
  }
  if (auto* label = Find<platform::Label>(viewer, Tag_Progress)) label->setHidden(false);
  Set_Progress(Localized("Sending request..."));
  if (platform::View* panel = Find<platform::View>(viewer, Tag_Download_Panel))
    panel->setHidden(false);

  Interface* iface = the_interface();
  int index = Current_City();
  float latitude = 0, longitude = 0;
  // Without a city the position stays 0, 0. A satellite address can still be built from it, but
  // radar gets none, as that point lies in no radar area.
  if (iface && index != No_City) {
    latitude = iface->cities->Get_Latitude(index);
    longitude = iface->cities->Get_Longitude(index);
  }
  int mode = iface ? iface->settings.satellite_mode : 0;
  std::optional<std::string> address =
      Frame_Address(mode, download_frame, latitude, longitude, Screen_Scale() == 2.0);

  // The length is unknown until the response arrives, and a value left from the previous attempt
  // must not be used to judge this one.
  satellite_connection.reset();
  download_size = -1;
  platform::Application* app = platform::Application::currentOrNull();
  if (app) app->setIdleTimerDisabled(true);
  // Set before the request starts, because a request that fails at once goes to Download_Failed,
  // whose delayed retry runs only while this is true.
  connection_busy = true;
  if (!address) {
    // A frame number outside 1 ... 5, or radar asked for a city outside the radar areas.
    satellite_error.Set_Err(Error_Bad_Frame);
    Stop_Animation();
    Stop_Download();
    return;
  }
  // No picture comes near the limit; a larger body is not a picture to keep.
  satellite_connection =
      Bounded_Download::Start(*address, Request_Timeout, platform::Image::Max_File_Bytes, this);
  // A request that could not be started counts as a failed attempt, just like a network error.
  if (!satellite_connection) Download_Failed();
}

void Satellite::connectionDidReceiveResponse(platform::UrlConnection&, int64_t expected_length) {
  download_size = expected_length;
  download_data.reset();
}

void Satellite::connectionDidReceiveData(platform::UrlConnection&, std::span<const uint8_t> data) {
  if (!Bounded_Download::Append(download_data, data, "Satellite")) return;
  // Sizes are shown in whole kilobytes, rounded down: 52000 of 130000 bytes appear as 50 K / 126
  // K.
  if (Find<platform::Label>(Viewer(), Tag_Progress) && download_size != 0)
    Set_Progress(std::to_string(download_data->size() / 1024) + " K / " +
                 std::to_string(download_size / 1024) + " K");
}

void Satellite::connectionDidFinishLoading(platform::UrlConnection& finished) {
  // Anything but the whole picture is a failed attempt, which is retried.
  if (!Bounded_Download::Complete(finished, download_data, download_size)) {
    Download_Failed();
    return;
  }
  Set_Progress(Localized("Unpacking..."));
  platform::later(Save_Delay, lifetime_, [this, chain = chain_] {
    if (chain_ == chain && connection_busy) Save_Content();
  });
  // Auto play goes straight to Download for the next frame, so the count is cleared here to give
  // that frame its full number of attempts.
  connection_retry = 0;
}

void Satellite::connectionDidFailWithError(platform::UrlConnection&, const std::string&) {
  Download_Failed();
}

// Counts the failure first, so the one that brings the count to Max_Attempts ends the run. Before
// that connection_busy stays true and the panel stays up while the retry waits.
void Satellite::Download_Failed() {
  ++connection_retry;
  if (connection_retry >= Max_Attempts) {
    // The error must be set before Stop_Download, which looks at it to decide whether an alert is
    // due.
    satellite_error.Set_Err(Connection_Errors::Connection_Error);
    animation = false;
    Set_Buttons();
    Stop_Animation();
    Stop_Download();
    return;
  }
  download_data.reset();
  // A retry belongs to this download only: closing the viewer or switching the mode in the
  // meantime ends the chain.
  platform::later(Retry_Delay, lifetime_, [this, chain = chain_] {
    if (chain_ == chain && connection_busy) Download();
  });
}

// Turns the finished body into a cached file, dates it, then shows it or goes on to the next
// frame. Each way out passes through Stop_Download, so the idle timer and connection_busy are
// restored even on failure.
void Satellite::Save_Content() {
  if (!download_data) {
    satellite_error.Set_Err(Error_No_Data);
    Stop_Animation();
    Stop_Download();
    return;
  }
  if (download_frame < 1 || download_frame > Frame_Count) {
    satellite_error.Set_Err(Error_Bad_Frame);
    Stop_Animation();
    Stop_Download();
    return;
  }
  // A body that is no picture is not cached: the viewer would fetch it again and again, and the
  // frame it replaced stays usable.
  bool written = false;
  std::optional<std::string> name = Frame_File(download_frame);
  if (name && platform::Image::fromData(*download_data))
    written = Save_to_File(&*download_data, *name);
  download_data.reset();
  if (!written) {
    satellite_error.Set_Err(Error_Not_Stored);
    Stop_Download();
    Stop_Animation();
    return;
  }
  // The date is written only once the file is in place, so a failed write leaves the old date with
  // the old picture.
  Interface* iface = the_interface();
  if (iface && iface->settings.satellite_mode == 1)
    Set_City_Radar_Date(download_frame);
  else
    Set_City_Satellite_Date(download_frame);
  // Ends the finished frame completely before the next begins; Download then sets the busy state
  // and the panel again. After frame 4 the number becomes 5 and another download starts; after
  // frame 5 it becomes 6 and playback begins.
  Stop_Download();
  if (iface && iface->settings.satellite_auto_play) {
    ++download_frame;
    if (download_frame < 6) {
      ++chain_;
      Download();
    } else {
      Show();
      Satellite_Play();
    }
  } else {
    Show();
  }
}

bool Satellite::Save_to_File(const std::vector<uint8_t>* data, const std::string& name) {
  if (!data || data->empty()) return false;
  std::optional<std::string> path = Documents_Path(name);
  if (!path) return false;
  return platform::Files::writeAtomically(
      *path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

// Ends a download after success, failure or cancellation. Raising chain_ first makes any save or
// retry still waiting do nothing, and the idle timer that Download disabled is enabled again.
void Satellite::Stop_Download() {
  ++chain_;
  platform::Application* app = platform::Application::currentOrNull();
  if (app) app->setIdleTimerDisabled(false);
  satellite_connection.reset();
  download_data.reset();
  // The alert is tied to lifetime_ alone, not to chain_, so it still appears although the download
  // it reports has ended.
  if (satellite_error.Is_Err())
    platform::later(Alert_Delay, lifetime_, [this] { satellite_error.Error_Alert(); });
  platform::View* viewer = Viewer();
  if (platform::View* panel = Find<platform::View>(viewer, Tag_Download_Panel))
    panel->setHidden(true);
  if (auto* activity = Find<platform::ImageView>(viewer, Tag_Activity)) {
    activity->stopAnimating();
    activity->setHidden(true);
  }
  if (auto* label = Find<platform::Label>(viewer, Tag_Progress)) label->setHidden(true);
  connection_busy = false;
}
