// Tests of what the gateway keeps, at the exact limits: the memory cache, the disk cache and its
// leftover partial files, the registrations and the test controls' request log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Answer_Cache.h"
#include "Disk_Cache.h"
#include "Fault_Control.h"
#include "Live_Store.h"
#include "Registrations.h"
#include "support/Temp_Folder.h"

namespace {

Kept_Entry Body(std::size_t bytes) {
  return {std::string(bytes, 'x'), 1709647200};
}

TEST(GatewayLimits, TheMemoryCacheHoldsExactlyItsLimitAndDropsTheEntryUsedLongestAgo) {
  const std::size_t each = Memory_Cache::Cost("a", Body(1000));
  struct Case {
    std::size_t limit;
    bool first_kept;
  };
  // Three entries cost 3 x each: a limit of exactly that keeps them, one byte less drops one.
  for (Case c : {Case{3 * each, true}, Case{3 * each - 1, false}, Case{3 * each + 1, true}}) {
    SCOPED_TRACE(c.limit);
    Memory_Cache m(c.limit);
    m.Put("a", Body(1000));
    m.Put("b", Body(1000));
    m.Put("c", Body(1000));
    EXPECT_EQ(m.Get("a").has_value(), c.first_kept);
    EXPECT_TRUE(m.Get("c"));
    EXPECT_LE(m.Bytes(), c.limit);
  }
  // Using an entry makes it the newest: the one used longest ago goes.
  Memory_Cache m(3 * each);
  m.Put("a", Body(1000));
  m.Put("b", Body(1000));
  m.Put("c", Body(1000));
  m.Get("a");
  m.Put("d", Body(1000));
  EXPECT_TRUE(m.Get("a"));
  EXPECT_FALSE(m.Get("b"));
  // An entry larger than the whole limit is not kept, and replaces nothing else.
  m.Put("huge", Body(4 * each));
  EXPECT_FALSE(m.Get("huge"));
  EXPECT_TRUE(m.Get("d"));
}

TEST(GatewayLimits, TheDiskCacheHoldsExactlyItsLimitAndDropsTheFileWrittenLongestAgo) {
  const std::size_t block = Gateway_Limits::Disk_Block_Bytes;
  EXPECT_EQ(Disk_Cache::Cost(1), block);
  EXPECT_EQ(Disk_Cache::Cost(block), block);
  EXPECT_EQ(Disk_Cache::Cost(block + 1), 2 * block);
  struct Case {
    std::size_t limit;
    bool first_kept;
  };
  for (Case c : {Case{3 * block, true}, Case{3 * block - 1, false}, Case{3 * block + 1, true}}) {
    SCOPED_TRACE(c.limit);
    std::string dir = test_support::Make_Temp_Folder("cirrodyne-disk");
    {
      Disk_Cache d(dir, c.limit);
      for (const char* key : {"k/a", "k/b", "k/c"}) d.Save(key, Body(100), 3600);
      EXPECT_EQ(d.Load("k/a").has_value(), c.first_kept);
      EXPECT_TRUE(d.Load("k/c"));
      EXPECT_LE(d.Bytes(), c.limit);
    }
    // Opened again, the folder is measured and kept within the limit the same way, by the
    // files' times (set apart here: saves within a tick of the kernel's clock share one).
    auto t = std::filesystem::file_time_type::clock::now();
    int i = 0;
    for (const char* key : {"a", "b", "c"})
      if (std::filesystem::exists(dir + "/k/" + key))
        std::filesystem::last_write_time(dir + "/k/" + key, t + std::chrono::seconds(++i));
    Disk_Cache again(dir, 2 * block);
    EXPECT_FALSE(again.Load("k/a"));
    EXPECT_TRUE(again.Load("k/c"));
    EXPECT_EQ(again.Bytes(), 2 * block);
    std::filesystem::remove_all(dir);
  }
}

TEST(GatewayLimits, PartialFilesOfServersNoLongerRunningAreRemovedWhenTheCacheOpens) {
  std::string dir = test_support::Make_Temp_Folder("cirrodyne-part");
  std::filesystem::create_directories(dir + "/detailed");
  // pid 1 runs; a pid beyond the kernel's largest never does; our own is not writing now.
  const std::string mine = std::to_string(getpid());
  for (const std::string& name : std::vector<std::string>{
           "a.json.part1", "b.json.part4194305", "c.json.part" + mine, "d.json.partial", "e.json"})
    std::ofstream(dir + "/detailed/" + name) << "1709647200\n{}";
  Disk_Cache d(dir, 1 << 20);
  auto exists = [&](const std::string& name) {
    return std::filesystem::exists(dir + "/detailed/" + name);
  };
  EXPECT_TRUE(exists("a.json.part1"));
  EXPECT_FALSE(exists("b.json.part4194305"));
  EXPECT_FALSE(exists("c.json.part" + mine));
  EXPECT_TRUE(exists("d.json.partial"));
  EXPECT_TRUE(d.Load("detailed/e.json"));
  std::filesystem::remove_all(dir);
}

TEST(GatewayLimits, TheAnswersOfTheMinuteStayWithinTheirLimitAndOlderMinutesGoFirst) {
  Answer_Cache cache;
  int made = 0;
  auto make = [&](std::size_t bytes) {
    return [&made, bytes]() -> std::optional<std::string> {
      ++made;
      return std::string(bytes, 'a');
    };
  };
  // A client inventing languages: 40 MB of answers asked for in one minute.
  for (int i = 0; i < 400; ++i) cache.Get("d|s|24384|x" + std::to_string(i), 7, make(100000));
  EXPECT_LE(cache.Bytes(), Gateway_Limits::Answer_Cache_Bytes);
  EXPECT_GT(cache.Bytes(), Gateway_Limits::Answer_Cache_Bytes / 2);
  // Answers of the present minute are served as made; a new minute makes them again.
  made = 0;
  cache.Get("d|s|24384|en", 8, make(3000));
  cache.Get("d|s|24384|en", 8, make(3000));
  EXPECT_EQ(made, 1);
  cache.Get("d|s|24384|en", 9, make(3000));
  EXPECT_EQ(made, 2);
  // Once full, a shard drops the older minutes before the present one's answers.
  for (int i = 0; i < 400; ++i) cache.Get("d|s|74456|y" + std::to_string(i), 9, make(100000));
  EXPECT_LE(cache.Bytes(), Gateway_Limits::Answer_Cache_Bytes);
  cache.Clear();
  EXPECT_EQ(cache.Bytes(), 0u);
}

TEST(GatewayLimits, RegistrationsAreOnePerSerialWithinALimitAndFieldsOfBoundedLength) {
  struct Case {
    std::size_t added;
    bool first_kept;
  };
  for (Case c : {Case{2, true}, Case{3, true}, Case{4, false}}) {
    SCOPED_TRACE(c.added);
    Registrations r(3);
    for (std::size_t i = 0; i < c.added; ++i)
      EXPECT_TRUE(r.Add({"serial" + std::to_string(i), "token", "24384", "F", "en"}));
    EXPECT_EQ(r.Size(), std::min<std::size_t>(c.added, 3));
    EXPECT_EQ(r.Json().find("\"serial0\"") != std::string::npos, c.first_kept);
  }
  Registrations r(3);
  EXPECT_TRUE(r.Add({"s", "old", "24384", "F", "en"}));
  EXPECT_TRUE(r.Add({"s", "new", "24384", "F", "en"}));
  EXPECT_EQ(r.Size(), 1u);
  EXPECT_NE(r.Json().find("\"new\""), std::string::npos);
  std::string longest(Gateway_Limits::Registration_Token, 't');
  EXPECT_TRUE(r.Add({"t", longest, "24384", "F", "en"}));
  EXPECT_FALSE(r.Add({"u", longest + "t", "24384", "F", "en"}));
  EXPECT_FALSE(
      r.Add({std::string(Gateway_Limits::Registration_Serial + 1, 's'), "x", "1", "F", "en"}));
  EXPECT_EQ(r.Size(), 2u);
}

TEST(GatewayLimits, TheRequestLogKeepsItsNewestLinesWithinItsLimitInBytes) {
  Fault_Control control;
  const Form_Pairs params = {{"city", std::string(1000, 'c')}};
  std::size_t lines = Gateway_Limits::Request_Log_Bytes / 1000 + 100;
  for (std::size_t i = 0; i < lines; ++i)
    control.Log_Request(1709647200, "POST", "/iphone8/detailed.php", params);
  std::string log = control.Log_Json();
  // The lines and their line ends.
  EXPECT_LE(log.size(), Gateway_Limits::Request_Log_Bytes + lines);
  EXPECT_GT(log.size(), Gateway_Limits::Request_Log_Bytes - 2000);
  EXPECT_EQ(log.find("{\"seq\":1,"), std::string::npos);
  EXPECT_NE(log.find("{\"seq\":" + std::to_string(lines) + ","), std::string::npos);
}

}  // namespace
