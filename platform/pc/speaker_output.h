#pragma once
// The speaker's outputs as speaker.cpp drives them. Each gets the platform
// clock's milliseconds with every change, so it can place the change in its
// stream of samples.
#include <cstdint>
#include <string_view>

namespace platform::speaker_out {

bool wavOpen(std::string_view path, std::uint64_t nowMs);
void wavTone(std::uint16_t hz, std::uint64_t nowMs);
void wavClose(std::uint64_t nowMs);

bool alsaOpen(std::string_view device, std::uint64_t nowMs);
void alsaTone(std::uint16_t hz, std::uint64_t nowMs);
void alsaClose(std::uint64_t nowMs);

}  // namespace platform::speaker_out
