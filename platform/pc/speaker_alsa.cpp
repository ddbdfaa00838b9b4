// The speaker on an ALSA PCM: a thread renders the square wave into the
// device, as the speaker hardware sounds on its own once programmed. Tone
// changes reach it stamped with the platform clock. On the real clock the
// thread keeps a short lead over real time and a change takes effect at
// once; on the virtual clock (tests) the thread renders exactly up to the
// last stamped moment, so a recording through ALSA's file plugin has the
// same lengths as the WAV recorder's.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dos/clock.h"
#include "platform/pc/speaker.h"
#include "platform/pc/speaker_output.h"
#include "platform/pc/speaker_synth.h"

namespace platform::speaker_out {

namespace {

constexpr unsigned kLatencyUs = 100'000;                  // the device's buffer
constexpr std::uint64_t kLeadSamples = kSpeakerSampleRate / 20;  // 50 ms ahead of real time
constexpr std::size_t kBlock = kSpeakerSampleRate / 100;  // 10 ms per write

// ALSA reports problems on stderr, which is the user's screen here; a
// device that does not open is reported by the return value instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct Change {
  std::uint64_t at;  // sample index
  std::uint16_t hz;
};

class Player {
 public:
  Player(snd_pcm_t* pcm, std::uint64_t nowMs)
      : pcm_(pcm), openMs_(nowMs), virtualTime_(clockIsVirtual()), openReal_(std::chrono::steady_clock::now()) {
    thread_ = std::thread([this] { run(); });
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    snd_pcm_drain(pcm_);
    snd_pcm_close(pcm_);
  }

  void tone(std::uint16_t hz, std::uint64_t nowMs) {
    {
      std::lock_guard lock(mutex_);
      const std::uint64_t at = sampleAt(nowMs);
      changes_.push_back({at, hz});
      horizon_ = std::max(horizon_, at);
    }
    wake_.notify_all();
  }

  // Everything up to nowMs, and the fade of a last stop, is to be played.
  void finishAt(std::uint64_t nowMs) {
    std::lock_guard lock(mutex_);
    horizon_ = std::max(horizon_, sampleAt(nowMs) + SquareWave(kSpeakerSampleRate).rampSamples());
  }

 private:
  std::uint64_t sampleAt(std::uint64_t ms) const {
    return ms < openMs_ ? 0 : (ms - openMs_) * kSpeakerSampleRate / 1000;
  }

  std::uint64_t target() const {
    if (virtualTime_) return horizon_;
    const auto elapsed = std::chrono::steady_clock::now() - openReal_;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    return std::max<std::uint64_t>(horizon_, static_cast<std::uint64_t>(us) * kSpeakerSampleRate / 1'000'000 + kLeadSamples);
  }

  void run() {
    std::int16_t block[kBlock];
    std::unique_lock lock(mutex_);
    for (;;) {
      const std::uint64_t until = target();
      if (position_ >= until) {
        if (closing_) return;
        wake_.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
      while (!changes_.empty() && changes_.front().at <= position_) {
        wave_.setFrequency(changes_.front().hz);
        changes_.pop_front();
      }
      std::uint64_t n = std::min<std::uint64_t>(until - position_, kBlock);
      if (!changes_.empty()) n = std::min(n, changes_.front().at - position_);
      lock.unlock();
      wave_.render(block, static_cast<std::size_t>(n));
      const bool ok = write(block, static_cast<snd_pcm_uframes_t>(n));
      lock.lock();
      position_ += n;
      if (!ok) return;  // the device is gone: the speaker falls silent
    }
  }

  bool write(const std::int16_t* samples, snd_pcm_uframes_t count) {
    while (count > 0) {
      snd_pcm_sframes_t done = snd_pcm_writei(pcm_, samples, count);
      if (done < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(done), 1) < 0) return false;
        continue;
      }
      samples += done;
      count -= static_cast<snd_pcm_uframes_t>(done);
    }
    return true;
  }

  snd_pcm_t* pcm_;
  std::uint64_t openMs_;
  bool virtualTime_;
  std::chrono::steady_clock::time_point openReal_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Change> changes_;
  std::uint64_t horizon_ = 0;
  std::uint64_t position_ = 0;
  bool closing_ = false;
  SquareWave wave_{kSpeakerSampleRate};  // used by the thread only
  std::thread thread_;
};

std::unique_ptr<Player> player;

}  // namespace

bool alsaOpen(std::string_view device, std::uint64_t nowMs) {
  snd_lib_error_set_handler(quietAlsa);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, std::string(device).c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSpeakerSampleRate, 1,
                         kLatencyUs) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  player = std::make_unique<Player>(pcm, nowMs);
  return true;
}

void alsaTone(std::uint16_t hz, std::uint64_t nowMs) {
  if (player) player->tone(hz, nowMs);
}

void alsaClose(std::uint64_t nowMs) {
  if (!player) return;
  player->finishAt(nowMs);
  player.reset();
}

}  // namespace platform::speaker_out
