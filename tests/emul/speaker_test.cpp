// The speaker outputs: the WAV recorder checked with sox, the ALSA output
// through ALSA's "file" plugin, and a tune from the ANSI stream to the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "emul/emulation.h"
#include "emul/music.h"
#include "emul/state.h"
#include "platform/dos/clock.h"
#include "platform/pc/speaker.h"
#include "tests/emul/emul_fixture.h"
#include "tests/support/needed_tools.h"

namespace {

std::string run(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(("timeout 30 " + command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// One figure of `sox FILE -n trim START LENGTH [EFFECT] stat`.
double soxStat(const std::string& file, double start, double length, const std::string& name,
               const std::string& effect = "") {
  const std::string out = run("sox " + file + " -n trim " + std::to_string(start) + " " + std::to_string(length) + " " +
                              effect + " stat");
  const std::size_t at = out.find(name);
  const std::size_t colon = at == std::string::npos ? at : out.find(':', at);
  if (colon == std::string::npos) {
    ADD_FAILURE() << "no " << name << " in: " << out;
    return -1;
  }
  return std::strtod(out.c_str() + colon + 1, nullptr);
}

// sox's rough frequency reads a sine well and a square wave badly, so the
// harmonics (3, 5, 7 ... times the tone) are filtered off first.
double soxFrequency(const std::string& file, double start, double length, double expected) {
  return soxStat(file, start, length, "Rough   frequency", "sinc -" + std::to_string(static_cast<int>(expected * 2)));
}

std::vector<std::int16_t> readSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::int16_t> samples;
  char b[2];
  while (in.read(b, 2)) samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(b[0]) | (static_cast<std::uint8_t>(b[1]) << 8)));
  return samples;
}

// Frequency from the sign changes of a square wave over samples [from, to).
double frequencyOf(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  int changes = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[i] > 0) != (s[i - 1] > 0)) ++changes;
  return changes / 2.0 / (static_cast<double>(to - from) / platform::kSpeakerSampleRate);
}

class SpeakerTest : public EmulTest {};

TEST_F(SpeakerTest, WavRecorderKeepsFrequenciesAndLengths) {
  TELVOR_NEED_PROGRAMS("sox");
  ASSERT_TRUE(platform::openSpeakerWav(home + "/tones.wav"));
  platform::speakerTone(440);
  platform::advanceVirtualClock(500);
  platform::speakerTone(880);
  platform::advanceVirtualClock(500);
  platform::speakerOff();
  platform::advanceVirtualClock(250);
  platform::closeSpeaker();
  const std::string wav = home + "/tones.wav";
  EXPECT_NEAR(soxStat(wav, 0, 10, "Length (seconds)"), 1.25 + 0.002, 0.001);
  EXPECT_NEAR(soxFrequency(wav, 0.05, 0.4, 440), 440, 5);
  EXPECT_NEAR(soxFrequency(wav, 0.55, 0.4, 880), 880, 9);
  EXPECT_LT(soxStat(wav, 1.01, 0.2, "Maximum amplitude"), 0.001);
}

TEST_F(SpeakerTest, AnAnsiTuneReachesTheRecordingNoteForNote) {
  TELVOR_NEED_PROGRAMS("sox");
  ASSERT_TRUE(platform::openSpeakerWav(home + "/tune.wav"));
  feed(std::string("\x1b[MFT120L4CDE") + "\x0e");
  for (int ms = 0; ms < 1500; ++ms) {
    musicTick();
    platform::advanceVirtualClock(1);
  }
  platform::closeSpeaker();
  const std::string wav = home + "/tune.wav";
  // Each note sounds 8 timer ticks (440 ms) and rests one more.
  EXPECT_NEAR(soxFrequency(wav, 0.02, 0.4, 262), 262, 4);
  EXPECT_NEAR(soxFrequency(wav, 0.52, 0.4, 294), 294, 4);
  EXPECT_NEAR(soxFrequency(wav, 1.02, 0.4, 330), 330, 4);
  for (double rest : {0.445, 0.940, 1.435}) EXPECT_LT(soxStat(wav, rest, 0.045, "Maximum amplitude"), 0.001) << rest;
  EXPECT_GT(soxStat(wav, 0.40, 0.04, "Maximum amplitude"), 0.2);
}

TEST_F(SpeakerTest, UnusableOutputsLeaveTheSpeakerSilent) {
  EXPECT_FALSE(platform::openSpeakerWav(home + "/no/such/dir/x.wav"));
  EXPECT_EQ(platform::speakerOutput(), platform::SpeakerOutput::none);
  EXPECT_FALSE(platform::openSpeaker("beeper"));
  EXPECT_FALSE(platform::openSpeaker("alsa:telvor-no-such-device"));
  EXPECT_EQ(platform::speakerOutput(), platform::SpeakerOutput::none);
  platform::speakerTone(440);  // still takes the tone, and plays it nowhere
  EXPECT_EQ(platform::speakerFrequency(), 440);
  EXPECT_TRUE(platform::openSpeaker("none"));
}

TEST_F(SpeakerTest, AlsaOutputThroughTheFilePlugin) {
#ifndef TELVOR_HAVE_ALSA
  TELVOR_NEED(false, "built without ALSA (libasound2-dev, tools/install-deps test)");
#else
  const std::string raw = home + "/alsa.raw";
  const std::string conf = home + "/asound.conf";
  std::ofstream(conf) << "pcm.telvortest {\n  type file\n  slave.pcm { type null }\n  file \"" << raw
                      << "\"\n  format \"raw\"\n}\n";
  setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  ASSERT_TRUE(platform::openSpeakerAlsa("telvortest"));
  platform::speakerTone(440);
  platform::advanceVirtualClock(300);
  platform::speakerTone(660);
  platform::advanceVirtualClock(300);
  platform::speakerOff();
  platform::advanceVirtualClock(100);
  platform::closeSpeaker();
  unsetenv("ALSA_CONFIG_PATH");

  const auto s = readSamples(raw);
  const std::size_t ramp = platform::kSpeakerSampleRate / 500;
  ASSERT_EQ(s.size(), 700u * platform::kSpeakerSampleRate / 1000 + ramp);
  auto at = [](std::size_t ms) { return ms * platform::kSpeakerSampleRate / 1000; };
  EXPECT_NEAR(frequencyOf(s, at(10), at(290)), 440, 5);
  EXPECT_NEAR(frequencyOf(s, at(310), at(590)), 660, 5);
  // No click: the tone starts from silence and grows over the ramp.
  EXPECT_LT(std::abs(s[0]), 200);
  EXPECT_GT(std::abs(s[ramp + 2]), 7000);
  // It fades out after the stop and stays silent.
  EXPECT_GT(std::abs(s[at(600) - 1]), 7000);
  EXPECT_LT(std::abs(s[at(600) + ramp - 2]), 400);
  for (std::size_t i = at(600) + ramp; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
#endif
}

}  // namespace
