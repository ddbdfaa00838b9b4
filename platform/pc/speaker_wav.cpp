// The WAV recorder: RIFF/WAVE, PCM, 16-bit mono. Samples are rendered up to
// each tone change as it happens, so the file's timing is the platform
// clock's; the header gets its sizes when the recording is closed.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/pc/speaker.h"
#include "platform/pc/speaker_output.h"
#include "platform/pc/speaker_synth.h"

namespace platform::speaker_out {

namespace {

struct Recording {
  std::FILE* file = nullptr;
  std::uint64_t startMs = 0;
  std::uint64_t written = 0;  // samples
  SquareWave wave{kSpeakerSampleRate};
  Recording() = default;
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() {
    if (file) std::fclose(file);
  }
};
std::optional<Recording> recording;

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

void writeHeader(std::FILE* f, std::uint32_t dataBytes) {
  std::uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, 1);  // mono
  put32(h + 24, kSpeakerSampleRate);
  put32(h + 28, kSpeakerSampleRate * 2);
  put16(h + 32, 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
  std::fwrite(h, 1, sizeof h, f);
}

void renderSamples(std::uint64_t count) {
  std::int16_t block[1024];
  std::uint8_t bytes[2048];
  while (count > 0) {
    const std::size_t n = count < 1024 ? static_cast<std::size_t>(count) : 1024;
    recording->wave.render(block, n);
    for (std::size_t i = 0; i < n; ++i) put16(bytes + 2 * i, static_cast<std::uint16_t>(block[i]));
    std::fwrite(bytes, 2, n, recording->file);
    recording->written += n;
    count -= n;
  }
}

void renderUntil(std::uint64_t nowMs) {
  if (nowMs < recording->startMs) return;  // a clock set back (tests): nothing to add
  const std::uint64_t target = (nowMs - recording->startMs) * kSpeakerSampleRate / 1000;
  if (target > recording->written) renderSamples(target - recording->written);
}

}  // namespace

bool wavOpen(std::string_view path, std::uint64_t nowMs) {
  std::FILE* f = std::fopen(std::string(path).c_str(), "wb");
  if (!f) return false;
  writeHeader(f, 0);
  recording.emplace();
  recording->file = f;
  recording->startMs = nowMs;
  return true;
}

void wavTone(std::uint16_t hz, std::uint64_t nowMs) {
  if (!recording) return;
  renderUntil(nowMs);
  recording->wave.setFrequency(hz);
}

void wavClose(std::uint64_t nowMs) {
  if (!recording) return;
  renderUntil(nowMs);
  renderSamples(recording->wave.rampSamples());  // let a last fade finish
  const std::uint64_t bytes = recording->written * 2;
  std::fseek(recording->file, 0, SEEK_SET);
  writeHeader(recording->file, static_cast<std::uint32_t>(bytes > 0xFFFFFFDBu ? 0xFFFFFFDBu : bytes));
  recording.reset();  // closes the file
}

}  // namespace platform::speaker_out
