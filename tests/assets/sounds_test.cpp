// Checks the four interface sounds: present, readable by libsndfile, short and not clipped.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Opens each of the four sounds with libsndfile, checks its container, channels and length, then
// reads the samples to find the loudest one. The peak has to lie between 0.05 and 0.9 of full
// scale.
const std::filesystem::path Sounds = std::filesystem::path(CIRRODYNE_RESOURCE_DIR) / "sounds";

TEST(Sounds, EachOpensAndIsShortAndClean) {
  for (const char* name :
       {"Click.aif", "Bottom_Bar_Stop.aif", "Earth_Stop.aif", "Update_Done.aif"}) {
    SCOPED_TRACE(name);
    SF_INFO info{};
    SNDFILE* f = sf_open((Sounds / name).c_str(), SFM_READ, &info);
    // With no file handle to ask, libsndfile gives the error of the last failed open for a null
    // argument.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AIFF);
    EXPECT_GE(info.channels, 1);
    EXPECT_LE(info.channels, 2);
    ASSERT_GT(info.samplerate, 0);
    double seconds = static_cast<double>(info.frames) / info.samplerate;
    EXPECT_GT(seconds, 0.02);
    EXPECT_LT(seconds, 1.5);
    // A frame holds one sample for each channel, so the buffer needs frames times channels, while
    // the read below counts in frames.
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(f, samples.data(), info.frames), info.frames);
    sf_close(f);
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.05f) << "silent";
    EXPECT_LT(peak, 0.9f) << "too loud or clipped";
  }
}

}  // namespace
