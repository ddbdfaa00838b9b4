#pragma once
// Sending macro texts and other texts of the user's to the host (terminal
// only: it needs the serial line).
#include <string_view>

// Expands the text's %-codes, turns the caret notation into control
// characters and sends the bytes, one millisecond apart. When the line stops
// taking them the rest is not sent, the user is told, and the result is false.
bool sendMacro(std::string_view text);
// Sends the bytes as they are, stopping and telling the user as sendMacro.
bool sendText(std::string_view bytes);
