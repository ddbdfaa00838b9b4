#pragma once
// The toll lookup (entry 45) on a real numbering plan: the place a number
// belongs to and whether calling it from the user's own number is local.
#include <string_view>

// True when text is a telephone number with its country code ("+1 617 555
// 0100"; the "+" may be left out) that the numbering plan knows as a valid
// number: what own_number may hold besides nothing.
bool ownNumberUsable(std::string_view text);
