// One short system sound of the bundle.
#include "app/AudioFX.h"

#include <cstdio>
#include <utility>

#include "app/Globals.h"
#include "app/Interface.h"
#include "platform/services/SystemSound.h"

// Failure does not throw: loaded_ stays false and _soundID stays 0, and the other methods test
// loaded_ before they use the id.
AudioFX::AudioFX(std::string path) : path_(std::move(path)) {
  platform::SystemSoundID id = 0;
  int error = platform::SystemSounds::create(path_, &id);
  if (error != platform::SystemSounds::NoError) {
    std::printf("%s() called from %s returned error %i\n", "AudioServicesCreateSystemSoundID",
                "-[AudioFX initWithPath:]", error);
    std::string message = "Failed opening sound file at path \"" + path_ + "\"";
    std::printf("%s: %s\n", "-[AudioFX initWithPath:]", message.c_str());
    std::fflush(stdout);
    return;
  }
  _soundID = id;
  loaded_ = true;
}

std::unique_ptr<AudioFX> AudioFX::initWithPath(const std::string& path) {
  auto sound = std::make_unique<AudioFX>(path);
  // The rejected object is destroyed on return, and its destructor disposes of nothing because
  // loaded_ is false.
  if (!sound->loaded()) return nullptr;
  return sound;
}

AudioFX::~AudioFX() {
  if (loaded_) platform::SystemSounds::dispose(_soundID);
}

void AudioFX::play() {
  if (!loaded_) return;
  playing = true;
  // Registered before the sound starts, so that even a very short one finds stop() in place to
  // clear `playing` at its end.
  platform::SystemSounds::addCompletion(_soundID, [this] { stop(); });
  platform::SystemSounds::play(_soundID);
}

void AudioFX::stop() {
  if (loaded_) platform::SystemSounds::removeCompletion(_soundID);
  playing = false;
}

void Play_Sound(AudioFX* sound) {
  Interface* iface = the_interface();
  // Without an interface, as after the delegate has cleared the globals, the setting cannot be
  // read and nothing plays.
  if (!sound || !iface || iface->settings.sounds != 0) return;
  sound->play();
}

void ButtonSound() {
  Interface* iface = the_interface();
  // The interface is tested here as well because snd_click is read through it before Play_Sound
  // makes its own test.
  if (iface) Play_Sound(iface->snd_click.get());
}

void button_sound(void*) {
  ButtonSound();
}
