// Http_Message: header look-up and the setters of an answer.
#include "Http_Message.h"

#include <strings.h>

namespace {

// The first match in order wins. An absent header and one with an empty value both give "", so
// callers cannot tell them apart.
std::string Header_Value(const Http_Headers& headers, const std::string& name) {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

}  // namespace

std::string Http_Request::get_header_value(const std::string& name) const {
  return Header_Value(headers, name);
}

void Http_Response::set_content(std::string content, const std::string& type) {
  body = std::move(content);
  // Http_Server::Answer prefers a provider whenever one is set, so one left from an earlier call
  // would hide this body.
  provider = nullptr;
  set_header("Content-Type", type);
}

// The length must be known beforehand, as it is declared to the client before the provider writes
// a byte.
void Http_Response::set_content_provider(std::size_t length, const std::string& type,
                                         Http_Content_Provider content) {
  body.clear();
  declared_length = length;
  provider = std::move(content);
  set_header("Content-Type", type);
}

void Http_Response::set_header(const std::string& name, const std::string& value) {
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) {
      // Replaced in place, so that setting the content twice leaves one Content-Type; the name
      // keeps its first spelling.
      v = value;
      return;
    }
  headers.emplace_back(name, value);
}

std::string Http_Response::get_header_value(const std::string& name) const {
  return Header_Value(headers, name);
}
