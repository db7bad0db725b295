// City_Table: loading the generated city files, folding names and answering searches.
#include "City_Table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

namespace {

// The whole text must be a number: "12.5x" stops at the x and fails, and so does an empty field.
// The result does not depend on the locale.
bool Parse_Double(const std::string& text, double& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Empty text does not count as digits, so Load refuses a city without a code.
bool All_Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Starts_With(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// True when some word after the first of the name starts with the prefix ("york" in "new york").
bool Word_Prefix(std::string_view name, std::string_view prefix) {
  // Starts at 1 because each step looks at the character before it; a match at the very start of
  // the name is Search's better rank 1.
  for (std::size_t i = 1; i < name.size(); ++i) {
    char before = name[i - 1];
    if ((before == ' ' || before == '-' || before == '\'') && Starts_With(name.substr(i), prefix))
      return true;
  }
  return false;
}

constexpr double Pi = 3.14159265358979323846;

// The result is the haversine term, from 0 for the same point to 1 for opposite points, not a
// distance in any unit. Two points 90 degrees apart on the equator give 0.5. Use it only to
// compare distances.
double Distance_Squared(double lat1, double lon1, double lat2, double lon2) {
  // Great-circle distance through the haversine formula (its monotonic part is enough here).
  double p1 = lat1 * Pi / 180, p2 = lat2 * Pi / 180;
  // The longitude difference needs no wrapping at the date line: from 179 to -179 it is -358
  // degrees, and the squared sine of half of that equals the one for 2 degrees.
  double dp = p2 - p1, dl = (lon2 - lon1) * Pi / 180;
  double a = std::sin(dp / 2) * std::sin(dp / 2) +
             std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  return a;
}

}  // namespace

std::string City_Table::Fold(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Plain ASCII needs only lower-casing, which spares most such calls the costlier
  // transliteration.
  if (ascii) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  // Transliterators are not safe to share between threads; each thread keeps its own.
  thread_local std::unique_ptr<icu::Transliterator> folding = [] {
    // Runs once per thread, at its first non-ASCII text. A failed creation leaves a null pointer
    // for the rest of the thread's life, and the simpler folding below is then used each time.
    UErrorCode status = U_ZERO_ERROR;
    // The order matters: other scripts become Latin first, which can bring in accented letters,
    // and the second step then reduces those to ASCII.
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (folding) {
    folding->transliterate(u);
  } else {
    // This evens out case only: "É" becomes "é", not "e".
    u.foldCase();
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::vector<std::string> City_Table::Split_Tabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

namespace {

// The fields of a line of cities.tsv; the folded keys only when asked for (they need ICU).
bool Parse_City(const std::string& line, bool keys, City& c) {
  std::vector<std::string> f = City_Table::Split_Tabs(line);
  if (f.size() < 8 || !All_Digits(f[0]) || f[0].size() > 19 || !Parse_Double(f[4], c.latitude) ||
      !Parse_Double(f[5], c.longitude))
    return false;
  c.code = f[0];
  c.name = f[1];
  c.region = f[2];
  c.country = f[3];
  c.population = std::strtol(f[6].c_str(), nullptr, 10);
  c.zone = f[7];
  if (keys) {
    c.key = City_Table::Fold(c.name);
    if (f.size() > 8 && !f[8].empty()) {
      std::string alt = City_Table::Fold(f[8]);
      if (alt != c.key) c.alt_key = alt;
    }
  }
  return true;
}

std::uint64_t Code_Value(std::string_view code) {
  std::uint64_t value = 0;
  for (char c : code) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// What the check at start needs of a line of cities.tsv: at least eight fields, the code digits
// (19 at most) and both coordinates numbers, as Parse_City reads them; the other fields are read
// when the city is. Fields are found in place: the check is the server's whole start.
bool Check_Line(std::string_view line, std::string_view& code) {
  const char* field[8];
  std::size_t length[8];
  const char* at = line.data();
  const char* end = line.data() + line.size();
  for (int i = 0; i < 8; ++i) {
    if (!at) return false;  // fewer than eight fields
    const char* tab =
        static_cast<const char*>(std::memchr(at, '\t', static_cast<std::size_t>(end - at)));
    field[i] = at;
    length[i] = static_cast<std::size_t>((tab ? tab : end) - at);
    at = tab ? tab + 1 : nullptr;
  }
  auto number = [&](int i) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(field[i], field[i] + length[i], value);
    return ec == std::errc() && ptr == field[i] + length[i];
  };
  code = std::string_view(field[0], length[0]);
  return All_Digits(code) && code.size() <= 19 && number(4) && number(5);
}

// Hands each line of a file to `line` (its text, where it starts, its number), read in large
// blocks into one buffer: no allocation a line, and no copy of the whole file. Stops when `line`
// returns false; false when the file cannot be read.
template <typename Line_Seen>
bool For_Each_Line(const std::string& path, Line_Seen line) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t size = 256 << 10;
  std::unique_ptr<char[]> buffer(new char[size]);
  std::size_t held = 0;      // bytes in the buffer not yet given out (a line's beginning)
  std::uint64_t offset = 0;  // where the buffer's first byte is in the file
  int number = 0;
  bool ok = true, more = true;
  while (more) {
    if (held == size) {  // a line longer than the buffer
      std::unique_ptr<char[]> larger(new char[size * 2]);
      std::memcpy(larger.get(), buffer.get(), held);
      buffer = std::move(larger);
      size *= 2;
    }
    ssize_t n = read(fd, buffer.get() + held, size - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    held += static_cast<std::size_t>(n);
    more = n > 0;
    const char* at = buffer.get();
    const char* end = buffer.get() + held;
    while (at < end) {
      const char* nl =
          static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (!nl && more) break;  // the rest of this line comes with the next block
      const char* stop = nl ? nl : end;
      if (!line(std::string_view(at, static_cast<std::size_t>(stop - at)), offset, ++number)) {
        close(fd);
        return true;
      }
      std::size_t used = static_cast<std::size_t>(stop - at) + (nl ? 1 : 0);
      offset += used;
      at += used;
    }
    held = static_cast<std::size_t>(end - at);
    std::memmove(buffer.get(), at, held);
  }
  close(fd);
  return ok;
}

}  // namespace

// A radix sort, a byte of the code at a time and then by its number of digits: each pass keeps
// the order of the one before, so a code given twice keeps its lines in the file's order, which
// the index was made in. Tens of thousands of lines sort in a fraction of a comparison sort's
// time, which was most of the server's start.
void City_Table::Sort_Index(std::vector<Line>& index) {
  std::uint64_t largest = 0;
  for (const Line& l : index) largest = std::max(largest, l.code);
  std::vector<Line> other(index.size());
  auto pass = [&](auto bucket_of) {
    std::size_t count[256] = {};
    for (const Line& l : index) ++count[bucket_of(l)];
    for (std::size_t b = 0, at = 0; b < 256; ++b) at += std::exchange(count[b], at);
    for (const Line& l : index) other[count[bucket_of(l)]++] = l;
    index.swap(other);
  };
  for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += 8)
    pass([shift](const Line& l) { return static_cast<std::size_t>((l.code >> shift) & 0xFF); });
  pass([](const Line& l) { return static_cast<std::size_t>(l.digits); });
}

bool City_Table::Load(const std::string& data_dir, std::string& error) {
  data_dir_ = data_dir;
  index_.clear();
  state_ = std::make_unique<Lazy>();
  bool refused = false;
  bool read = For_Each_Line(
      data_dir + "/cities.tsv", [&](std::string_view line, std::uint64_t here, int line_no) {
        if (line.empty() || line[0] == '#') return true;
        std::string_view code;
        if (!Check_Line(line, code) || here > UINT32_MAX) {
          error = "cities.tsv line " + std::to_string(line_no) + " is malformed";
          refused = true;
          return false;
        }
        index_.push_back({Code_Value(code), static_cast<std::uint32_t>(here),
                          static_cast<std::uint8_t>(code.size())});
        return true;
      });
  if (!read) {
    error = "cannot open " + data_dir + "/cities.tsv";
    index_.clear();
    return false;
  }
  if (index_.empty() && !refused) {
    error = "cities.tsv holds no city";
    return false;
  }
  Sort_Index(index_);
  // The first fault of the file is named: a code given twice where it comes again first, or the
  // malformed line after it.
  const Line* again = nullptr;
  for (std::size_t i = 1; i < index_.size(); ++i)
    if (!(index_[i - 1] < index_[i]) && (!again || index_[i].offset < again->offset))
      again = &index_[i];
  if (again) {
    std::string code = std::to_string(again->code);
    error =
        "cities.tsv holds code " + std::string(again->digits - code.size(), '0') + code + " twice";
    refused = true;
  }
  if (refused) index_.clear();
  return !refused;
}

const City_Table::Lazy& City_Table::Whole() const {
  Lazy& lazy = *state_;
  std::call_once(lazy.once, [&] {
    // The file was checked by Load; a line that no longer reads is left out.
    std::ifstream in(data_dir_ + "/cities.tsv");
    std::string line;
    lazy.cities.reserve(index_.size());
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      City c;
      if (!Parse_City(line, true, c) || !lazy.by_code.emplace(c.code, lazy.cities.size()).second)
        continue;
      lazy.cities.push_back(std::move(c));
    }
    std::ifstream zin(data_dir_ + "/zips.tsv");
    while (zin && std::getline(zin, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> f = City_Table::Split_Tabs(line);
      if (f.size() < 2) continue;
      auto it = lazy.by_code.find(f[1]);
      if (it != lazy.by_code.end() && All_Digits(f[0])) lazy.zips.emplace_back(f[0], it->second);
    }
    std::sort(lazy.zips.begin(), lazy.zips.end());
    lazy.loaded.store(true, std::memory_order_release);
  });
  return lazy;
}

const std::vector<City>& City_Table::Cities() const {
  static const std::vector<City> none;
  return state_ ? Whole().cities : none;
}

const City* City_Table::By_Code(std::string_view code) const {
  if (!state_ || !All_Digits(code) || code.size() > 19) return nullptr;
  Lazy& lazy = *state_;
  if (lazy.loaded.load(std::memory_order_acquire)) {
    auto it = lazy.by_code.find(std::string(code));
    return it == lazy.by_code.end() ? nullptr : &lazy.cities[it->second];
  }
  Line wanted{Code_Value(code), 0, static_cast<std::uint8_t>(code.size())};
  auto line = std::lower_bound(index_.begin(), index_.end(), wanted);
  if (line == index_.end() || wanted < *line) return nullptr;
  std::lock_guard<std::mutex> hold(lazy.alone_mutex);
  if (auto it = lazy.alone.find(code); it != lazy.alone.end()) return it->second.get();
  std::ifstream in(data_dir_ + "/cities.tsv");
  in.seekg(line->offset);
  std::string text;
  auto city = std::make_unique<City>();
  if (!std::getline(in, text) || !Parse_City(text, false, *city)) return nullptr;
  return lazy.alone.emplace(std::string(code), std::move(city)).first->second.get();
}

std::vector<const City*> City_Table::Search(std::string_view text, std::size_t limit) const {
  if (!state_) return {};
  const Lazy& lazy = Whole();
  const std::vector<City>& cities = lazy.cities;
  const auto& zips = lazy.zips;
  std::string query = Fold(text);
  while (!query.empty() && query.back() == ' ') query.pop_back();
  while (!query.empty() && query.front() == ' ') query.erase(0, 1);
  std::vector<const City*> out;
  if (query.empty() || limit == 0) return out;

  if (All_Digits(query)) {
    // Zip codes: the whole code, or every city whose zips start with a 3- or 4-digit prefix.
    if (query.size() < 3) return out;
    auto it = std::lower_bound(zips.begin(), zips.end(), std::make_pair(query, std::size_t{0}));
    std::vector<std::size_t> seen;
    for (; it != zips.end() && Starts_With(it->first, query) && out.size() < limit; ++it) {
      if (std::find(seen.begin(), seen.end(), it->second) != seen.end()) continue;
      seen.push_back(it->second);
      out.push_back(&cities[it->second]);
    }
    return out;
  }

  // Ranks: 0 exact name, 1 name prefix, 2 prefix of a later word; within a rank larger cities
  // first, then shorter names (the closer match).
  std::vector<const City*> ranked[3];
  for (const City& c : cities) {
    auto rank_of = [&](const std::string& key) {
      if (key.empty()) return 3;
      if (key == query) return 0;
      if (Starts_With(key, query)) return 1;
      if (Word_Prefix(key, query)) return 2;
      return 3;
    };
    int r = std::min(rank_of(c.key), rank_of(c.alt_key));
    if (r < 3) ranked[r].push_back(&c);
  }
  for (auto& group : ranked) {
    std::stable_sort(group.begin(), group.end(), [](const City* a, const City* b) {
      if (a->population != b->population) return a->population > b->population;
      return a->name.size() < b->name.size();
    });
    for (const City* c : group) {
      if (out.size() >= limit) return out;
      out.push_back(c);
    }
  }
  return out;
}

const City* City_Table::Nearest(double latitude, double longitude) const {
  const City* best = nullptr;
  double best_d = 0;
  for (const City& c : Cities()) {
    if (c.population <= 0) continue;
    double d = Distance_Squared(latitude, longitude, c.latitude, c.longitude);
    if (!best || d < best_d) {
      best = &c;
      best_d = d;
    }
  }
  return best;
}
