// City_Table: loading the generated city files, folding names and answering searches.
#include "City_Table.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>

namespace {

bool Parse_Double(const std::string& text, double& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

bool All_Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Starts_With(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// True when some word after the first of the name starts with the prefix ("york" in "new york").
bool Word_Prefix(std::string_view name, std::string_view prefix) {
  for (std::size_t i = 1; i < name.size(); ++i) {
    char before = name[i - 1];
    if ((before == ' ' || before == '-' || before == '\'') && Starts_With(name.substr(i), prefix))
      return true;
  }
  return false;
}

constexpr double Pi = 3.14159265358979323846;

double Distance_Squared(double lat1, double lon1, double lat2, double lon2) {
  // Great-circle distance through the haversine formula (its monotonic part is enough here).
  double p1 = lat1 * Pi / 180, p2 = lat2 * Pi / 180;
  double dp = p2 - p1, dl = (lon2 - lon1) * Pi / 180;
  double a = std::sin(dp / 2) * std::sin(dp / 2) +
             std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  return a;
}

}  // namespace

std::string City_Table::Fold(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  // Transliterators are not safe to share between threads; each thread keeps its own.
  thread_local std::unique_ptr<icu::Transliterator> folding = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (folding) {
    folding->transliterate(u);
  } else {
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

bool City_Table::Load(const std::string& data_dir, std::string& error) {
  cities_.clear();
  by_code_.clear();
  zips_.clear();
  std::ifstream in(data_dir + "/cities.tsv");
  if (!in) {
    error = "cannot open " + data_dir + "/cities.tsv";
    return false;
  }
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = City_Table::Split_Tabs(line);
    City c;
    if (f.size() < 8 || !All_Digits(f[0]) || !Parse_Double(f[4], c.latitude) ||
        !Parse_Double(f[5], c.longitude)) {
      error = "cities.tsv line " + std::to_string(line_no) + " is malformed";
      return false;
    }
    c.code = f[0];
    c.name = f[1];
    c.region = f[2];
    c.country = f[3];
    c.population = std::strtol(f[6].c_str(), nullptr, 10);
    c.zone = f[7];
    c.key = Fold(c.name);
    if (f.size() > 8 && !f[8].empty()) {
      std::string alt = Fold(f[8]);
      if (alt != c.key) c.alt_key = alt;
    }
    if (!by_code_.emplace(c.code, cities_.size()).second) {
      error = "cities.tsv holds code " + c.code + " twice";
      return false;
    }
    cities_.push_back(std::move(c));
  }
  if (cities_.empty()) {
    error = "cities.tsv holds no city";
    return false;
  }
  std::ifstream zin(data_dir + "/zips.tsv");
  while (zin && std::getline(zin, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = City_Table::Split_Tabs(line);
    if (f.size() < 2) continue;
    auto it = by_code_.find(f[1]);
    if (it != by_code_.end() && All_Digits(f[0])) zips_.emplace_back(f[0], it->second);
  }
  std::sort(zips_.begin(), zips_.end());
  return true;
}

const City* City_Table::By_Code(std::string_view code) const {
  auto it = by_code_.find(std::string(code));
  return it == by_code_.end() ? nullptr : &cities_[it->second];
}

std::vector<const City*> City_Table::Search(std::string_view text, std::size_t limit) const {
  std::string query = Fold(text);
  while (!query.empty() && query.back() == ' ') query.pop_back();
  while (!query.empty() && query.front() == ' ') query.erase(0, 1);
  std::vector<const City*> out;
  if (query.empty() || limit == 0) return out;

  if (All_Digits(query)) {
    // Zip codes: the whole code, or every city whose zips start with a 3- or 4-digit prefix.
    if (query.size() < 3) return out;
    auto it = std::lower_bound(zips_.begin(), zips_.end(), std::make_pair(query, std::size_t{0}));
    std::vector<std::size_t> seen;
    for (; it != zips_.end() && Starts_With(it->first, query) && out.size() < limit; ++it) {
      if (std::find(seen.begin(), seen.end(), it->second) != seen.end()) continue;
      seen.push_back(it->second);
      out.push_back(&cities_[it->second]);
    }
    return out;
  }

  // Ranks: 0 exact name, 1 name prefix, 2 prefix of a later word; within a rank larger cities
  // first, then shorter names (the closer match).
  std::vector<const City*> ranked[3];
  for (const City& c : cities_) {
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
  for (const City& c : cities_) {
    if (c.population <= 0) continue;
    double d = Distance_Squared(latitude, longitude, c.latitude, c.longitude);
    if (!best || d < best_d) {
      best = &c;
      best_d = d;
    }
  }
  return best;
}
