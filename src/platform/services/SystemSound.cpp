// Short interface sounds: libsndfile reads them, SDL audio plays them in the window.
#include "platform/services/SystemSound.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "platform/Application.h"
#include "platform/Config.h"
#include "platform/Log.h"
#include "platform/services/SessionBus.h"

namespace platform {

namespace {

// Loads short sound files whole and plays them mixed through one SDL audio device. create decodes
// a file and keeps it in the registry under a new id; play looks the id up, converts the samples
// on first use, gives them to the Mixer and sets a timer for the completion. Registry and playing
// voices share the converted samples, so a sound disposed of while playing is still heard to its
// end. The registry has no lock of its own; the voices are shared with SDL's audio thread and are
// changed under the device lock or in its callback.
struct Samples {
  std::vector<float> frames;  // interleaved
  int channels = 0;
  int rate = 0;
};

struct Sound {
  std::string name;
  std::shared_ptr<const Samples> source;
  std::shared_ptr<const std::vector<float>> converted;  // in the device's format, made on demand
  double duration = 0;
  std::function<void()> completion;
};

struct Registry {
  std::map<SystemSoundID, Sound> sounds;
  // Not stepped back when a sound is disposed of, so a timer left over from an old id finds
  // nothing instead of a newer sound.
  SystemSoundID next = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Mixes the sounds that are playing into the audio device's buffer. Lives for the whole process
// (never deleted) because the audio thread may still call it while statics are torn down.
class Mixer {
 public:
  static Mixer& shared() {
    static Mixer* mixer = new Mixer();
    return *mixer;
  }

  // Opens the device on first use; answers whether one is open. A machine without audio is
  // normal: that is logged once and the sounds stay silent.
  bool ready() {
    if (device_ != 0) return true;
    if (failed_) return false;
    // Has to come before SDL's audio starts, since the libraries behind it may look for the
    // session bus.
    keepSessionBusFromAutolaunching();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      failed_ = true;
      log(std::string("SystemSounds: no audio: ") + SDL_GetError());
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Mixer::fill;
    want.userdata = this;
    // The 0 allows no changes to the format: SDL converts for the hardware itself, and `fill` can
    // count on stereo floats at 44100 Hz.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, 0);
    if (device_ == 0) {
      failed_ = true;
      log(std::string("SystemSounds: no audio device: ") + SDL_GetError());
      return false;
    }
    // SDL opens a device paused; `fill` is not called before this.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  // The sound converted to the device's stereo float format at its rate.
  std::shared_ptr<const std::vector<float>> convert(const Samples& in) {
    auto out = std::make_shared<std::vector<float>>();
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(in.channels),
                                                 in.rate, AUDIO_F32SYS, spec_.channels, spec_.freq);
    // An empty result is kept like any other, and `start` ignores it, so the sound is silent.
    if (!stream) return out;
    // The flush makes the stream give out what its resampler still holds; without it the end of
    // the sound could be missing. One second of mono at 22050 Hz comes out as about 44100 stereo
    // frames, 88200 floats.
    if (SDL_AudioStreamPut(stream, in.frames.data(),
                           static_cast<int>(in.frames.size() * sizeof(float))) == 0 &&
        SDL_AudioStreamFlush(stream) == 0) {
      out->resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(float));
      int got =
          SDL_AudioStreamGet(stream, out->data(), static_cast<int>(out->size() * sizeof(float)));
      out->resize(got > 0 ? static_cast<size_t>(got) / sizeof(float) : 0);
    }
    SDL_FreeAudioStream(stream);
    return out;
  }

  void start(std::shared_ptr<const std::vector<float>> samples) {
    if (!samples || samples->empty()) return;
    // Adding a voice may move the whole vector, so the audio thread has to be kept out of it.
    SDL_LockAudioDevice(device_);
    voices_.push_back({std::move(samples), 0});
    SDL_UnlockAudioDevice(device_);
  }

 private:
  struct Voice {
    std::shared_ptr<const std::vector<float>> samples;
    // The next float to play, not the next frame: a stereo frame moves it by two.
    size_t position;
  };

  static void fill(void* user, Uint8* stream, int length) {
    auto* self = static_cast<Mixer*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    // `length` is in bytes: 1024 stereo frames are 8192 bytes, 2048 floats.
    size_t count = static_cast<size_t>(length) / sizeof(float);
    // The voices are added onto the buffer, so it has to start as silence; with no voices it stays
    // so.
    std::fill(out, out + count, 0.0f);
    for (Voice& v : self->voices_) {
      // The last piece may be shorter: a voice of 3000 floats gives 2048, then 952, and is then
      // erased.
      size_t n = std::min(count, v.samples->size() - v.position);
      for (size_t i = 0; i < n; ++i) out[i] += (*v.samples)[v.position + i];
      v.position += n;
    }
    // Clamped after all voices are added, so opposite values can cancel first; two voices at 0.7
    // make 1.4 and are cut to 1.
    for (size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    std::erase_if(self->voices_, [](const Voice& v) { return v.position >= v.samples->size(); });
  }

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  bool failed_ = false;
  std::vector<Voice> voices_;
};

std::string resolve(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return config().resource_dir + "/sounds/" + path;
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int SystemSounds::create(const std::string& path, SystemSoundID* id) {
  // A bundle name is a plain file name; anything climbing out of the folder is not one.
  if (path.empty() || (path[0] != '/' && path.find("..") != std::string::npos)) return FileNotFound;
  std::string full = resolve(path);
  SF_INFO info{};
  SNDFILE* file = sf_open(full.c_str(), SFM_READ, &info);
  if (!file) {
    // libsndfile fails alike for a missing file and for one it cannot read; opening it plainly
    // tells the two apart.
    FILE* probe = std::fopen(full.c_str(), "rb");
    if (!probe) return FileNotFound;
    std::fclose(probe);
    return UnsupportedFile;
  }
  auto samples = std::make_shared<Samples>();
  // Checked before the buffer is made, as its size comes from the file's own header: fewer than
  // 28,800,000 frames, ten minutes at 48000 Hz.
  bool ok = info.channels > 0 && info.channels <= 8 && info.samplerate > 0 && info.frames >= 0 &&
            info.frames < 48000LL * 600;  // an interface sound, not an album
  if (ok) {
    samples->channels = info.channels;
    samples->rate = info.samplerate;
    samples->frames.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_count_t got = sf_readf_float(file, samples->frames.data(), info.frames);
    // The header may promise more frames than can be read; cutting to the real number keeps the
    // duration true.
    samples->frames.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) *
                           static_cast<size_t>(info.channels));
  }
  sf_close(file);
  if (!ok) return UnsupportedFile;
  Registry& r = registry();
  // Taken only after the file has been read, so a failure uses up no id and leaves `*id` as it
  // was.
  SystemSoundID new_id = r.next++;
  Sound& s = r.sounds[new_id];
  s.name = baseName(full);
  // Floats to frames to seconds: 44100 stereo floats are 22050 frames, which at 44100 Hz last 0.5
  // seconds.
  s.duration =
      static_cast<double>(samples->frames.size() / static_cast<size_t>(samples->channels)) /
      samples->rate;
  s.source = std::move(samples);
  *id = new_id;
  return NoError;
}

void SystemSounds::play(SystemSoundID id) {
  auto it = registry().sounds.find(id);
  if (it == registry().sounds.end()) return;
  Sound& sound = it->second;
  // Recorded even when nothing will be heard, as without a window or an audio device.
  EventLog::shared().record("sound", sound.name);
  Application* app = Application::currentOrNull();
  if (!app) return;
  if (app->hasWindow() && Mixer::shared().ready()) {
    if (!sound.converted) sound.converted = Mixer::shared().convert(*sound.source);
    Mixer::shared().start(sound.converted);
  }
  // Runs on the sound's length and not on the audio, so the completion also comes for a silent
  // play, and once for each play. The id is looked up again then, because the sound may be gone by
  // that time.
  app->loop().after(sound.duration, [id] {
    auto found = registry().sounds.find(id);
    if (found == registry().sounds.end() || !found->second.completion) return;
    // A copy: the completion may remove itself or dispose of the sound.
    std::function<void()> completion = found->second.completion;
    completion();
  });
}

int SystemSounds::addCompletion(SystemSoundID id, std::function<void()> completion) {
  auto it = registry().sounds.find(id);
  if (it == registry().sounds.end()) return BadSoundID;
  it->second.completion = std::move(completion);
  return NoError;
}

void SystemSounds::removeCompletion(SystemSoundID id) {
  auto it = registry().sounds.find(id);
  if (it != registry().sounds.end()) it->second.completion = nullptr;
}

int SystemSounds::dispose(SystemSoundID id) {
  // A timer still waiting for this id finds no sound, so its completion is not called.
  return registry().sounds.erase(id) ? NoError : BadSoundID;
}

// An unknown or disposed id gives an empty name here and a duration of 0 below, not an error.
std::string SystemSounds::fileName(SystemSoundID id) {
  auto it = registry().sounds.find(id);
  return it == registry().sounds.end() ? "" : it->second.name;
}

double SystemSounds::duration(SystemSoundID id) {
  auto it = registry().sounds.find(id);
  return it == registry().sounds.end() ? 0 : it->second.duration;
}

}  // namespace platform
