// The note queue and the player that starts and stops queued notes on the
// speaker as the tick count advances.
#include "emul/music.h"
#include "emul/state.h"
#include "platform/dos/clock.h"
#include "platform/pc/speaker.h"

// The BIOS timer tick's rate, PIT channel 0's 1193180 Hz divided by 65536,
// counted on the monotonic clock rather than read from the time of day, so a
// clock change or midnight does not cut a note short.
std::uint16_t musicTicks() {
  return static_cast<std::uint16_t>(platform::monotonicMs() * 1'193'180 / (65'536ULL * 1000));
}

std::uint16_t msToTicks(std::uint16_t ms) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(ms) * 18 + 500) / 1000);
}

bool queueNote(std::uint16_t frequency, std::uint16_t soundMs, std::uint16_t restMs) {
  if (noteQueue.count >= kNoteBudget) return false;
  noteQueue.entries[(noteQueue.head + noteQueue.count) % kNoteBudget] = {frequency, soundMs, restMs};
  ++noteQueue.count;
  return true;
}

void musicTick() {
  if (noteQueue.count == 0 && !noteSounding) return;
  const std::uint16_t ticks = musicTicks();
  if (noteSounding) {
    if (static_cast<std::uint16_t>(ticks - noteStart) >= noteTicks) {
      restStart = ticks;
      noteSounding = false;
      platform::speakerOff();
    }
    return;
  }
  if (restTicks > 0) {
    if (static_cast<std::uint16_t>(ticks - restStart) >= restTicks) restTicks = 0;
    return;
  }
  if (noteQueue.count == 0) return;
  const NoteEntry note = noteQueue.entries[noteQueue.head];
  noteQueue.head = (noteQueue.head + 1) % kNoteBudget;
  --noteQueue.count;
  if (note.frequency)
    platform::speakerTone(note.frequency);
  else
    platform::speakerOff();
  noteSounding = true;
  noteStart = ticks;
  noteTicks = msToTicks(note.soundMs);
  restTicks = msToTicks(note.restMs);
}
