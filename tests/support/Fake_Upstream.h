// A fake of the live weather sources on 127.0.0.1: the Open-Meteo forecast API answering the
// recorded JSON of New York and Moscow, its geocoding API knowing a few villages, and the WMS
// GetMap of NASA GIBS, the Iowa Environmental Mesonet and Environment Canada's GeoMet answering PNG
// pictures, as the real services do. Tests script faults for the next calls (429, 500, a hang, a
// cut body, garbage) and count the calls.
#pragma once

#include <cairo.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

namespace fake_upstream {

inline std::string Recorded(const std::string& name) {
  std::ifstream in(std::string(CIRRODYNE_TEST_DATA) + "/server/open_meteo/" + name,
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A picture of the requested size: transparent, with an opaque magenta square in the middle
// third, so that a test sees where the source's picture went.
inline std::string Marker_Png(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0, 1, 1);
  cairo_rectangle(cr, width / 3.0, height / 3.0, width / 3.0, height / 3.0);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      s,
      [](void* out, const unsigned char* data, unsigned int n) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return png;
}

// A picture of the requested box as an EPSG:4326 WMS draws a layer that covers the whole Earth:
// opaque magenta where the box lies on the Earth (longitudes -180..180, latitudes -90..90),
// transparent past the antimeridian or a pole, where such a service has nothing.
inline std::string Earth_Png(int width, int height, const std::string& bbox) {
  double west = 0, south = 0, east = 0, north = 0;
  std::sscanf(bbox.c_str(), "%lf,%lf,%lf,%lf", &west, &south, &east, &north);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0, 1, 1);
  double x0 = (std::max(west, -180.0) - west) / (east - west) * width;
  double x1 = (std::min(east, 180.0) - west) / (east - west) * width;
  double y0 = (north - std::min(north, 90.0)) / (north - south) * height;
  double y1 = (north - std::max(south, -90.0)) / (north - south) * height;
  if (x1 > x0 && y1 > y0) {
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      s,
      [](void* out, const unsigned char* data, unsigned int n) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(s);
  return png;
}

// A PNG whose header says 16000 x 16000 pixels, of a few hundred kilobytes: 4000 rows of zeros
// compressed, enough that a decoder which trusts the header fills 256 MB before it fails.
inline const std::string& Picture_Bomb() {
  static const std::string bomb = [] {
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
      auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 255);
      };
      be32(static_cast<std::uint32_t>(data.size()));
      std::string typed = std::string(type) + data;
      out += typed;
      be32(static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    const std::uint32_t side = 16000;
    std::string header;
    for (std::uint32_t v : {side, side})
      for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 255);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    std::string rows;
    z_stream z{};
    deflateInit(&z, 9);
    std::string zeros(1 + side * 4, '\0');  // the filter byte and the pixels of one row
    std::string out(1 << 16, '\0');
    for (int row = 0; row <= 4000; ++row) {
      z.next_in = reinterpret_cast<Bytef*>(zeros.data());
      z.avail_in = row < 4000 ? static_cast<uInt>(zeros.size()) : 0;
      int flush = row < 4000 ? Z_NO_FLUSH : Z_FINISH;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        rows.append(out.data(), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", rows);
    chunk(png, "IEND", "");
    return png;
  }();
  return bomb;
}

// httplib listens with a queue of five: many gateways calling at once would wait a second for
// the retransmission of their dropped connection requests.
class Listening_Server : public httplib::Server {
 public:
  void Widen_Backlog() { ::listen(svr_sock_, 1024); }
};

class Fake_Upstream {
 public:
  // The kinds of fault a test can queue: "429", "429:SECONDS" (with that Retry-After), "500",
  // "hang", "cut", "garbage", "error" (Open-Meteo's JSON refusal with status 400), "sparse" (the
  // recorded answer with missing fields), "nulls" (the recorded New York answer with every
  // current value null), "large:BYTES" (the recorded New York answer with a field of that many
  // bytes besides), "bomb" (Picture_Bomb), "ok".
  // port: 0 picks a free one.
  explicit Fake_Upstream(int port = 0) {
    server_.Get("/v1/forecast", [this](const httplib::Request& req, httplib::Response& res) {
      Count("forecast", req);
      if (Fault(res)) return;
      bool daily = req.has_param("daily");
      double lat =
          req.has_param("latitude") ? std::atof(req.get_param_value("latitude").c_str()) : 0;
      if (!req.has_param("latitude") || !req.has_param("longitude")) {
        res.status = 400;
        res.set_content(
            R"({"error":true,"reason":"Parameter 'latitude' and 'longitude' must have the same number of elements"})",
            "application/json; charset=utf-8");
        return;
      }
      std::string city = lat > 50 ? "moscow" : "new_york";
      res.set_content(Recorded(city + (daily ? "_daily.json" : "_detailed.json")),
                      "application/json; charset=utf-8");
    });
    // Open-Meteo's geocoding search: the places whose name begins with the text (ASCII case
    // folded) or that have it as a postcode; no "results" at all when none does.
    server_.Get("/v1/search", [this](const httplib::Request& req, httplib::Response& res) {
      Count("geocode", req);
      if (Fault(res)) return;
      auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
      };
      std::string name = lower(req.get_param_value("name"));
      nlohmann::json found = nlohmann::json::array();
      for (const auto& place : Geocoder_Places()) {
        bool match = !name.empty() && lower(place["name"]).rfind(name, 0) == 0;
        for (const auto& code : place.value("postcodes", nlohmann::json::array()))
          match = match || code == req.get_param_value("name");
        if (match) found.push_back(place);
      }
      nlohmann::json answer = {{"generationtime_ms", 0.4}};
      if (!found.empty()) answer["results"] = found;
      res.set_content(answer.dump(), "application/json; charset=utf-8");
    });
    for (const char* path : {"/wms/epsg4326/best/wms.cgi", "/cgi-bin/wms/nexrad/n0q-t.cgi",
                             "/geomet", "/geoserver/dwd/wms"}) {
      server_.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
        Count("wms", req);
        if (Fault(res)) return;
        int w = std::atoi(req.get_param_value("WIDTH").c_str());
        int h = std::atoi(req.get_param_value("HEIGHT").c_str());
        if (req.get_param_value("REQUEST") != "GetMap" || !req.has_param("LAYERS") ||
            !req.has_param("BBOX") || !req.has_param("TIME") || w <= 0 || h <= 0 || w > 4096 ||
            h > 4096) {
          // WMS answers a bad request with a service exception, status 200 and XML.
          res.set_content(
              "<?xml version=\"1.0\"?><ServiceExceptionReport version=\"1.1.1\"><ServiceException "
              "code=\"MissingParameterValue\">GetMap needs LAYERS, BBOX, WIDTH, HEIGHT and "
              "TIME</ServiceException></ServiceExceptionReport>",
              "application/vnd.ogc.se_xml");
          return;
        }
        bool earth = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          boxes_.push_back(req.get_param_value("BBOX"));
          earth = cover_earth_;
        }
        res.set_content(earth ? Earth_Png(w, h, req.get_param_value("BBOX")) : Marker_Png(w, h),
                        "image/png");
      });
    }
    port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1")
                      : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ > 0) server_.Widen_Backlog();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~Fake_Upstream() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    server_.stop();
    thread_.join();
  }
  Fake_Upstream(const Fake_Upstream&) = delete;
  Fake_Upstream& operator=(const Fake_Upstream&) = delete;

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }
  void Queue(const std::string& fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
  }
  // Calls of a kind ("forecast", "geocode" or "wms") so far.
  int Calls(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_[kind];
  }
  std::string Last_User_Agent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return user_agent_;
  }
  // The places the fake geocoder knows, in the API's documented fields: villages that the
  // server's city table lacks.
  static const nlohmann::json& Geocoder_Places() {
    static const nlohmann::json places = nlohmann::json::parse(R"([
      {"id": 2858738, "name": "Oberkirnach", "latitude": 48.12806, "longitude": 8.31917,
       "elevation": 880.0, "feature_code": "PPL", "country_code": "DE", "admin1_id": 2953481,
       "admin2_id": 3214105, "timezone": "Europe/Berlin", "population": 812,
       "postcodes": ["78112"], "country_id": 2921044, "country": "Germany",
       "admin1": "Baden-Wurttemberg", "admin2": "Freiburg Region"},
      {"id": 2644219, "name": "Little Snoring", "latitude": 52.86125, "longitude": 0.90363,
       "elevation": 42.0, "feature_code": "PPL", "country_code": "GB", "admin1_id": 6269131,
       "timezone": "Europe/London", "population": 588, "postcodes": ["NR21"],
       "country_id": 2635167,
       "country": "United Kingdom", "admin1": "England", "admin2": "Norfolk"},
      {"id": 5445820, "name": "Kim", "latitude": 37.24640, "longitude": -103.35300,
       "feature_code": "PPL", "country_code": "US", "timezone": "America/Denver",
       "population": 74, "country": "United States", "admin1": "Colorado", "admin2": "Las Animas"},
      {"id": 2179537, "name": "Waipu", "latitude": -35.98333, "longitude": 174.45,
       "feature_code": "PPL", "country_code": "NZ", "timezone": "Pacific/Auckland",
       "country": "New Zealand", "admin1": "Northland"}
    ])");
    return places;
  }
  // The WMS layers cover the whole Earth from now on (Earth_Png) instead of a marker square.
  void Cover_The_Earth() {
    std::lock_guard<std::mutex> lock(mutex_);
    cover_earth_ = true;
  }
  // The BBOX of every GetMap so far.
  std::vector<std::string> Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }
  std::string Last_Query() {
    std::lock_guard<std::mutex> lock(mutex_);
    return query_;
  }

 private:
  void Count(const std::string& kind, const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_[kind];
    user_agent_ = req.get_header_value("User-Agent");
    query_ = req.target;
  }
  // Applies the next queued fault; false when the normal answer is to be given.
  bool Fault(httplib::Response& res) {
    std::string f;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (faults_.empty()) return false;
      f = faults_.front();
      faults_.pop_front();
    }
    if (f.rfind("429", 0) == 0) {
      res.status = 429;
      if (f.size() > 4) res.set_header("Retry-After", f.substr(4));
      res.set_content(
          R"({"error":true,"reason":"Minutely API request limit exceeded. Please try again in one minute."})",
          "application/json; charset=utf-8");
    } else if (f == "500") {
      res.status = 500;
      res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
    } else if (f == "error") {
      res.status = 400;
      res.set_content(
          R"({"error":true,"reason":"Cannot initialize WeatherVariable from invalid String value tempeture_2m for key hourly"})",
          "application/json; charset=utf-8");
    } else if (f == "garbage") {
      res.set_content("<html>Service temporarily unavailable</html>", "application/json");
    } else if (f == "nulls") {
      nlohmann::json j = nlohmann::json::parse(Recorded("new_york_detailed.json"));
      for (auto& [key, value] : j["current"].items())
        if (key != "time" && key != "interval") value = nullptr;
      res.set_content(j.dump(), "application/json; charset=utf-8");
    } else if (f.rfind("large:", 0) == 0) {
      nlohmann::json j = nlohmann::json::parse(Recorded("new_york_detailed.json"));
      j["padding"] = std::string(static_cast<std::size_t>(std::atol(f.c_str() + 6)), 'x');
      res.set_content(j.dump(), "application/json; charset=utf-8");
    } else if (f == "bomb") {
      res.set_content(Picture_Bomb(), "image/png");
    } else if (f == "sparse") {
      res.set_content(Recorded("sparse_detailed.json"), "application/json; charset=utf-8");
    } else if (f == "hang") {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
      res.status = 504;
    } else if (f == "cut") {
      auto body = std::make_shared<std::string>(Recorded("new_york_detailed.json"));
      std::size_t full = body->size();
      res.set_content_provider(full, "application/json",
                               [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;  // closes the connection short
                                 return sink.write(body->data(), body->size() / 3);
                               });
    } else {
      return false;
    }
    return true;
  }

  Listening_Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<std::string> faults_;
  std::map<std::string, int> calls_;
  std::string user_agent_;
  std::string query_;
  bool cover_earth_ = false;
  std::vector<std::string> boxes_;
};

}  // namespace fake_upstream
