// Redis_Store: the commands and scripts of the shared state; every key starts "cirrodyne:".
#include "Redis_Store.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>

namespace {

// Keeps answers, upstream turns, a daily budget and registrations in a Redis store that several
// instances share. Operations are built as commands or Lua scripts and sent through Command, which
// borrows an idle connection or opens one, and gives null when the store fails, so that callers
// return an empty result. Take_Turn sets a lock key with a short lease and notes it in held_; the
// renewer thread extends it until End_Turn. A leader must therefore call End_Turn, or its turn is
// renewed as long as the object lives. mutex_ guards idle_, and turns_mutex_ guards held_ and
// stopping_.
constexpr const char* Answer_Prefix = "cirrodyne:answer:";
constexpr const char* Lock_Prefix = "cirrodyne:lock:";
constexpr const char* Budget_Prefix = "cirrodyne:budget:";
constexpr const char* Registration_Prefix = "cirrodyne:registration:";
constexpr const char* Registration_Index = "cirrodyne:registrations";
// Stored in the lock key in place of a token. Tokens start with a process number, so the two
// cannot be confused.
constexpr const char* Failed_Mark = "failed";
// A call that failed holds its key this long, so that the fleet's waiting instances serve what
// they have instead of each trying the failing upstream again.
constexpr long Failed_Ms = 2000;
// The pause between two rounds of a waiting instance in Take_Turn; a round costs up to three
// commands.
constexpr auto Poll = std::chrono::milliseconds(20);
// Bounds the connections kept for reuse, not those open at once: Release closes what exceeds it.
constexpr std::size_t Idle_Connections = 16;

// The day's count and the call in one step: the limit holds however many instances ask at once.
constexpr const char* Budget_Script = R"(
local n = tonumber(redis.call('GET', KEYS[1]) or '0')
if n >= tonumber(ARGV[1]) then return -1 end
n = redis.call('INCR', KEYS[1])
if n == 1 then redis.call('EXPIRE', KEYS[1], ARGV[2]) end
return n)";

// A turn is ended only by the instance that holds it: a late call never frees another's turn.
constexpr const char* End_Script = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
if ARGV[2] == '' then return redis.call('DEL', KEYS[1]) end
redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
return 1)";

// One record per serial with its expiry; the index orders them by the store's time (in
// microseconds, so that registrations of one second keep their order), so that expired ones
// leave it and the oldest go first beyond the limit.
constexpr const char* Register_Script = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000000 + tonumber(t[2])
local ttl = tonumber(ARGV[3])
redis.call('SET', ARGV[4] .. ARGV[1], ARGV[2], 'EX', ttl)
redis.call('ZADD', KEYS[1], now, ARGV[1])
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now - ttl * 1000000)
local over = redis.call('ZCARD', KEYS[1]) - tonumber(ARGV[5])
if over > 0 then
  local old = redis.call('ZPOPMIN', KEYS[1], over)
  for i = 1, #old, 2 do redis.call('DEL', ARGV[4] .. old[i]) end
end
return 1)";

// Extends a lease only while the key still holds the caller's token, so a late renewal prolongs
// neither another instance's turn nor the failed mark.
constexpr const char* Renew_Script = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
return redis.call('PEXPIRE', KEYS[1], ARGV[2]))";

// Returns serial and record alternately in one flat list. Records expire on their own while the
// index keeps their serials for a while, so a serial without a record is skipped.
constexpr const char* List_Script = R"(
local out = {}
for _, s in ipairs(redis.call('ZRANGE', KEYS[1], 0, -1)) do
  local v = redis.call('GET', ARGV[1] .. s)
  if v then out[#out + 1] = s; out[#out + 1] = v end
end
return out)";

// The records are found through the index, so the index must be deleted last.
constexpr const char* Clear_Script = R"(
for _, s in ipairs(redis.call('ZRANGE', KEYS[1], 0, -1)) do redis.call('DEL', ARGV[1] .. s) end
return redis.call('DEL', KEYS[1]))";

// Uses the steady clock, so that setting the system's time neither shortens nor prolongs the wait
// for a lost store.
std::int64_t Steady_Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Splits the seconds for hiredis: 0.5 becomes 0 seconds and 500000 microseconds.
timeval Timeout() {
  long us = static_cast<long>(Redis_Store::Timeout_Seconds * 1e6);
  return timeval{us / 1000000, static_cast<suseconds_t>(us % 1000000)};
}

// Copies by length, so zero bytes inside a value survive. A null pointer or a nil reply gives an
// empty string, which lets Take_Turn compare a lock that has just vanished.
std::string Text_Of(const redisReply* r) {
  return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)
             ? std::string(r->str, r->len)
             : std::string();
}

// Reads what Save wrote, the fetch time, a newline and the body: "1700000000\nabc" gives
// 1700000000 and "abc". The first newline splits, so the body may hold more of them. A missing key
// or a malformed stamp counts as no answer.
std::optional<Shared_Store::Answer> Decode_Answer(const redisReply* r) {
  if (!r || r->type != REDIS_REPLY_STRING) return std::nullopt;
  std::string_view v(r->str, r->len);
  std::size_t nl = v.find('\n');
  // 20 characters are enough for a signed 64-bit number with its sign.
  if (nl == std::string_view::npos || nl == 0 || nl > 20) return std::nullopt;
  Shared_Store::Answer a;
  // strtoll needs a terminated string, which a view into the reply is not.
  std::string stamp(v.substr(0, nl));
  char* end = nullptr;
  a.fetched = std::strtoll(stamp.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  a.body = std::string(v.substr(nl + 1));
  return a;
}

}  // namespace

void Redis_Store::Reply_Free::operator()(redisReply* r) const {
  freeReplyObject(r);
}

Redis_Store::Redis_Store(Store_Url url, long registration_limit)
    : url_(std::move(url)), registration_limit_(registration_limit) {
  // The process number alone could repeat on another machine, so random digits follow it.
  // Take_Turn adds a counter, giving tokens such as 1234-0a1b2c3d4e5f6071-1.
  std::random_device random;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d-%08x%08x-", static_cast<int>(getpid()), random(), random());
  token_prefix_ = buf;
  // Started last, because the thread uses the members set above.
  renewer_ = std::thread([this] { Renew_Turns(); });
}

Redis_Store::~Redis_Store() {
  {
    // Setting the flag under the mutex keeps the renewer from missing the wake-up between testing
    // the flag and going to sleep.
    std::lock_guard<std::mutex> lock(turns_mutex_);
    stopping_ = true;
  }
  turns_wake_.notify_all();
  // The renewer may be inside Command with a connection, so it is joined before the idle ones are
  // freed.
  renewer_.join();
  for (redisContext* c : idle_) redisFree(c);
}

void Redis_Store::Renew_Turns() {
  // A third of the 2-second lease, about 0.67 seconds, leaves room for a missed renewal before the
  // turn lapses.
  const auto every = std::chrono::duration<double>(Turn_Lease_Seconds / 3);
  const std::string lease_ms = std::to_string(static_cast<long>(Turn_Lease_Seconds * 1000));
  std::unique_lock<std::mutex> lock(turns_mutex_);
  while (!turns_wake_.wait_for(lock, every, [this] { return stopping_; })) {
    // Works on a copy so that Take_Turn and End_Turn need not wait for the network. A turn ended
    // meanwhile does no harm: its token no longer matches in Renew_Script.
    std::map<std::string, std::string> held = held_;
    lock.unlock();
    for (const auto& [key, token] : held)
      Command({"EVAL", Renew_Script, "1", key, token, lease_ms});
    lock.lock();
  }
}

// Gives a connection that the caller owns, already in the configured database, or null with the
// reason in error.
redisContext* Redis_Store::Connect(std::string& error) const {
  redisContext* c = url_.kind == Store_Url::Kind::Unix
                        ? redisConnectUnixWithTimeout(url_.path.c_str(), Timeout())
                        : redisConnectWithTimeout(url_.host.c_str(), url_.port, Timeout());
  // hiredis reports failure either as null or as a context with err set; the latter still has to
  // be freed.
  if (!c || c->err) {
    error = c ? c->errstr : "no connection handle";
    if (c) redisFree(c);
    return nullptr;
  }
  redisSetTimeout(c, Timeout());
  if (url_.kind == Store_Url::Kind::Redis) redisEnableKeepAlive(c);
  // A new connection starts in database 0, so another one is selected once here and stays selected
  // while the connection is reused.
  if (url_.db != 0) {
    std::string db = std::to_string(url_.db);
    auto* r = static_cast<redisReply*>(redisCommand(c, "SELECT %s", db.c_str()));
    bool ok = r && r->type == REDIS_REPLY_STATUS;
    error = !r ? std::string(c->errstr) : ok ? std::string() : Text_Of(r);
    if (r) freeReplyObject(r);
    if (!ok) {
      redisFree(c);
      return nullptr;
    }
  }
  return c;
}

// Moves the connection out of the pool, so that no two threads share a context, which hiredis does
// not allow. Null means the caller has to connect.
redisContext* Redis_Store::Acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.empty()) return nullptr;
  redisContext* c = idle_.back();
  idle_.pop_back();
  return c;
}

void Redis_Store::Release(redisContext* c) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() < Idle_Connections) {
      idle_.push_back(c);
      return;
    }
  }
  redisFree(c);
}

void Redis_Store::Lost(const std::string& why) {
  // Set before lost_ becomes true, so that a thread that sees the store lost also finds the new
  // waiting time.
  retry_at_ms_ = Steady_Ms() + static_cast<std::int64_t>(Retry_Seconds * 1000);
  std::vector<redisContext*> stale;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The idle connections lead to the same failed store, so they are dropped together; they are
    // closed after the mutex is released.
    stale.swap(idle_);
  }
  for (redisContext* c : stale) redisFree(c);
  // The exchange lets one thread per outage write the message, however many fail together.
  if (!lost_.exchange(true))
    std::fprintf(stderr,
                 "cirrodyne-server: store %s does not answer (%s); serving alone until it does\n",
                 Name().c_str(), why.c_str());
}

Redis_Store::Reply Redis_Store::Command(const std::vector<std::string>& args) {
  if (lost_) {
    // One request at a time finds out whether the store is back; the others do not wait for it.
    std::int64_t at = retry_at_ms_, now = Steady_Ms();
    // With at 5000 and now 5200, the first thread moves the time to 6200 and asks; another that
    // also read 5000 fails the exchange and returns at once.
    if (now < at || !retry_at_ms_.compare_exchange_strong(
                        at, now + static_cast<std::int64_t>(Retry_Seconds * 1000)))
      return nullptr;
  }
  // Pointers and lengths refer to args without copying, so values may hold spaces, newlines or
  // zero bytes.
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const std::string& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  // A kept connection may have been closed by a restarted store: a fresh one is tried once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second attempt skips the pool, whose other connections may be just as stale.
    redisContext* c = attempt == 0 ? Acquire() : nullptr;
    bool kept = c != nullptr;
    std::string error;
    if (!c) c = Connect(error);
    if (!c) {
      Lost(error);
      return nullptr;
    }
    void* raw = redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
    // After a null reply the context cannot be used again, so it is freed and not released.
    if (!raw) {
      error = c->errstr;
      redisFree(c);
      if (kept) continue;
      Lost(error);
      return nullptr;
    }
    Reply r(static_cast<redisReply*>(raw));
    // The reply has its own memory, so the connection can go back before the reply is read; an
    // error reply leaves it usable too.
    Release(c);
    if (lost_.exchange(false))
      std::fprintf(stderr, "cirrodyne-server: store %s answers again; sharing with the fleet\n",
                   Name().c_str());
    if (r->type == REDIS_REPLY_ERROR) {
      // The store works but refuses (out of memory, a wrong setting): said, and served alone.
      std::fprintf(stderr, "cirrodyne-server: store %s refused %s: %s\n", Name().c_str(),
                   args[0].c_str(), Text_Of(r.get()).c_str());
      return nullptr;
    }
    return r;
  }
  return nullptr;
}

bool Redis_Store::Answers() {
  Reply r = Command({"PING"});
  return r && Text_Of(r.get()) == "PONG";
}

std::optional<Shared_Store::Answer> Redis_Store::Load(const std::string& shared_key) {
  Reply r = Command({"GET", Answer_Prefix + shared_key});
  return Decode_Answer(r.get());
}

void Redis_Store::Save(const std::string& shared_key, const Answer& a, std::int64_t keep_seconds) {
  // Value and expiry are set in one command, so no answer stays without an end. Redis refuses an
  // expiry of 0, hence at least 1 second.
  Command({"SET", Answer_Prefix + shared_key, std::to_string(a.fetched) + "\n" + a.body, "EX",
           std::to_string(std::max<std::int64_t>(1, keep_seconds))});
}

// Tries for the lock, and while another instance holds it, looks for a failed mark or a landed
// answer on each round. If the lock vanishes, the next round may make this instance the leader. A
// default Turn is returned when the store fails or the deadline passes.
Shared_Store::Turn Redis_Store::Take_Turn(const std::string& shared_key, double longest_call,
                                          const Landed_Check& landed) {
  const std::string lock = Lock_Prefix + shared_key;
  const std::string token = token_prefix_ + std::to_string(++turns_);
  const std::string lease_ms = std::to_string(static_cast<long>(Turn_Lease_Seconds * 1000));
  // The turn's holder ends it, or its lease does when the holder was killed; a holder whose call
  // takes longer than any call can is not waited for either.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(longest_call + Turn_Lease_Seconds);
  Turn turn;
  for (;;) {
    // NX and PX in one command take the lock only when it is free and give it its lease at once,
    // so a holder killed right afterwards cannot block the others. A status reply means taken, nil
    // means held.
    Reply taken = Command({"SET", lock, token, "NX", "PX", lease_ms});
    if (!taken) return Turn{};
    if (taken->type == REDIS_REPLY_STATUS) {
      turn.kind = Turn::Kind::Leader;
      turn.token = token;
      {
        std::lock_guard<std::mutex> held(turns_mutex_);
        held_[lock] = token;
      }
      // The previous holder may have landed its answer just before this turn began.
      if (auto a = Load(shared_key); a && landed(*a)) {
        // Frees the lock without a failed mark, so that the next caller need not wait out the
        // lease.
        End_Turn(shared_key, turn, false);
        return Turn{Turn::Kind::Landed, std::move(a), {}};
      }
      return turn;
    }
    Reply holder = Command({"GET", lock});
    if (!holder) return Turn{};
    if (Text_Of(holder.get()) == Failed_Mark) return Turn{Turn::Kind::Failed, {}, {}};
    if (auto a = Load(shared_key); a && landed(*a)) return Turn{Turn::Kind::Landed, a, {}};
    // Load returns nothing both for a missing answer and for a failed store; lost_ tells them
    // apart and ends the wait.
    if (lost_ || std::chrono::steady_clock::now() > deadline) return Turn{};
    std::this_thread::sleep_for(Poll);
  }
}

void Redis_Store::End_Turn(const std::string& shared_key, const Turn& turn, bool failed) {
  // Other kinds hold no lock, so callers may pass whatever turn they were given.
  if (turn.kind != Turn::Kind::Leader) return;
  {
    std::lock_guard<std::mutex> held(turns_mutex_);
    held_.erase(Lock_Prefix + shared_key);
  }
  // An empty mark deletes the key; "failed" replaces the token for 2000 ms.
  Command({"EVAL", End_Script, "1", Lock_Prefix + shared_key, turn.token, failed ? Failed_Mark : "",
           std::to_string(Failed_Ms)});
}

std::optional<bool> Redis_Store::Take_Budget(std::int64_t now, long limit) {
  // Days are counted in UTC from the epoch. For now = 1700000000, day is 19675, which ends at
  // 1700006400, so ttl is 6400 + 3600 = 10000 seconds.
  std::int64_t day = now / 86400;
  // The count outlives its day by an hour, so that instances whose clocks differ a little
  // still share it.
  std::int64_t ttl = (day + 1) * 86400 - now + 3600;
  Reply r = Command({"EVAL", Budget_Script, "1", Budget_Prefix + std::to_string(day),
                     std::to_string(limit), std::to_string(ttl)});
  if (!r || r->type != REDIS_REPLY_INTEGER) return std::nullopt;
  // The script gives -1 once the limit is reached and otherwise the new count, at least 1. No
  // value at all means that the store could not decide.
  return r->integer > 0;
}

std::optional<long> Redis_Store::Budget_Used(std::int64_t now) {
  Reply r = Command({"GET", Budget_Prefix + std::to_string(now / 86400)});
  if (!r) return std::nullopt;
  // A missing key means that nothing was counted today, unlike a null reply, which leaves the
  // count unknown.
  if (r->type == REDIS_REPLY_NIL) return 0L;
  return std::strtol(Text_Of(r.get()).c_str(), nullptr, 10);
}

bool Redis_Store::Register(const std::string& serial, const std::string& record) {
  if (record.size() > Record_Limit) return false;
  // Registering a serial again renews its expiry and moves it to the newest place. With a limit of
  // 3 and a fourth serial, over is 1 and the oldest serial leaves with its record.
  Reply r = Command({"EVAL", Register_Script, "1", Registration_Index, serial, record,
                     std::to_string(Registration_Days * 86400), Registration_Prefix,
                     std::to_string(registration_limit_)});
  return r != nullptr;
}

bool Redis_Store::Unregister(const std::string& serial) {
  // The record goes first: a listing between the two commands skips the serial that is left in the
  // index. The result says that both commands were answered, not that the serial existed.
  Reply r = Command({"DEL", Registration_Prefix + serial});
  Reply index = Command({"ZREM", Registration_Index, serial});
  return r && index;
}

std::optional<std::vector<std::string>> Redis_Store::Registrations() {
  Reply r = Command({"EVAL", List_Script, "1", Registration_Index, Registration_Prefix});
  if (!r || r->type != REDIS_REPLY_ARRAY) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> found;
  for (std::size_t i = 0; i + 1 < r->elements; i += 2)
    found.emplace_back(Text_Of(r->element[i]), Text_Of(r->element[i + 1]));
  // The index returns serials by registration time; sorting the pairs orders the records by
  // serial.
  std::sort(found.begin(), found.end());
  std::vector<std::string> records;
  for (auto& [serial, record] : found) records.push_back(std::move(record));
  return records;
}

bool Redis_Store::Clear_Registrations() {
  return Command({"EVAL", Clear_Script, "1", Registration_Index, Registration_Prefix}) != nullptr;
}
