// Fault_Control: what tests can change in the server: scripted answers, canned bodies, the
// request log, registrations and their refusal.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Form.h"
#include "Registrations.h"

// One scripted answer: kind and its optional argument, written "kind" or "kind:argument".
struct Scripted_Answer {
  std::string kind;
  std::string argument;
  bool has_argument = false;

  static std::optional<Scripted_Answer> Parse(const std::string& text);
};

class Fault_Control {
 public:
  // Replaces the queue of next answers for the path (an empty list clears it).
  void Set_Script(const std::string& path, std::vector<Scripted_Answer> answers);
  std::optional<Scripted_Answer> Next_Answer(const std::string& path);

  void Log_Request(std::int64_t time, const std::string& method, const std::string& path,
                   const Form_Pairs& params);
  // JSON lines, oldest first.
  std::string Log_Json() const;

  // false when the registration is refused for its size (Registrations::Add).
  bool Register(Registration r);
  bool Unregister(const std::string& serial);
  std::string Registrations_Json() const;
  void Set_Refusal(bool register_refused, bool unregister_refused);
  bool Register_Refused() const;
  bool Unregister_Refused() const;
  // Registrations kept elsewhere from now on (a fleet's), set before the server serves; they
  // outlive this.
  void Use_Registrations(Registrations* r) { registrations_ = r; }

  // Forgets scripts, log, registrations and refusals, and ends hanging answers.
  void Reset();
  // Waits up to the given seconds, less when Reset or Shut_Down comes first.
  void Hang(double seconds);
  void Shut_Down();

  // Canned bodies: DIR/<request path>/<city code>, else DIR/<request path>/any.
  void Set_Fixtures_Dir(std::string dir) { fixtures_dir_ = std::move(dir); }
  std::optional<std::string> Fixture(const std::string& path, const std::string& city) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t generation_ = 0;
  bool shut_down_ = false;
  std::map<std::string, std::deque<Scripted_Answer>> scripts_;
  std::deque<std::string> log_;
  std::size_t log_bytes_ = 0;
  std::uint64_t log_sequence_ = 0;
  Registrations own_registrations_;
  Registrations* registrations_ = &own_registrations_;
  bool refuse_register_ = false;
  bool refuse_unregister_ = false;
  std::string fixtures_dir_;
};
