// One request at a time to the application server: a form-encoded POST with the common
// parameters, retried twice on failure, whose whole answer goes back to the requester.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/Util.h"
#include "platform/net/UrlConnection.h"

// Whoever sends a request on a MyConnection; it lives as long as the connection.
class Connection_Requester {
 public:
  virtual ~Connection_Requester() = default;
  // The complete answer bytes, never empty; nullptr when the request failed three times (an
  // answer without a body, or one larger than the server ever sends, counts as a failed attempt).
  virtual void Connection_Ready(const std::vector<uint8_t>* data) = 0;
};

class MyConnection : public platform::UrlConnectionDelegate {
 public:
  static constexpr const char* Path_Segment = "iphone8";
  static constexpr double Time_Out = 20;
  static constexpr int Last_Attempt = 2;

  MyConnection() = default;
  ~MyConnection() override;
  MyConnection(const MyConnection&) = delete;
  MyConnection& operator=(const MyConnection&) = delete;

  // Creates the empty path and parameter strings.
  MyConnection& Init_Connection();
  // Sends `params` (already encoded by the caller) and the common parameters to `path` of the
  // application server; `requester` hears the answer. Callers pass attempt 0.
  void Open_URL(const std::string& path, const std::string& params, Connection_Requester* requester,
                int attempt);
  // Cancels the request in flight, if any, and clears the busy flag; the requester is not called.
  void Stop();
  bool is_busy() const { return busy; }
  void set_busy() { busy = true; }
  void reset_busy() { busy = false; }

  // Every byte other than an ASCII letter, digit, "-", ".", "_" or "~" as "%XX" (upper case).
  static std::string Percent_Encode(std::string_view text);
  // The pairs as a form body: "key=value" with both encoded, joined by "&".
  static std::string Encode_Form(const std::map<std::string, std::string>& pairs);
  // What the common parameters carry about this device and the badge, gathered now.
  static UrlParamInputs Gather_Param_Inputs();
  // The common parameters of every request.
  static std::map<std::string, std::string> Common_Params();
  // "<server>/iphone8/<path>".
  static std::string Url_For(const std::string& path);

  // UrlConnectionDelegate.
  void connectionDidReceiveData(platform::UrlConnection& connection,
                                std::span<const uint8_t> piece) override;
  void connectionDidFinishLoading(platform::UrlConnection& connection) override;
  void connectionDidFailWithError(platform::UrlConnection& connection,
                                  const std::string& description) override;

  std::unique_ptr<platform::UrlConnection> connection;
  std::optional<std::vector<uint8_t>> data;
  Connection_Requester* class_name = nullptr;
  bool busy = false;
  int retry = 0;
  std::string path;
  std::string params;

 private:
  // Shows the exception-style alert of the request's own failures.
  static void Show_Failure(const std::string& title, const std::string& reason);
  // After the last failed attempt: the nil answer, "Update failed", and a blocked connection.
  void Give_Up();
};
