#pragma once
// The PC speaker: a square-wave tone at a frequency, or silence. Where the
// tone goes is chosen once: a real audio device (ALSA), a WAV file that
// records every tone with its timing, or nowhere. Tone changes are stamped
// with the platform clock, so a recording made on the virtual clock has
// exact lengths.
#include <cstdint>
#include <string_view>

namespace platform {

// Tone on at hz (as programming PIT channel 2 and opening the speaker
// gate); 0 is the same as speakerOff.
void speakerTone(std::uint16_t hz);
void speakerOff();
// The tone now sounding, 0 when silent.
std::uint16_t speakerFrequency();

enum class SpeakerOutput : std::uint8_t { none, wav, alsa };

// Each closes the output before it (finishing its file or device).
void openSpeakerNone();
// Records to a 16-bit mono PCM WAV file; false (and no output) when the
// file cannot be created.
bool openSpeakerWav(std::string_view path);
// Plays on an ALSA PCM ("default" or a named one); false and silent when
// the program was built without ALSA or the device does not open.
bool openSpeakerAlsa(std::string_view device);
// "none", "wav:PATH", "alsa" or "alsa:DEVICE"; an unknown text is false
// and leaves no output.
bool openSpeaker(std::string_view spec);
// Silence, then the output is finished and closed: a WAV file gets its
// final sizes, a device plays out what it holds. The output becomes none.
void closeSpeaker();
SpeakerOutput speakerOutput();

constexpr int kSpeakerSampleRate = 44100;

}  // namespace platform
