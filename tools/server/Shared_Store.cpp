// Shared_Store: the store's address and the keys of shared answers.
#include "Shared_Store.h"

#include <cctype>
#include <cstdlib>

#include "Redis_Store.h"

namespace {

// Reads a store address into a Store_Url, writes it back as text, and opens the store it names.
// Parse tells the forms apart by their prefix and checks numbers with Parse_Int and hosts with
// Host_Name; on failure it returns nothing and puts the reason in error. Open_Shared_Store takes
// the parsed address and gives a Redis_Store, or null for a file.
bool Parse_Int(const std::string& text, long low, long high, long& out) {
  // At most 6 digits, so strtol cannot overflow.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  out = std::strtol(text.c_str(), nullptr, 10);
  return out >= low && out <= high;
}

// Colons pass here for IPv6 addresses; Parse refuses them outside brackets.
bool Host_Name(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
      return false;
  return true;
}

constexpr long Max_Db = 255;

}  // namespace

std::optional<Store_Url> Store_Url::Parse(const std::string& text, std::string& error) {
  Store_Url u;
  const std::string redis = "redis://", unix_prefix = "unix:", file = "file:";
  long n = 0;
  if (text.rfind(file, 0) == 0) {
    u.kind = Kind::File;
    u.path = text.substr(file.size());
    return u;
  }
  if (text.rfind(unix_prefix, 0) == 0) {
    u.kind = Kind::Unix;
    std::string rest = text.substr(unix_prefix.size());
    std::size_t q = rest.find('?');
    // Without a question mark q is npos, and substr takes the whole rest.
    u.path = rest.substr(0, q);
    if (u.path.empty() || u.path.front() != '/') {
      error = "a unix socket is named by its absolute path (unix:/run/redis/redis.sock)";
      return std::nullopt;
    }
    if (q != std::string::npos) {
      std::string query = rest.substr(q + 1);
      if (query.rfind("db=", 0) != 0 || !Parse_Int(query.substr(3), 0, Max_Db, n)) {
        error = "the only query of a unix socket is db=N, N from 0 to 255";
        return std::nullopt;
      }
      u.db = static_cast<int>(n);
    }
    return u;
  }
  if (text.rfind(redis, 0) == 0) {
    u.kind = Kind::Redis;
    std::string rest = text.substr(redis.size());
    std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) {
      std::string db = rest.substr(slash + 1);
      if (!db.empty() && !Parse_Int(db, 0, Max_Db, n)) {
        error = "the database is a number from 0 to 255";
        return std::nullopt;
      }
      u.db = static_cast<int>(n);
    }
    std::size_t colon = authority.rfind(':');
    bool bracketed = !authority.empty() && authority.front() == '[';
    if (bracketed) {
      std::size_t close = authority.find(']');
      if (close == std::string::npos) {
        error = "an IPv6 address is written in brackets";
        return std::nullopt;
      }
      // For [::1]:6380, close is 4, the host is ::1 and the port's colon is at 5. Colons inside
      // the brackets are thus not taken for the port's.
      u.host = authority.substr(1, close - 1);
      colon = authority.size() > close + 1 && authority[close + 1] == ':' ? close + 1
                                                                          : std::string::npos;
    } else {
      u.host = authority.substr(0, colon);
    }
    if (colon != std::string::npos) {
      if (!Parse_Int(authority.substr(colon + 1), 1, 65535, n)) {
        error = "the port is a number from 1 to 65535";
        return std::nullopt;
      }
      u.port = static_cast<int>(n);
    }
    // Unbracketed ::1:6379 splits at its last colon into ::1 and 6379, and is refused here because
    // the host still holds colons.
    if (!Host_Name(u.host) || (!bracketed && u.host.find(':') != std::string::npos)) {
      error = "needs a host name or address (redis://HOST:PORT/DB)";
      return std::nullopt;
    }
    return u;
  }
  error = "is file:, redis://HOST:PORT/DB or unix:/SOCKET";
  return std::nullopt;
}

std::string Store_Url::Text() const {
  switch (kind) {
    case Kind::File:
      return "file:" + path;
    case Kind::Unix:
      return "unix:" + path + (db ? "?db=" + std::to_string(db) : std::string());
    case Kind::Redis:
      break;
  }
  // An IPv6 host gets its brackets back, so that Parse can read the text again.
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "redis://" + h + ":" + std::to_string(port) + "/" + std::to_string(db);
}

std::unique_ptr<Shared_Store> Open_Shared_Store(const Store_Url& url) {
  // Null means that there is no shared store, so callers must test for it.
  if (url.kind == Store_Url::Kind::File) return nullptr;
  return std::make_unique<Redis_Store>(url);
}
