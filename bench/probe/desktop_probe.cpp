// desktop-probe: starts one desktop program on the X display of $DISPLAY and measures it as a
// person would notice: how long until its first window is mapped, how long until the milestones
// it reports (Cirrodyne's start-up trace: its first frame, its first frame with stored weather),
// its peak memory and threads (with those of the programs it starts, such as its own server),
// and, once it has settled, what it costs while nobody touches it.
// Prints one line of name=value pairs; bench/desktop runs it for each program and round.
//
//   desktop-probe [--settle S] [--idle S] [--timeout S] [--weather] [--log FILE] -- PROGRAM ARGS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Options {
  double settle = 5;
  double idle = 30;
  double timeout = 60;
  bool weather = false;
  std::string log = "/dev/null";
  std::vector<char*> command;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: desktop-probe [--settle S] [--idle S] [--timeout S] [--weather] "
               "[--log FILE] -- PROGRAM ARGS...\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--weather") {
      o.weather = true;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const char* v = argv[++i];
    char* end = nullptr;
    double n = std::strtod(v, &end);
    bool number = end != v && *end == '\0' && n >= 0 && n <= 3600;
    if (a == "--settle" && number)
      o.settle = n;
    else if (a == "--idle" && number && n > 0)
      o.idle = n;
    else if (a == "--timeout" && number && n > 0)
      o.timeout = n;
    else if (a == "--log")
      o.log = v;
    else
      Usage();
  }
  for (; i < argc; ++i) o.command.push_back(argv[i]);
  if (o.command.empty()) Usage();
  o.command.push_back(nullptr);
  return o;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

long Status_Field(const std::string& status, const char* name) {
  std::size_t at = status.find(name);
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + std::strlen(name), nullptr, 10);
}

// User and system CPU seconds of the whole process, its ended threads included.
double Cpu_Seconds(pid_t pid) {
  std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  // After the command's name: state is field 3, utime field 14, stime field 15.
  for (int n = 3; n <= 15 && fields >> f; ++n) {
    if (n == 14) utime = std::strtoull(f.c_str(), nullptr, 10);
    if (n == 15) stime = std::strtoull(f.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Wake-ups are counted as context switches: each is a thread going to sleep (or being put
// aside), and for a program that waits on its own, one wake-up follows each. The kernel's
// counter follows every thread the program ever starts, ended ones included; where it may not
// be used (perf_event_paranoid), the threads' own counts in /proc are summed, which misses
// threads that end in between.
class Switch_Counter {
 public:
  // Opened on the child before it runs (it waits on `go`), so that every thread inherits it.
  explicit Switch_Counter(pid_t child) {
    perf_event_attr a{};
    a.type = PERF_TYPE_SOFTWARE;
    a.size = sizeof a;
    a.config = PERF_COUNT_SW_CONTEXT_SWITCHES;
    a.inherit = 1;
    a.exclude_kernel = 0;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &a, child, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }
  ~Switch_Counter() {
    if (fd_ >= 0) close(fd_);
  }
  Switch_Counter(const Switch_Counter&) = delete;
  Switch_Counter& operator=(const Switch_Counter&) = delete;

  const char* Source() const { return fd_ >= 0 ? "perf" : "proc"; }
  // Switches so far: with the proc source, per thread, so that a difference skips ended ones.
  void Read_Into(pid_t pid, std::vector<std::pair<std::string, long long>>& out) const {
    out.clear();
    if (fd_ >= 0) {
      long long n = 0;
      if (read(fd_, &n, sizeof n) == sizeof n) out.emplace_back("all", n);
      return;
    }
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string status = Read(dir + "/" + e->d_name + "/status");
      long v = Status_Field(status, "voluntary_ctxt_switches:");
      long n = Status_Field(status, "nonvoluntary_ctxt_switches:");
      out.emplace_back(e->d_name, std::max(0L, v) + std::max(0L, n));
    }
    closedir(d);
  }

 private:
  int fd_ = -1;
};

long long Switches_Between(const std::vector<std::pair<std::string, long long>>& before,
                           const std::vector<std::pair<std::string, long long>>& after) {
  long long total = 0;
  for (const auto& [id, n] : after) {
    long long start = 0;
    for (const auto& [id0, n0] : before)
      if (id0 == id) start = n0;
    total += std::max(0LL, n - start);
  }
  return total;
}

// The program, or a program it started, owns the window (by the window's _NET_WM_PID).
bool Owned_By(pid_t child, long pid) {
  for (int depth = 0; pid > 1 && depth < 8; ++depth) {
    if (pid == child) return true;
    std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream f(stat.substr(close + 2));
    std::string state;
    f >> state >> pid;
  }
  return false;
}

long Window_Pid(Display* dpy, Window w) {
  Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", True);
  if (pid_atom == None) return -1;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) == Success &&
      data && items == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// The processes a program started (its own server, say), and theirs: what the kernel lists as
// the children of each of its threads.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found, todo{pid};
  while (!todo.empty() && found.size() < 64) {
    pid_t p = todo.back();
    todo.pop_back();
    std::string dir = "/proc/" + std::to_string(p) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::istringstream kids(Read(dir + "/" + e->d_name + "/children"));
      for (long k; kids >> k;) {
        found.push_back(static_cast<pid_t>(k));
        todo.push_back(static_cast<pid_t>(k));
      }
    }
    closedir(d);
  }
  return found;
}

// Peak memory and threads of the program and of what it started, each process on its own (its
// VmHWM) and the threads of all of them at one moment.
struct Sample {
  long peak_threads = 0;                       // of the program and its descendants together
  long program_threads = 0;                    // of the program alone
  long descendant_threads = 0;                 // of its descendants together
  std::vector<std::pair<pid_t, long>> hwm_kb;  // each process's VmHWM, the program's first
  void Take(pid_t pid) {
    std::vector<pid_t> all = Descendants(pid);
    all.insert(all.begin(), pid);
    long threads = 0, others = 0;
    for (pid_t p : all) {
      std::string status = Read("/proc/" + std::to_string(p) + "/status");
      long t = std::max(0L, Status_Field(status, "Threads:"));
      long hwm = Status_Field(status, "VmHWM:");
      threads += t;
      if (p == pid)
        program_threads = std::max(program_threads, t);
      else
        others += t;
      auto at =
          std::find_if(hwm_kb.begin(), hwm_kb.end(), [p](const auto& e) { return e.first == p; });
      if (at == hwm_kb.end())
        hwm_kb.emplace_back(p, hwm);
      else
        at->second = std::max(at->second, hwm);
    }
    peak_threads = std::max(peak_threads, threads);
    descendant_threads = std::max(descendant_threads, others);
  }
  double Program_Mb() const {
    return hwm_kb.empty() ? -1 : static_cast<double>(hwm_kb[0].second) / 1024;
  }
  double Descendants_Mb() const {
    long kb = 0;
    for (std::size_t i = 1; i < hwm_kb.size(); ++i) kb += std::max(0L, hwm_kb[i].second);
    return static_cast<double>(kb) / 1024;
  }
};

bool Alive(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

void Stop(pid_t pid) {
  kill(-pid, SIGTERM);
  double until = Now() + 5;
  while (Now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      kill(-pid, SIGKILL);  // what it started and left behind
      return;
    }
    usleep(20000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "desktop-probe: cannot open the display %s\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(DISPLAY is not set)");
    return 2;
  }
  Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  int trace[2];
  if (pipe2(trace, O_CLOEXEC) != 0) return 2;
  int log = open(o.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) {
    std::fprintf(stderr, "desktop-probe: cannot write %s\n", o.log.c_str());
    return 2;
  }

  // The child waits for the counter to be opened on it before it starts the program.
  int go[2];
  if (pipe2(go, O_CLOEXEC) != 0) return 2;
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    setpgid(0, 0);
    close(go[1]);
    char byte;
    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    int fd = fcntl(trace[1], F_DUPFD, 3);
    setenv("CIRRODYNE_TRACE_FD", std::to_string(fd).c_str(), 1);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    close(ConnectionNumber(dpy));
    execvp(o.command[0], o.command.data());
    std::fprintf(stderr, "desktop-probe: cannot start %s: %s\n", o.command[0], strerror(errno));
    _exit(127);
  }
  setpgid(child, child);
  Switch_Counter switches(child);
  // The program's time starts when it is let go. Opening the counter may take 10-20 ms (the
  // first such counter on the machine turns the kernel's scheduler hooks on), which is the
  // probe's time, not the program's.
  const double started = Now();
  close(go[0]);
  close(go[1]);
  close(trace[1]);
  close(log);

  double first_window = -1, first_frame = -1, weather_frame = -1;
  // The start's other milestones, for reading where its time went.
  const char* const steps[] = {"main", "display", "window", "launched", "pictures"};
  double step_at[std::size(steps)];
  std::fill(std::begin(step_at), std::end(step_at), -1.0);
  Sample sample;
  std::string pending;
  auto done = [&] { return first_window >= 0 && (!o.weather || weather_frame >= 0); };
  auto step = [&](int wait_ms) {
    pollfd p[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {trace[0], POLLIN, 0}};
    poll(p, 2, wait_ms);
    double t = Now();
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type != MapNotify || e.xmap.override_redirect || first_window >= 0) continue;
      long pid = Window_Pid(dpy, e.xmap.window);
      if (pid < 0 || Owned_By(child, pid)) first_window = t - started;
    }
    if (p[1].revents & POLLIN) {
      char buf[512];
      ssize_t n = read(trace[0], buf, sizeof buf);
      if (n > 0) pending.append(buf, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        double at = std::strtod(line.c_str() + space + 1, nullptr) - started;
        std::string name = line.substr(0, space);
        if (name == "frame" && first_frame < 0) first_frame = at;
        if (name == "weather-frame" && weather_frame < 0) weather_frame = at;
        for (std::size_t k = 0; k < std::size(steps); ++k)
          if (name == steps[k] && step_at[k] < 0) step_at[k] = at;
      }
    }
  };

  const double deadline = started + o.timeout;
  double last_sample = 0;
  while (!done() && Now() < deadline && Alive(child)) {
    step(2);
    if (Now() - last_sample > 0.01) {
      sample.Take(child);
      last_sample = Now();
    }
  }
  bool ready = done();
  // The processor time the start took: on a busy machine the wall-clock figures wait for the
  // processor, this one does not.
  double ready_cpu = ready ? Cpu_Seconds(child) : -1;
  // Settling: the program finishes what its start began (its first updates, its first pictures).
  const double settled = Now() + o.settle;
  while (ready && Now() < settled && Alive(child)) {
    step(50);
    sample.Take(child);
  }
  double idle_cpu = -1, idle_wakeups = -1;
  if (ready && Alive(child)) {
    double cpu0 = Cpu_Seconds(child);
    std::vector<std::pair<std::string, long long>> sw0, sw1;
    switches.Read_Into(child, sw0);
    double t0 = Now();
    while (Now() - t0 < o.idle && Alive(child)) {
      step(200);
      sample.Take(child);
    }
    double seconds = Now() - t0;
    double cpu1 = Cpu_Seconds(child);
    switches.Read_Into(child, sw1);
    if (Alive(child) && seconds > 0) {
      idle_cpu = (cpu1 - cpu0) / seconds * 100;
      idle_wakeups = static_cast<double>(Switches_Between(sw0, sw1)) / seconds;
    }
  }
  sample.Take(child);
  bool alive = Alive(child);
  Stop(child);
  XCloseDisplay(dpy);

  auto ms = [](double s) { return s < 0 ? -1.0 : s * 1000; };
  double program_mb = alive ? sample.Program_Mb() : -1.0;
  double descendants_mb = alive ? sample.Descendants_Mb() : -1.0;
  std::printf(
      "ok=%d first_window_ms=%.1f first_frame_ms=%.1f weather_frame_ms=%.1f peak_rss_mb=%.1f "
      "peak_threads=%ld program_rss_mb=%.1f program_threads=%ld children=%zu children_rss_mb=%.1f "
      "children_threads=%ld idle_cpu_percent=%.3f idle_wakeups_per_s=%.2f start_cpu_ms=%.0f "
      "wakeups_from=%s",
      ready && alive ? 1 : 0, ms(first_window), ms(first_frame), ms(weather_frame),
      alive ? program_mb + descendants_mb : -1.0, sample.peak_threads, program_mb,
      sample.program_threads, sample.hwm_kb.empty() ? 0 : sample.hwm_kb.size() - 1, descendants_mb,
      sample.descendant_threads, idle_cpu, idle_wakeups, ms(ready_cpu), switches.Source());
  for (std::size_t k = 0; k < std::size(steps); ++k)
    std::printf(" at_%s_ms=%.1f", steps[k], ms(step_at[k]));
  std::printf("\n");
  return ready && alive ? 0 : 1;
}
