// Short interface sounds: created from a file of the bundle, played, a completion callback on the
// run loop, disposed. Files are read with libsndfile (AIFF, WAV, ...). With a window the sound
// plays through SDL audio; headless (and without an audio device) nothing is heard. Every play is
// recorded as a "sound" event with the file name, so the driver and tests see what was played.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using SystemSoundID = uint32_t;

class SystemSounds {
 public:
  static constexpr int NoError = 0;
  static constexpr int FileNotFound = -43;
  static constexpr int UnsupportedFile = 1954115647;  // the file is not a sound that can be read
  static constexpr int BadSoundID = -50;

  // Creates a sound from `path`: an absolute path, or the name of a file in the bundle's
  // "sounds" folder. Answers NoError and sets `*id`, or an error code and leaves `*id` alone.
  static int create(const std::string& path, SystemSoundID* id);
  // Starts the sound; overlapping plays mix. The completion, if one is registered when the sound
  // ends, runs on the run loop.
  static void play(SystemSoundID id);
  static int addCompletion(SystemSoundID id, std::function<void()> completion);
  static void removeCompletion(SystemSoundID id);
  static int dispose(SystemSoundID id);

  // The file name of a sound ("Click.aif"), "" for an unknown id.
  static std::string fileName(SystemSoundID id);
  // Length in seconds, 0 for an unknown id.
  static double duration(SystemSoundID id);
};

}  // namespace platform
