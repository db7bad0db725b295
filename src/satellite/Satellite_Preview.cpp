// The satellite preview tiles of the globe.
#include "satellite/Satellite_Preview.h"

#include <string_view>
#include <utility>

#include "app/Globals.h"
#include "app/Interface.h"
#include "data/Bounded_Download.h"
#include "platform/AlertView.h"
#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "satellite/Earth.h"

namespace {

// Keeps the globe's preview strips current. Update_Preview checks whether a picture is wanted and
// due, Download_Preview requests it, and the callbacks gather the body in download_data. A
// complete body goes after a short delay to Save_Content, which stores it, cuts it into tiles and
// tells the globe to update its image. Failures pass through Download_Failed, which retries or
// ends the download. connection_busy is true from the request until Stop_Download, through the
// waits between attempts as well, and so keeps a second download from starting.
double Screen_Scale() {
  platform::Application* app = platform::Application::currentOrNull();
  return app ? app->screenScale() : platform::config().scale;
}

std::optional<std::string> Documents_Path(const std::string& name) {
  std::optional<std::string> folder = platform::Files::documentsFolder();
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

}  // namespace

Satellite_Preview::~Satellite_Preview() = default;

// A save or retry still waiting is stopped by clearing connection_busy, as chain_ is not raised
// here.
void Satellite_Preview::Init_Preview() {
  satellite_connection.reset();
  connection_busy = false;
  preview_frame = 1;
  satellite_error.Init_Error();
  connection_retry = 0;
}

// An age of exactly 3600 seconds is not yet due; 3601 is.
bool Satellite_Preview::Is_Due(double last, double now) {
  return last == -1 || now - last > Max_Age;
}

// The strips adjoin without gaps and cover a picture of 1268 x 634 pixels at scale 2.0 (three
// times 320, plus 308) or 634 x 317 otherwise. They must match the served picture, because
// Cat_Image refuses a strip of any other size.
std::vector<Satellite_Preview::Tile> Satellite_Preview::Tiles(double screen_scale) {
  if (screen_scale == 2.0)
    return {{"Satellite_Preview_1@2x.png", {0, 0, 320, 634}},
            {"Satellite_Preview_2@2x.png", {320, 0, 320, 634}},
            {"Satellite_Preview_3@2x.png", {640, 0, 320, 634}},
            {"Satellite_Preview_4@2x.png", {960, 0, 308, 634}}};
  return {{"Satellite_Preview_1.png", {0, 0, 160, 317}},
          {"Satellite_Preview_2.png", {160, 0, 160, 317}},
          {"Satellite_Preview_3.png", {320, 0, 160, 317}},
          {"Satellite_Preview_4.png", {480, 0, 154, 317}}};
}

void Satellite_Preview::Update_Preview() {
  if (connection_busy) return;
  satellite_error.Set_Err(Connection_Errors::No_Error);
  Interface* iface = the_interface();
  platform::Application* app = platform::Application::currentOrNull();
  if (iface && app && iface->settings.satellite_global &&
      Is_Due(iface->settings.last_satellite_preview, app->loop().now()))
    Download_Preview();
  platform::later(Poll_Interval, lifetime_, [this] { Update_Preview(); });
}

// Also the entry for retries, so it drops the old connection and partial body first; otherwise new
// data would be added to the old.
void Satellite_Preview::Download_Preview() {
  std::string address = platform::satelliteServerBase() +
                        (Screen_Scale() == 2.0 ? "show_preview_HD.php" : "show_preview.php");
  satellite_connection.reset();
  download_data.reset();
  download_size = -1;
  if (platform::Application* app = platform::Application::currentOrNull())
    app->setIdleTimerDisabled(true);
  // Must precede the start of the request, since a failure there schedules a retry that checks
  // this flag.
  connection_busy = true;
  // No picture comes near the limit; a larger body is not a picture to keep.
  satellite_connection =
      Bounded_Download::Start(address, Request_Timeout, platform::Image::Max_File_Bytes, this);
  if (!satellite_connection) Download_Failed();
}

void Satellite_Preview::connectionDidReceiveResponse(platform::UrlConnection&,
                                                     int64_t expected_length) {
  download_size = expected_length;
}

void Satellite_Preview::connectionDidReceiveData(platform::UrlConnection&,
                                                 std::span<const uint8_t> data) {
  Bounded_Download::Append(download_data, data, "Satellite Preview");
}

void Satellite_Preview::connectionDidFinishLoading(platform::UrlConnection& finished) {
  // Anything but the whole picture is a failed attempt, which is retried.
  if (!Bounded_Download::Complete(finished, download_data, download_size)) {
    Download_Failed();
    return;
  }
  platform::later(Save_Delay, lifetime_, [this, chain = chain_] {
    if (chain_ == chain && connection_busy) Save_Content();
  });
  // A complete body wipes out earlier failures, so the next download has all its attempts.
  connection_retry = 0;
}

void Satellite_Preview::connectionDidFailWithError(platform::UrlConnection&, const std::string&) {
  Download_Failed();
}

// With three attempts, the first and second failures schedule a retry and the third gives up. The
// count then returns to 0 for the next download, and last_satellite_preview stays as it was, so
// the picture remains due.
void Satellite_Preview::Download_Failed() {
  ++connection_retry;
  if (connection_retry >= Max_Attempts) {
    connection_retry = 0;
    satellite_error.Set_Err(Connection_Errors::Connection_Error);
    Stop_Download();
    return;
  }
  download_data.reset();
  platform::later(Retry_Delay, lifetime_, [this, chain = chain_] {
    if (chain_ == chain && connection_busy) Download_Preview();
  });
}

// Balances Download_Preview: the idle timer is enabled again and the busy flag cleared. Raising
// chain_ disarms a save or retry still waiting. satellite_error is left alone, so an error set
// just before the call is kept.
void Satellite_Preview::Stop_Download() {
  ++chain_;
  if (platform::Application* app = platform::Application::currentOrNull())
    app->setIdleTimerDisabled(false);
  satellite_connection.reset();
  download_data.reset();
  connection_busy = false;
}

void Satellite_Preview::Save_Content() {
  if (!download_data) {
    Stop_Download();
    return;
  }
  // The body is written to a temporary file and read back as a picture. A failed write or an
  // undecodable body both leave picture null, and nothing is cut.
  std::optional<std::string> path = Documents_Path(Download_File);
  bool written = Save_to_File(&*download_data, Download_File);
  download_data.reset();
  std::shared_ptr<platform::Image> picture =
      written && path ? platform::Image::fromFile(*path) : nullptr;
  bool stored = false;
  if (picture) {
    // The date moves on only when every tile was written, so a short picture is fetched again
    // at the next poll.
    stored = true;
    // Cat_Image stands to the left of && so that it runs for every tile, even after one has
    // failed.
    for (const Tile& tile : Tiles(Screen_Scale()))
      stored = Cat_Image(*picture, tile.name, tile.rect) && stored;
  }
  // The date comes from the same loop clock that Update_Preview compares it with.
  Interface* iface = the_interface();
  platform::Application* app = platform::Application::currentOrNull();
  if (stored && iface && app)
    iface->settings.last_satellite_preview = app->loop().now();
  else if (!stored)
    satellite_error.Set_Err(Error_Not_Stored);
  Stop_Download();
  // The whole picture is only a step towards the tiles and is removed whether or not they were
  // written. The globe updates in both cases, as some tiles may be new even when others failed.
  if (path) platform::Files::remove(*path);
  if (iface && iface->earth) iface->earth->Update_Image();
}

// The size test keeps a short picture from replacing a good tile: in one 1200 pixels wide, the
// strip at 960 has only 240 of its 308 columns and is refused.
bool Satellite_Preview::Cat_Image(const platform::Image& image, const std::string& name,
                                  platform::Rect rect) {
  std::shared_ptr<platform::Image> tile = image.crop(rect);
  // A picture smaller than expected gives a narrower strip, or none at all.
  if (!tile || tile->pixelWidth() != static_cast<int>(rect.width) ||
      tile->pixelHeight() != static_cast<int>(rect.height))
    return false;
  std::vector<uint8_t> png = tile->pngData();
  return Save_to_File(&png, name);
}

// An empty buffer or a missing documents folder answers false, which Cat_Image passes on so that
// the preview date does not move.
bool Satellite_Preview::Save_to_File(const std::vector<uint8_t>* data, const std::string& name) {
  if (!data || data->empty()) return false;
  std::optional<std::string> path = Documents_Path(name);
  if (!path) return false;
  return platform::Files::writeAtomically(
      *path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}
