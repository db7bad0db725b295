// Http_Message: the server's own request and answer, as the routes see them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Http_Headers = std::vector<std::pair<std::string, std::string>>;

struct Http_Request {
  std::string method;
  std::string target;  // the request target as sent: path and query
  std::string path;    // the path, percent-decoded
  std::string body;
  std::string remote_addr;
  Http_Headers headers;

  // The first value of a header (names compare without case), or "".
  std::string get_header_value(const std::string& name) const;
};

// Where a content provider writes an answer's bytes.
class Http_Data_Sink {
 public:
  explicit Http_Data_Sink(std::function<bool(const char*, std::size_t)> write)
      : write_(std::move(write)) {}
  bool write(const char* data, std::size_t size) { return write_(data, size); }

 private:
  std::function<bool(const char*, std::size_t)> write_;
};

// Writes the bytes from offset, at most length of them; false ends the answer there and closes
// the connection, short of its declared length.
using Http_Content_Provider =
    std::function<bool(std::size_t offset, std::size_t length, Http_Data_Sink& sink)>;

struct Http_Response {
  int status = 200;
  std::string body;
  Http_Headers headers;
  // An answer of a declared length whose bytes come from the provider (body is then unused).
  std::size_t declared_length = 0;
  Http_Content_Provider provider;
  // Nothing of the answer is sent and the connection is closed, as a server that dies
  // mid-request would do.
  bool drop = false;

  void set_content(std::string content, const std::string& type);
  void set_content_provider(std::size_t length, const std::string& type,
                            Http_Content_Provider content);
  void set_header(const std::string& name, const std::string& value);
  std::string get_header_value(const std::string& name) const;
  void Drop_Connection() { drop = true; }
};
