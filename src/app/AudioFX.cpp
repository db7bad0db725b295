// One short system sound of the bundle.
#include "app/AudioFX.h"

#include <cstdio>
#include <utility>

#include "app/Globals.h"
#include "app/Interface.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/services/SystemSound.h"

AudioFX::AudioFX(std::string path) : path_(std::move(path)) {
  // The id stays local until creation succeeds, so on failure _soundID keeps 0 and loaded_ stays
  // false, which is what the other methods test.
  platform::SystemSoundID id = 0;
  int error = platform::SystemSounds::create(path_, &id);
  if (error != platform::SystemSounds::NoError) {
    char call[160];
    // With the longest int this comes to 98 characters, well within the 160.
    std::snprintf(call, sizeof call, "%s() called from %s returned error %i",
                  "AudioServicesCreateSystemSoundID", "-[AudioFX initWithPath:]", error);
    std::string message = "Failed opening sound file at path \"" + path_ + "\"";
    const std::string lines[] = {call, std::string("-[AudioFX initWithPath:]: ") + message};
    // Under the driver, and in a window that answers its questions, standard output carries
    // nothing but the answers' JSON: there the lines go to the log (standard error and events).
    const bool answers_on_stdout = platform::config().drive || platform::config().inspect;
    for (const std::string& line : lines) {
      if (answers_on_stdout)
        platform::log(line);
      else
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    return;
  }
  _soundID = id;
  loaded_ = true;
}

std::unique_ptr<AudioFX> AudioFX::initWithPath(const std::string& path) {
  auto sound = std::make_unique<AudioFX>(path);
  // A constructor can't answer nothing, so the failure is read from loaded(); the half-made object
  // is freed here, and its destructor skips dispose.
  if (!sound->loaded()) return nullptr;
  return sound;
}

AudioFX::~AudioFX() {
  if (loaded_) platform::SystemSounds::dispose(_soundID);
}

void AudioFX::play() {
  if (!loaded_) return;
  playing = true;
  // Registered before the sound starts, so that even a very short one finds its completion when it
  // ends.
  platform::SystemSounds::addCompletion(_soundID, [this] { stop(); });
  platform::SystemSounds::play(_soundID);
}

void AudioFX::stop() {
  // Also runs as the completion itself, so each play() must register anew. It doesn't silence the
  // sound; it only drops the callback and the flag.
  if (loaded_) platform::SystemSounds::removeCompletion(_soundID);
  playing = false;
}

void Play_Sound(AudioFX* sound) {
  Interface* iface = the_interface();
  if (!sound || !iface || iface->settings.sounds != 0) return;
  sound->play();
}

void ButtonSound() {
  Interface* iface = the_interface();
  // snd_click may be null; Play_Sound checks for that.
  if (iface) Play_Sound(iface->snd_click.get());
}

void button_sound(void*) {
  ButtonSound();
}
