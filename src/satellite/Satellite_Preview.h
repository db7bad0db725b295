// The satellite preview tiles of the globe: the world picture, fetched at most once an hour and
// cut into four vertical strips stored as PNG files, polled every 20 seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Connection_Errors.h"
#include "platform/Geometry.h"
#include "platform/Later.h"
#include "platform/net/UrlConnection.h"

namespace platform {
class Image;
}

class Satellite_Preview : public platform::UrlConnectionDelegate {
 public:
  static constexpr double Poll_Interval = 20;
  // A preview older than this is fetched again.
  static constexpr double Max_Age = 3600;
  static constexpr double Request_Timeout = 30;
  static constexpr double Retry_Delay = 0.5;
  static constexpr double Save_Delay = 0.1;
  static constexpr int Max_Attempts = 3;
  static constexpr int Error_Not_Stored = 6;
  static constexpr const char* Download_File = "Satellite_Preview.jpg";

  // One strip of the world picture: its file name and its rectangle in picture pixels.
  struct Tile {
    std::string name;
    platform::Rect rect;
  };

  Satellite_Preview() = default;
  ~Satellite_Preview() override;
  Satellite_Preview(const Satellite_Preview&) = delete;
  Satellite_Preview& operator=(const Satellite_Preview&) = delete;

  // Start-up: no connection, not busy, no error.
  void Init_Preview();
  // The poll: fetches the preview when it is wanted and due, and polls again 20 s later, unless a
  // download is already running.
  void Update_Preview();
  // Whether a preview stored at `last` (-1 = never) is due at `now`.
  static bool Is_Due(double last, double now);
  // The four tiles of a screen scale, in the order they are cut.
  static std::vector<Tile> Tiles(double screen_scale);

  void Download_Preview();
  void Stop_Download();
  void Save_Content();
  // Cuts `rect` (pixels) out of the picture and writes it as PNG to the documents path of the
  // name; answers whether the tile was written.
  bool Cat_Image(const platform::Image& image, const std::string& name, platform::Rect rect);
  bool Save_to_File(const std::vector<uint8_t>* data, const std::string& name);

  // URL connection callbacks.
  void connectionDidReceiveResponse(platform::UrlConnection& connection,
                                    int64_t expected_length) override;
  void connectionDidReceiveData(platform::UrlConnection& connection,
                                std::span<const uint8_t> data) override;
  void connectionDidFinishLoading(platform::UrlConnection& connection) override;
  void connectionDidFailWithError(platform::UrlConnection& connection,
                                  const std::string& description) override;

  Connection_Errors satellite_error;
  std::unique_ptr<platform::UrlConnection> satellite_connection;
  bool connection_busy = false;
  int connection_retry = 0;
  int preview_frame = 0;
  std::optional<std::vector<uint8_t>> download_data;
  int64_t download_size = -1;

 private:
  void Download_Failed();
  // Counts downloads: a delayed retry or save of an ended download does nothing.
  uint64_t chain_ = 0;
  // Binds this component's delayed calls to it: they do nothing once it is gone.
  platform::Lifetime lifetime_;
};
