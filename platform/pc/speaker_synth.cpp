/*
 * Renders a square wave as 16-bit samples, ramping its level up and down linearly. A frequency
 * change only sets the goal; render moves level and phase towards it sample by sample.
 */
#include "platform/pc/speaker_synth.h"

namespace platform {

SquareWave::SquareWave(int sampleRate)
    : rate_(sampleRate), ramp_(static_cast<std::size_t>(sampleRate) / 500) {}  // 2 ms

void SquareWave::setFrequency(std::uint16_t hz) {
  target_ = hz;
  // On a stop the old pitch is kept, since the fade still has to sound it.
  if (hz) playing_ = hz;
}

void SquareWave::render(std::int16_t* out, std::size_t count) {
  const double step = 1.0 / static_cast<double>(ramp_);
  for (std::size_t i = 0; i < count; ++i) {
    if (target_) {
      if (level_ < 1) level_ = level_ + step > 1 ? 1 : level_ + step;
    } else if (level_ > 0) {
      level_ = level_ - step < 0 ? 0 : level_ - step;
    }
    if (level_ == 0 && !target_) {
      out[i] = 0;
      phase_ = 0;  // the next tone starts on a fresh period
      continue;
    }
    const double sign = phase_ < 0.5 ? 1.0 : -1.0;
    out[i] = static_cast<std::int16_t>(sign * level_ * kSpeakerAmplitude);
    phase_ += static_cast<double>(playing_) / rate_;
    if (phase_ >= 1) phase_ -= 1;
  }
}

}  // namespace platform
