// Fault_Control: guarded state of the test controls.
#include "Fault_Control.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

// Parse accepts exactly these spellings, case included; a new kind must be added here or its
// script text is refused.
const char* const Kinds[] = {"ok",  "drop",   "hang",        "status",  "garbage", "invalid_utf8",
                             "cut", "length", "out_of_date", "no_data", "body",    "empty"};

// A request path or city code may only name a fixture file inside the fixtures folder.
bool Safe_Path(const std::string& path) {
  // Two dots in a row are refused anywhere, even inside a name such as "a..b", so the path cannot
  // climb out of the folder.
  if (path.empty() || path.find("..") != std::string::npos) return false;
  return std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-';
  });
}

// Stricter than Safe_Path: no slash and no dot, and at most 63 characters, so the name stays a
// single file name.
bool Safe_Name(const std::string& name) {
  return !name.empty() && name.size() < 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

}  // namespace

// Only the first colon splits: "status:503" gives the argument "503" and "body:a:b" gives "a:b".
// has_argument tells "cut:" with an empty argument from plain "cut".
std::optional<Scripted_Answer> Scripted_Answer::Parse(const std::string& text) {
  Scripted_Answer a;
  std::size_t colon = text.find(':');
  a.kind = text.substr(0, colon);
  if (colon != std::string::npos) {
    a.argument = text.substr(colon + 1);
    a.has_argument = true;
  }
  if (std::find(std::begin(Kinds), std::end(Kinds), a.kind) == std::end(Kinds)) return std::nullopt;
  return a;
}

// Replaces whatever is left of the path's earlier script; an empty list removes it.
void Fault_Control::Set_Script(const std::string& path, std::vector<Scripted_Answer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (answers.empty())
    scripts_.erase(path);
  else
    scripts_[path] = std::deque<Scripted_Answer>(answers.begin(), answers.end());
}

// Each call uses up one answer, and the lock gives it to one request only. After the last one the
// path has no script and calls return nullopt.
std::optional<Scripted_Answer> Fault_Control::Next_Answer(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = scripts_.find(path);
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  Scripted_Answer a = it->second.front();
  it->second.pop_front();
  if (it->second.empty()) scripts_.erase(it);
  return a;
}

void Fault_Control::Log_Request(std::int64_t time, const std::string& method,
                                const std::string& path, const Form_Pairs& params) {
  // The line is made before the lock is taken, so that parallel requests wait on each other
  // only to number and keep it.
  std::string line = ",\"time\":" + std::to_string(time);
  line += ",\"method\":" + Form::Json_String(method);
  line += ",\"path\":" + Form::Json_String(path);
  line += ",\"params\":[";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) line += ",";
    line += '[';
    line += Form::Json_String(params[i].first);
    line += ',';
    line += Form::Json_String(params[i].second);
    line += ']';
  }
  line += "]}";
  std::lock_guard<std::mutex> lock(mutex_);
  line = "{\"seq\":" + std::to_string(++log_sequence_) + line;
  // The log is for tests; a long-running server keeps only the recent part.
  log_bytes_ += line.size();
  log_.push_back(std::move(line));
  while (log_bytes_ > Gateway_Limits::Request_Log_Bytes && log_.size() > 1) {
    log_bytes_ -= log_.front().size();
    log_.pop_front();
  }
}

std::string Fault_Control::Log_Json() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (const std::string& l : log_) out += l + "\n";
  return out;
}

bool Fault_Control::Register(Registration r) {
  return registrations_->Add(std::move(r));
}

bool Fault_Control::Unregister(const std::string& serial) {
  return registrations_->Remove(serial);
}

std::string Fault_Control::Registrations_Json() const {
  return registrations_->Json();
}

void Fault_Control::Set_Refusal(bool register_refused, bool unregister_refused) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_register_ = register_refused;
  refuse_unregister_ = unregister_refused;
}

bool Fault_Control::Register_Refused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refuse_register_;
}

bool Fault_Control::Unregister_Refused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refuse_unregister_;
}

void Fault_Control::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.clear();
  log_.clear();
  log_bytes_ = 0;
  registrations_->Clear();
  refuse_register_ = refuse_unregister_ = false;
  ++generation_;
  wake_.notify_all();
}

// The wait releases the mutex, so other requests go on meanwhile. It ends at the timeout, a Reset
// or a Shut_Down, and returns at once if the server is already shut down.
void Fault_Control::Hang(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::uint64_t generation = generation_;
  // Limits the wait to between 0 and 3600 seconds: -5 becomes 0 and 9000 becomes 3600.
  wake_.wait_for(lock, std::chrono::duration<double>(std::clamp(seconds, 0.0, 3600.0)),
                 [&] { return shut_down_ || generation_ != generation; });
}

void Fault_Control::Shut_Down() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the lock so that a request about to wait cannot miss it. Reset does not clear it.
  shut_down_ = true;
  wake_.notify_all();
}

std::optional<std::string> Fault_Control::Fixture(const std::string& path,
                                                  const std::string& city) const {
  if (fixtures_dir_.empty() || !Safe_Path(path)) return std::nullopt;
  // The city's own file comes before the shared "any". An empty or unsuitable city name is
  // skipped, so "any" can still answer.
  for (const std::string& name : {city, std::string("any")}) {
    if (!Safe_Name(name)) continue;
    std::ifstream in(fixtures_dir_ + path + "/" + name, std::ios::binary);
    if (!in) continue;
    std::ostringstream body;
    // An empty file gives an empty body, which is not the same as nullopt for no fixture.
    body << in.rdbuf();
    return body.str();
  }
  return std::nullopt;
}
