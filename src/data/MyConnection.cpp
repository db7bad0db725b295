// One request at a time to the application server.
#include "data/MyConnection.h"

#include <exception>
#include <utility>

#include "app/Globals.h"
#include "app/Hints.h"
#include "app/Interface.h"
#include "data/Answer_Limits.h"
#include "data/Bounded_Download.h"
#include "platform/AlertView.h"
#include "platform/Config.h"
#include "platform/services/Device.h"
#include "push/Notifications.h"

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

MyConnection::~MyConnection() = default;

MyConnection& MyConnection::Init_Connection() {
  path.clear();
  params.clear();
  return *this;
}

std::string MyConnection::Percent_Encode(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 0x0F];
    }
  }
  return out;
}

std::string MyConnection::Encode_Form(const std::map<std::string, std::string>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += Percent_Encode(key) + "=" + Percent_Encode(value);
  }
  return out;
}

UrlParamInputs MyConnection::Gather_Param_Inputs() {
  UrlParamInputs in;
  in.device_name = platform::Device::name();
  in.serial = platform::Device::identifier();
  in.model = platform::Device::model();
  in.lang = platform::Device::preferredLanguages().front();
  if (Interface* iface = the_interface(); iface && iface->notifications) {
    in.push_enabled = iface->notifications->Enabled();
    in.home_city_code = iface->notifications->Get_Home_City_Code();
  }
  return in;
}

std::map<std::string, std::string> MyConnection::Common_Params() {
  UrlParamInputs inputs = Gather_Param_Inputs();
  Interface* iface = the_interface();
  if (iface && iface->util) return iface->util->Get_URL_Params(inputs);
  Util util;
  if (iface) util.set_settings(&iface->settings);
  return util.Get_URL_Params(inputs);
}

std::string MyConnection::Url_For(const std::string& request_path) {
  return platform::serverBase() + "/" + Path_Segment + "/" + request_path;
}

void MyConnection::Show_Failure(const std::string& title, const std::string& reason) {
  platform::AlertView::show(title, reason, nullptr, "Ok");
}

void MyConnection::Open_URL(const std::string& request_path, const std::string& request_params,
                            Connection_Requester* requester, int attempt) {
  platform::UrlRequest request;
  bool built = false;
  try {
    std::string body = request_params + "&" + Encode_Form(Common_Params());
    request = platform::UrlRequest::post(Url_For(request_path), std::move(body), "content-type",
                                         "application/x-www-form-urlencoded", Time_Out);
    // No answer of the server comes near this; a larger one would only fill the memory.
    request.max_body = Answer_Limits::Max_Answer_Bytes;
    built = true;
  } catch (const std::exception& e) {
    Show_Failure("Open_URL1", e.what());
  }
  // The request in flight, if any, is abandoned: its answer is no longer delivered.
  connection.reset();
  data.reset();
  if (built) {
    try {
      connection = std::make_unique<platform::UrlConnection>(std::move(request), this);
    } catch (const std::exception& e) {
      Show_Failure("Open_URL2", e.what());
    }
  }
  class_name = requester;
  busy = true;
  retry = attempt;
  // Copies first: the caller may pass this connection's own path and parameters.
  std::string kept_path = request_path, kept_params = request_params;
  path = std::move(kept_path);
  params = std::move(kept_params);
}

void MyConnection::Stop() {
  connection.reset();
  data.reset();
  busy = false;
}

void MyConnection::connectionDidReceiveData(platform::UrlConnection&,
                                            std::span<const uint8_t> piece) {
  Bounded_Download::Append(data, piece, "My connection");
}

void MyConnection::connectionDidFinishLoading(platform::UrlConnection& finished) {
  // An answer without a body tells nothing: it is a failed attempt like a broken connection, so
  // that a server that cannot answer gets three tries and then the "Update failed" pause instead
  // of being asked again at once, over and over.
  if (!data || data->empty()) {
    connectionDidFailWithError(finished, "The answer has no body.");
    return;
  }
  busy = false;
  // Taken out first: the requester may start the next request from inside its answer.
  std::optional<std::vector<uint8_t>> answer = std::move(data);
  data.reset();
  connection.reset();
  Connection_Requester* requester = class_name;
  if (!requester) return;
  requester->Connection_Ready(&*answer);
}

void MyConnection::connectionDidFailWithError(platform::UrlConnection&, const std::string&) {
  busy = false;
  if (retry < Last_Attempt) {
    // The common parameters are built afresh for the next attempt; there is no pause.
    std::string again_path = path, again_params = params;
    Open_URL(again_path, again_params, class_name, retry + 1);
    return;
  }
  Give_Up();
}

void MyConnection::Give_Up() {
  connection.reset();
  data.reset();
  if (class_name) class_name->Connection_Ready(nullptr);
  if (Interface* iface = the_interface()) {
    iface->update_failed = true;
    if (Hints* hints = iface->hints()) hints->Update_Failed();
    iface->Goto_Form(iface->settings.active_form, 0);
  }
  // The connection stays blocked until Stop or reset_busy.
  busy = true;
}
