// Application_Server: the protocol's endpoints, the pictures and the test controls.
#include "Application_Server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Weather_Answers.h"

namespace {

// Answers the weather application's HTTP requests and, where enabled, lets a test distort those
// answers. Install_Routes binds each application path to a handler and wraps it in Serve, which
// looks for a scripted answer, then a fixture, and only then runs the handler. Weather goes
// through the per-minute cache, while pictures are made on each request. Handlers take the time
// from one settable clock, so moving it through the control routes shifts weather and pictures
// together. The live source pointer, when set, replaces the synthetic generators.
constexpr std::size_t Search_Limit = 50;
constexpr double Default_Hang_Seconds = 25;  // longer than the application's 20 s time-out
constexpr const char* Text_Type = "text/plain; charset=utf-8";
constexpr const char* Jpeg_Type = "image/jpeg";

// Accepts a whole decimal number and nothing else: "12x" stops at the x and fails, and an empty
// string fails because nothing was consumed. errno is cleared first, since strtoll sets it on
// overflow but never resets it. out is written even when the result is false.
bool Parse_Int(const char* text, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

// Query pairs come first and the body's pairs are appended after them, so a POST may split its
// parameters between the two. A target without '?' adds none.
Form_Pairs Request_Params(const Http_Request& req) {
  Form_Pairs p;
  std::size_t q = req.target.find('?');
  if (q != std::string::npos) p = Form::Decode(std::string_view(req.target).substr(q + 1));
  if (req.method == "POST") {
    Form_Pairs body = Form::Decode(req.body);
    p.insert(p.end(), body.begin(), body.end());
  }
  return p;
}

}  // namespace

// The epoch and the steady start point change under one lock, so Now never adds time elapsed since
// an old start to a new epoch.
void Server_Clock::Set(std::int64_t epoch, bool frozen) {
  std::lock_guard<std::mutex> lock(mutex_);
  epoch_ = epoch;
  frozen_ = frozen;
  started_ = std::chrono::steady_clock::now();
}

// Counts on a steady clock, so a change of the system's time does not move it. After Set(1000,
// false), a call 90.7 s later gives 1090, the fraction being cut off.
std::int64_t Server_Clock::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frozen_) return epoch_;
  auto run = std::chrono::steady_clock::now() - started_;
  return epoch_ + std::chrono::duration_cast<std::chrono::seconds>(run).count();
}

bool Server_Clock::Frozen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frozen_;
}

Application_Server::Application_Server(const Server_Options& o, City_Table& table, World_Map& map)
    : options_(o), table_(table), map_(map) {
  // Freezing without a given clock holds the time at which the server was constructed.
  clock_.Set(o.clock.value_or(static_cast<std::int64_t>(std::time(nullptr))), o.freeze);
  control_.Set_Fixtures_Dir(o.fixtures_dir);
}

void Application_Server::Serve(const Http_Request& req, Http_Response& res, const Normal& normal) {
  Form_Pairs params = Request_Params(req);
  if (log_requests_) control_.Log_Request(clock_.Now(), req.method, req.path, params);
  if (options_.verbose) std::fprintf(stderr, "%s %s\n", req.method.c_str(), req.path.c_str());
  // A script wins over a fixture, and its "ok" kind runs the normal handler directly, so a
  // scripted "ok" also passes over any fixture for the path.
  if (auto scripted = control_.Next_Answer(req.path)) {
    Apply(*scripted, params, res, normal);
    return;
  }
  if (auto canned = control_.Fixture(req.path, Form::Value(params, "city", "any"))) {
    // rfind with position 0 is a prefix test. The type has to come from the path because the
    // fixture supplies only bytes.
    bool picture = req.path.rfind("/sat/", 0) == 0 || req.path.rfind("/radar/", 0) == 0;
    res.set_content(*canned, picture ? Jpeg_Type : Text_Type);
    return;
  }
  normal(params, res);
}

void Application_Server::Send_Declared(Http_Response& res, std::string body, std::size_t declared,
                                       const std::string& type) {
  // The provider runs after this function has returned, so the lambda shares ownership of the body
  // instead of referring to the parameter.
  auto shared = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(
      declared, type,
      [shared, declared](std::size_t offset, std::size_t length, Http_Data_Sink& sink) {
        // With 100 bytes declared as 200, the call at offset 100 ends the transfer early. With 100
        // declared as 60, only the first 60 are sent and the answer ends normally.
        std::size_t available = std::min(shared->size(), declared);
        if (offset >= available) return false;  // closes the connection short of the length
        std::size_t n = std::min(length, available - offset);
        return sink.write(shared->data() + offset, n);
      });
}

void Application_Server::Apply(const Scripted_Answer& a, const Form_Pairs& params,
                               Http_Response& res, const Normal& normal) {
  // Runs the real handler into a scratch response so that its bytes can be altered before sending.
  // Only body and type are taken over; the handler's status is not.
  auto normal_body = [&]() {
    Http_Response r;
    normal(params, r);
    std::string type = r.get_header_value("Content-Type");
    return std::make_pair(r.body, type.empty() ? std::string(Text_Type) : type);
  };
  if (a.kind == "ok") {
    normal(params, res);
  } else if (a.kind == "drop") {
    res.Drop_Connection();
  } else if (a.kind == "hang") {
    double seconds = a.has_argument ? std::atof(a.argument.c_str()) : Default_Hang_Seconds;
    control_.Hang(seconds);
    // The answer is made after the wait, so it shows the clock as it stands then.
    normal(params, res);
  } else if (a.kind == "status") {
    // "503:busy" gives code 503 with body "busy"; plain "503" gives the built-in page with that
    // number in its title. Text that is no number becomes 0 in atoi and so falls back to 500.
    std::string arg = a.has_argument ? a.argument : "500";
    std::size_t colon = arg.find(':');
    int code = std::atoi(arg.substr(0, colon).c_str());
    if (code < 100 || code > 599) code = 500;
    std::string body = colon != std::string::npos
                           ? arg.substr(colon + 1)
                           : "<html><head><title>" + std::to_string(code) +
                                 " Internal Server Error</title></head><body><h1>Internal "
                                 "Server Error</h1></body></html>";
    res.status = code;
    res.set_content(body, "text/html");
  } else if (a.kind == "garbage") {
    long n = a.has_argument ? std::atol(a.argument.c_str()) : 512;
    // Keeps the size between one byte and 1 MiB, so a zero, negative or huge argument still gives
    // a body that can be allocated.
    n = std::clamp(n, 1L, 1L << 20);
    std::string body(static_cast<std::size_t>(n), '\0');
    // A xorshift generator with a fixed seed: the same length gives the same bytes on each run.
    // The state must not start at zero, because shifts and xors would keep it there.
    std::uint32_t x = 2463534242u;
    for (char& c : body) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x & 0xFF);
    }
    res.set_content(body, "application/octet-stream");
  } else if (a.kind == "invalid_utf8") {
    // The marker comes first, so the answer opens like a real one before the bad bytes: a lead
    // byte without its continuation, bytes that UTF-8 never uses, an encoded surrogate and a
    // five-byte form.
    std::string body = std::string(Weather_Answers::Start_Marker) + "\r\nNew York\xC3\x28\xFF\xFE" +
                       "\r\n\xED\xA0\x80\r\n\xF8\x88\x80\x80\x80";
    res.set_content(body, Text_Type);
  } else if (a.kind == "cut") {
    auto [body, type] = normal_body();
    std::size_t n =
        a.has_argument ? static_cast<std::size_t>(std::atol(a.argument.c_str())) : body.size() / 2;
    // At least one byte must be missing for the answer to count as cut. A body of 1000 bytes is
    // sent as 500 by default and at most as 999, with 1000 declared; an empty body stays at 0.
    n = std::min(n, body.size() ? body.size() - 1 : 0);
    std::size_t full = body.size();
    body.resize(n);
    Send_Declared(res, body, full, type);
  } else if (a.kind == "length") {
    auto [body, type] = normal_body();
    long delta = a.has_argument ? std::atol(a.argument.c_str()) : 100;
    // The argument is a difference: for a body of 1000 bytes, 100 declares 1100 and the connection
    // closes early, while -100 declares 900 and the rest is left out.
    long declared = static_cast<long>(body.size()) + delta;
    Send_Declared(res, body, static_cast<std::size_t>(std::max(0L, declared)), type);
  } else if (a.kind == "out_of_date") {
    std::string link =
        a.has_argument ? a.argument : "http://127.0.0.1:" + std::to_string(port_) + "/update.html";
    res.set_content(Weather_Answers::Join({Weather_Answers::Out_Of_Date_Marker, link}), Text_Type);
  } else if (a.kind == "no_data") {
    res.set_content(Weather_Answers::No_Data(), Text_Type);
  } else if (a.kind == "body") {
    res.set_content(a.argument, Text_Type);
  } else if (a.kind == "empty") {
    res.set_content("", Text_Type);
  }
}

// Returns a copy because the table hands out a pointer to its own city while the geocoder yields a
// value.
std::optional<City> Application_Server::Find_City(const std::string& code) const {
  if (const City* city = table_.By_Code(code)) return *city;
  if (geocoder_) return geocoder_->By_Code(code);
  return std::nullopt;
}

void Application_Server::Weather(const Form_Pairs& p, Http_Response& res, bool detailed) {
  const std::optional<City> city = Find_City(Form::Value(p, "city"));
  if (!city) {
    res.set_content(Weather_Answers::No_Data(), Text_Type);
    return;
  }
  // Read once, so the cache minute and the time given to the generator agree even if the second
  // changes meanwhile.
  const std::int64_t now = clock_.Now();
  // The language is part of the key; it is bounded, as every part of a key from outside is.
  const std::string lang = Form::Value(p, "lang", "en").substr(0, 16);
  if (choice_) choice_->Poll();
  // Also read once: the key's "l|" or "s|" and the generator called below must name the same
  // source, or an answer would be kept under the wrong one.
  Live_Sources* live = live_;
  std::string key =
      std::string(detailed ? "d|" : "f|") + (live ? "l|" : "s|") + city->code + "|" + lang;
  // The minute is a plain division: 125 s falls in minute 2, whose answers serve from 120 to 179.
  auto answer = answers_.Get(key, now / 60, [&]() -> std::optional<std::string> {
    if (live)
      return detailed ? live->Detailed(*city, now, lang) : live->Expanded_15(*city, now, lang);
    return detailed ? Weather_Answers::Detailed(*city, now, lang)
                    : Weather_Answers::Expanded_15(*city, now, lang);
  });
  // Neither the upstream nor the cache has the city's weather: with --source auto the synthetic
  // weather takes over; else the application says that the server is unavailable for now.
  if (!answer && live && choice_) {
    // The substitute is made outside the cache, so synthetic weather is never stored under a live
    // key and the next request for the city asks the live source again.
    choice_->Lost();
    answer = detailed ? Weather_Answers::Detailed(*city, now, lang)
                      : Weather_Answers::Expanded_15(*city, now, lang);
  }
  res.set_content(answer ? *answer : Weather_Answers::No_Data(), Text_Type);
}

void Application_Server::Search(const Form_Pairs& p, Http_Response& res) {
  const std::string text = Form::Value(p, "city");
  std::vector<const City*> found = table_.Search(text, Search_Limit);
  // The table answers first, and offline; only a name it lacks goes out to the geocoder.
  std::vector<City> places;
  // found holds pointers into places, so places is declared outside the branch and filled
  // completely before the first address is taken.
  if (found.empty() && live_ && geocoder_) places = geocoder_->Search(text);
  for (const City& c : places) found.push_back(&c);
  res.set_content(Weather_Answers::City_List(found), Text_Type);
}

void Application_Server::Geo_Search(const Form_Pairs& p, Http_Response& res) {
  std::string lat_text = Form::Value(p, "lat"), lon_text = Form::Value(p, "long");
  char* end1 = nullptr;
  char* end2 = nullptr;
  double lat = std::strtod(lat_text.c_str(), &end1), lon = std::strtod(lon_text.c_str(), &end2);
  // The empty checks are needed because strtod leaves its end pointer on the terminator for ""
  // too. The finite checks are there because it also reads "nan" and "inf". Invalid coordinates
  // give an empty list, not an error status.
  bool valid = !lat_text.empty() && !lon_text.empty() && *end1 == '\0' && *end2 == '\0' &&
               std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 &&
               lon <= 180;
  const City* city = valid ? table_.Nearest(lat, lon) : nullptr;
  std::vector<const City*> found;
  if (city) found.push_back(city);
  res.set_content(Weather_Answers::City_List(found), Text_Type);
}

void Application_Server::Register(const Form_Pairs& p, Http_Response& res) {
  Registration r{Form::Value(p, "serial"), Form::Value(p, "token"), Form::Value(p, "city"),
                 Form::Value(p, "units"), Form::Value(p, "lang")};
  // Refusals travel as text with the normal status. The city must be one that Find_City knows, so
  // this may ask the geocoder when the table lacks it.
  if (control_.Register_Refused() || r.serial.empty() || r.token.empty() || !Find_City(r.city)) {
    res.set_content("[ERROR]", Text_Type);
    return;
  }
  // One per serial, the oldest dropped past the limit; fields longer than a token are refused.
  res.set_content(control_.Register(std::move(r)) ? "[REGISTERED]" : "[ERROR]", Text_Type);
}

void Application_Server::Unregister(const Form_Pairs& p, Http_Response& res) {
  std::string serial = Form::Value(p, "serial");
  if (control_.Unregister_Refused() || serial.empty()) {
    res.set_content("[ERROR]", Text_Type);
    return;
  }
  // The outcome is not looked at, so a serial that was never registered gets the same reply.
  control_.Unregister(serial);
  res.set_content("[UNREGISTERED]", Text_Type);
}

void Application_Server::Picture(const Form_Pairs& p, Http_Response& res, const std::string& kind,
                                 bool hd, const std::string& prefix, const std::string& country) {
  double lat = std::atof(Form::Value(p, "lat", "0").c_str());
  double lon = std::atof(Form::Value(p, "long", "0").c_str());
  // Must come before the clamps: NaN compares false with both bounds and would pass through them
  // unchanged.
  if (!std::isfinite(lat) || !std::isfinite(lon)) lat = lon = 0;
  lat = std::clamp(lat, -90.0, 90.0);
  lon = std::clamp(lon, -180.0, 180.0);
  std::int64_t now = clock_.Now();
  std::optional<int> age = 0;
  if (kind != "preview") {
    // The frame's age comes from the name the application asks for; a name that yields none is
    // answered with 404. Previews have no such name and keep age 0.
    age = Pictures::Frame_Age_Minutes(Form::Value(p, "image_name"), prefix);
    if (!age) {
      res.status = 404;
      res.set_content("unknown image_name", Text_Type);
      return;
    }
  }
  std::optional<std::string> jpeg;
  if (Live_Sources* live = live_) {
    if (kind == "preview")
      jpeg = live->Preview(map_, now, hd);
    else if (kind == "satellite")
      jpeg = live->Satellite(map_, -lat, lon, now, *age, hd);  // asked with the latitude negated
    else
      jpeg = live->Radar(map_, country, lat, lon, now, *age, hd);
    // A live source has two ways to give no picture: an empty string means that none exists for
    // the place (404), nullopt that the source failed (502).
    if (jpeg && jpeg->empty()) {
      res.status = 404;
      res.set_content("no radar source for this region", Text_Type);
      return;
    }
    if (!jpeg) {
      res.status = 502;
      res.set_content("the picture source did not answer", Text_Type);
      return;
    }
  } else if (kind == "preview") {
    // Rounds down to the half hour, so requests within it get the same moment: 5000 becomes 3600.
    jpeg = Pictures::Preview(map_, now - now % 1800, hd);
  } else if (kind == "satellite") {
    // The satellite server is asked with the latitude negated.
    std::int64_t t = now - *age * 60;
    // Negating again restores the true latitude: a request with lat=-48 is drawn at 48.
    jpeg = Pictures::Satellite(map_, -lat, lon, t - t % 1800, hd);
  } else {
    // Radar frames step by ten minutes: with now at 10000 and an age of 15, t is 9100 and the
    // frame is that of 9000.
    std::int64_t t = now - *age * 60;
    jpeg = Pictures::Radar(map_, lat, lon, t - t % 600, hd);
  }
  if (!jpeg || jpeg->empty()) {
    res.status = 500;
    res.set_content("picture could not be made", Text_Type);
    return;
  }
  res.set_content(*jpeg, Jpeg_Type);
}

// Says whether a request can be answered on the event thread. Live sources, picture drawing and
// scripts such as "hang" may take long and would hold up the other clients there.
bool Application_Server::Quick(const Http_Request& req) const {
  if (live_) return false;
  if (req.path.rfind("/sat/", 0) == 0 || req.path.rfind("/radar/", 0) == 0) return false;
  // A script set between this look and the answer is taken on the event thread: only a test's
  // own scripting can race a request so.
  return !control_.Has_Script(req.path);
}

void Application_Server::Install_Routes(bool controls) {
  // The log can be read and reset only through the control routes, so without them nothing is
  // recorded.
  log_requests_ = controls;
  http_.Set_Quick([this](const Http_Request& req) { return Quick(req); });
  auto both = [this](const std::string& path, Normal normal) {
    // normal is captured by value because the routes outlive this call.
    auto h = [this, normal](const Http_Request& req, Http_Response& res) {
      Serve(req, res, normal);
    };
    http_.Get(path, h);
    http_.Post(path, h);
  };
  using P = const Form_Pairs&;
  using R = Http_Response&;
  // Registered directly and not through Serve, so scripts and fixtures cannot change the health
  // answer.
  http_.Get("/health", [this](const Http_Request&, R res) {
    res.set_content(health_ ? health_() : std::string("ok"), Text_Type);
  });
  both("/iphone8/detailed.php", [this](P p, R r) { Weather(p, r, true); });
  both("/iphone8/expanded_15.php", [this](P p, R r) { Weather(p, r, false); });
  both("/iphone8/search.php", [this](P p, R r) { Search(p, r); });
  both("/iphone8/geo_search.php", [this](P p, R r) { Geo_Search(p, r); });
  both("/iphone8/register_token.php", [this](P p, R r) { Register(p, r); });
  both("/iphone8/unregister_token.php", [this](P p, R r) { Unregister(p, r); });
  for (bool hd : {false, true}) {
    std::string suffix = hd ? "_HD.php" : ".php";
    both("/sat/show_satellite" + suffix,
         [this, hd](P p, R r) { Picture(p, r, "satellite", hd, "Satellite_Map", ""); });
    both("/sat/show_preview" + suffix,
         [this, hd](P p, R r) { Picture(p, r, "preview", hd, "", ""); });
    for (const char* country : {"USA", "Canada", "Germany", "Australia"}) {
      // The prefix must match the image_name the application sends for that country; Picture uses
      // it to read the frame's age.
      std::string prefix = std::string("Radar_") + country + "-v3";
      std::string c = country;
      both(std::string("/radar/show_radar_") + country + suffix,
           [this, hd, prefix, c](P p, R r) { Picture(p, r, "radar", hd, prefix, c); });
    }
  }

  // Which weather the answers hold, for the application's window title.
  http_.Get("/source", [this](const Http_Request&, R res) {
    if (choice_) choice_->Poll();
    res.set_content(live_ ? "live" : "synthetic", Text_Type);
  });
  if (!controls) return;

  // Test controls, only where the server listens on a loopback address.
  http_.Post("/control/script", [this](const Http_Request& req, R res) {
    Form_Pairs p = Form::Decode(req.body);
    std::string path = Form::Value(p, "path");
    std::vector<Scripted_Answer> answers;
    // Each "answer" field adds one step, in the order given. All are parsed before Set_Script is
    // reached, so one unknown kind rejects the request and leaves the earlier script in place.
    for (const auto& [k, v] : p) {
      if (k != "answer") continue;
      auto a = Scripted_Answer::Parse(v);
      if (!a) {
        res.status = 400;
        res.set_content("unknown answer kind: " + v + "\n", Text_Type);
        return;
      }
      answers.push_back(*a);
    }
    if (path.empty() || path[0] != '/') {
      res.status = 400;
      res.set_content("path must be given and start with /\n", Text_Type);
      return;
    }
    control_.Set_Script(path, std::move(answers));
    res.set_content("ok\n", Text_Type);
  });
  http_.Get("/control/log", [this](const Http_Request&, R res) {
    res.set_content(control_.Log_Json(), "application/x-ndjson");
  });
  http_.Get("/control/cache", [this](const Http_Request&, R res) {
    std::size_t memory = store_ ? store_->Memory_Bytes() : 0,
                disk = store_ ? store_->Disk_Bytes() : 0;
    res.set_content("memory " + std::to_string(memory) + "\ndisk " + std::to_string(disk) + "\n",
                    Text_Type);
  });
  http_.Get("/control/registrations", [this](const Http_Request&, R res) {
    res.set_content(control_.Registrations_Json(), "application/x-ndjson");
  });
  http_.Post("/control/reset", [this](const Http_Request&, R res) {
    control_.Reset();
    res.set_content("ok\n", Text_Type);
  });
  http_.Post("/control/refuse", [this](const Http_Request& req, R res) {
    Form_Pairs p = Form::Decode(req.body);
    // Both switches are set each time: posting only register=1 also turns the refusal of
    // unregistering off.
    control_.Set_Refusal(Form::Value(p, "register", "0") == "1",
                         Form::Value(p, "unregister", "0") == "1");
    res.set_content("ok\n", Text_Type);
  });
  http_.Get("/control/clock", [this](const Http_Request&, R res) {
    res.set_content(std::to_string(clock_.Now()) + "\n", Text_Type);
  });
  http_.Post("/control/clock", [this](const Http_Request& req, R res) {
    Form_Pairs p = Form::Decode(req.body);
    long long epoch = 0;
    if (!Parse_Int(Form::Value(p, "epoch").c_str(), epoch)) {
      res.status = 400;
      res.set_content("epoch must be seconds since 1970\n", Text_Type);
      return;
    }
    // Without a freeze field the clock stays frozen or running as it was.
    clock_.Set(epoch, Form::Value(p, "freeze", clock_.Frozen() ? "1" : "0") == "1");
    // A new time within the same minute would still match the cached entries, so they are dropped
    // for the next answer to use the new clock.
    answers_.Clear();
    res.set_content("ok\n", Text_Type);
  });
}
