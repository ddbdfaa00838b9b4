/*
 * Holds the current tone and the one open output, and passes each change of tone to that output
 * with the platform clock's time. Opening first closes the previous output, and the new one is
 * recorded only once it has opened, so a failure leaves none. Closing also sets the frequency to
 * 0, so a new output starts from silence.
 */
#include "platform/pc/speaker.h"

#include <string>

#include "platform/dos/clock.h"
#include "platform/pc/speaker_output.h"

namespace platform {

namespace {
SpeakerOutput output = SpeakerOutput::none;
std::uint16_t frequency = 0;

void sendTone(std::uint16_t hz) {
  switch (output) {
    case SpeakerOutput::wav:
      speaker_out::wavTone(hz, monotonicMs());
      break;
    case SpeakerOutput::alsa:
      speaker_out::alsaTone(hz, monotonicMs());
      break;
    case SpeakerOutput::none:
      break;
  }
}
}  // namespace

void speakerTone(std::uint16_t hz) {
  // A repeated tone sends nothing: 440 twice reaches the output once.
  if (hz == frequency) return;
  frequency = hz;
  sendTone(hz);
}

void speakerOff() { speakerTone(0); }

std::uint16_t speakerFrequency() { return frequency; }

void closeSpeaker() {
  // Must run while output is still set, or the stop would not reach the file or device.
  speakerOff();
  switch (output) {
    case SpeakerOutput::wav:
      speaker_out::wavClose(monotonicMs());
      break;
    case SpeakerOutput::alsa:
      speaker_out::alsaClose(monotonicMs());
      break;
    case SpeakerOutput::none:
      break;
  }
  output = SpeakerOutput::none;
}

void openSpeakerNone() { closeSpeaker(); }

bool openSpeakerWav(std::string_view path) {
  closeSpeaker();
  if (!speaker_out::wavOpen(path, monotonicMs())) return false;
  output = SpeakerOutput::wav;
  return true;
}

bool openSpeakerAlsa(std::string_view device) {
  closeSpeaker();
#ifdef TELVOR_HAVE_ALSA
  // "alsa:" alone arrives as an empty name and opens the default device.
  if (!speaker_out::alsaOpen(device.empty() ? "default" : device, monotonicMs())) return false;
  output = SpeakerOutput::alsa;
  return true;
#else
  (void)device;
  return false;
#endif
}

bool openSpeaker(std::string_view spec) {
  if (spec == "none") {
    openSpeakerNone();
    return true;
  }
  if (spec.starts_with("wav:")) return openSpeakerWav(spec.substr(4));
  if (spec == "alsa") return openSpeakerAlsa("default");
  if (spec.starts_with("alsa:")) return openSpeakerAlsa(spec.substr(5));
  closeSpeaker();
  return false;
}

SpeakerOutput speakerOutput() { return output; }

}  // namespace platform
