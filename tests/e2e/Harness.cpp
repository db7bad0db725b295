// End-to-end test harness: the real server and the driver as child processes.
#include "Harness.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/Pinned_Fonts.h"
#include "support/Temp_Folder.h"

namespace e2e {

namespace {

// The programs the tests start set their text in the pinned fonts too, so that what they measure
// and draw does not change with the machine's fonts.
[[maybe_unused]] const bool fonts_pinned = [] {
  // This runs during static initialization, before any test body, so child processes that inherit
  // the environment see the variable from the start. An empty config leaves the environment as it
  // was.
  std::string config = test_support::Pinned_Fonts_Config();
  if (!config.empty()) setenv("FONTCONFIG_FILE", config.c_str(), 1);
  return !config.empty();
}();

}  // namespace

std::string binaryDir() {
  return CIRRODYNE_BINARY_DIR;
}

// The condition is asked once more after the deadline, so it runs at least once even with zero
// seconds. A call to `done` that blocks can overrun the limit, since time is checked only between
// calls.
bool waitFor(const std::function<bool()>& done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

json ask(Process& app, const std::string& question, double seconds) {
  app.writeLine(question);
  // With exceptions off, text that does not parse gives a discarded value, which is no object and
  // so becomes null. An object without a field named exactly like the question gives null too.
  json answer = json::parse(app.readLine(seconds), nullptr, false);
  return answer.is_object() ? answer[question] : json();
}

std::string makeTempDir(const std::string& prefix) {
  std::string folder = test_support::Make_Temp_Folder(prefix);
  if (folder.empty()) throw std::runtime_error("no temporary folder for " + prefix);
  return folder;
}

void declineTutorial(const std::string& data_dir) {
  std::string path = data_dir + "/Settings8.tmp";
  // Opening for both reading and writing keeps the existing contents and fails when the file is
  // missing, so only the one byte below changes.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) throw std::runtime_error("no settings file in " + data_dir);
  f.seekp(238);  // show_tutorial
  f.put('\0');
}

std::string firstStartDocuments(const Server* server, const std::string& data_dir) {
  std::vector<std::string> args{"--lang", "en", "--tz", "UTC", "--location", "off"};
  if (!server) args.insert(args.end(), {"--clock", "1765000000"});
  Driver first(server, args, data_dir);
  first.cmd("advance 1");
  // At most five alerts are answered, each followed by 3 seconds in which the next may appear. A
  // failed command has no "alert" field, reads as null and also ends the loop.
  for (int i = 0; i < 5 && !first.cmd("alert")["alert"].is_null(); ++i) {
    first.cmd("press 0");
    first.cmd("advance 3");
  }
  std::string dir = first.dataDir();
  first.quit();
  return dir;
}

Server::Server(std::vector<std::string> extra, double clock)
    : test_support::Server_Process(std::move(extra), clock) {
  if (port() == 0) throw std::runtime_error("cirrodyne-server did not start: " + First_Line());
  httplib::Client c("127.0.0.1", port());
  c.set_connection_timeout(1, 0);
  // 400 tries with 25 ms pauses give about 10 seconds, plus the time the requests themselves take.
  for (int i = 0; i < 400; ++i) {
    if (auto r = c.Get("/health"); r && r->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("cirrodyne-server does not answer on port " + std::to_string(port()));
}

std::string Server::control(const std::string& path, const std::string& body) {
  httplib::Client c("127.0.0.1", port());
  auto r = c.Post(path, body, "application/json");
  // An empty string means that no response came or that its body was empty; the HTTP status is not
  // looked at.
  return r ? r->body : std::string();
}

std::string Server::get(const std::string& path) {
  httplib::Client c("127.0.0.1", port());
  auto r = c.Get(path);
  return r ? r->body : std::string();
}

Driver::Driver(const Server* server, std::vector<std::string> extra, std::string data_dir)
    : data_dir_(data_dir.empty() ? makeTempDir("cirrodyne-e2e") : std::move(data_dir)) {
  // `data_dir` may have been moved from by now, so only the member is used.
  std::vector<std::string> args{"--drive", "--data-dir", data_dir_};
  if (server) {
    args.insert(args.end(), {"--server", server->base(), "--sat-server", server->base() + "/sat/",
                             "--radar-server", server->base() + "/radar/"});
  }
  args.insert(args.end(), extra.begin(), extra.end());
  process_ = std::make_unique<Process>(binaryDir() + "/src/cirrodyne", args, true);
}

Driver::~Driver() {
  // After an explicit quit() the process has normally ended, and nothing more is written to it.
  if (process_ && process_->running()) quit();
}

// One line out is paired with one line back, so commands must not overlap. Failures come back as
// an object with "ok" false, which callers can check like any other answer.
json Driver::cmd(const std::string& line) {
  process_->writeLine(line);
  std::string answer = process_->readLine(120);
  if (answer.empty()) return json{{"ok", false}, {"error", "no answer to: " + line}};
  json j = json::parse(answer, nullptr, false);
  if (j.is_discarded()) return json{{"ok", false}, {"error", "not JSON: " + answer}};
  return j;
}

int Driver::quit() {
  process_->writeLine("quit");
  process_->readLine(30);
  return process_->wait(30);
}

std::string xdotool(const std::vector<std::string>& args) {
  Process p(test_support::Find_Program("xdotool"), args, true);
  std::string first = p.readLine(Patience);
  std::string more;
  // The remaining output is read and dropped up to the first empty read, which a blank line also
  // causes.
  while (!(more = p.readLine(Patience)).empty()) {
  }
  p.wait(Patience);
  return first;
}

}  // namespace e2e
