#pragma once
// The square wave every audible speaker output renders. Starting and
// stopping ramp the amplitude over a few milliseconds so the tone begins
// and ends without a click; a change of frequency keeps the phase, so a
// tune's notes join without a step either.
#include <cstddef>
#include <cstdint>

namespace platform {

class SquareWave {
 public:
  explicit SquareWave(int sampleRate);
  void setFrequency(std::uint16_t hz);  // 0: fade out and stay silent
  void render(std::int16_t* out, std::size_t count);
  // Samples the fade of a start or stop takes.
  std::size_t rampSamples() const { return ramp_; }

 private:
  int rate_;
  std::size_t ramp_;
  std::uint16_t target_ = 0;   // the frequency asked for
  std::uint16_t playing_ = 0;  // the frequency rendered (kept while fading out)
  double phase_ = 0;           // 0..1 within one period
  double level_ = 0;           // envelope 0..1
};

constexpr std::int16_t kSpeakerAmplitude = 8000;

}  // namespace platform
