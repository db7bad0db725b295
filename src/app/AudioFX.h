// One short system sound of the bundle: the click, the carousel stop, the globe stop and the
// update-done chime; and the interface's way of playing them, which honours the sound setting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class AudioFX {
 public:
  // Creates the system sound from the file at `path` (a name without a folder is a sound of the
  // bundle). A file that cannot be opened writes two log lines and leaves a sound that plays
  // nothing.
  explicit AudioFX(std::string path);
  // The same, answering nothing when the sound could not be created.
  static std::unique_ptr<AudioFX> initWithPath(const std::string& path);
  ~AudioFX();
  AudioFX(const AudioFX&) = delete;
  AudioFX& operator=(const AudioFX&) = delete;

  // Starts the sound with a completion that calls stop; `playing` stays set until it ends.
  void play();
  // Removes the completion callback and clears `playing`.
  void stop();

  const std::string& path() const { return path_; }
  // Whether a system sound exists behind this object.
  bool loaded() const { return loaded_; }
  bool playing = false;
  uint32_t _soundID = 0;

 private:
  std::string path_;
  bool loaded_ = false;
};

// Plays `sound` when the settings field `sounds` is 0; a missing sound plays nothing.
void Play_Sound(AudioFX* sound);
// The click of the controls (snd_click).
void ButtonSound();
// The same, for buttons connected by the layout.
void button_sound(void* sender);
