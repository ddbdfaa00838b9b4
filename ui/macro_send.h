#pragma once
// Sending a macro text to the host (terminal only: it needs the serial line).
#include <string_view>

// Expands the text's %-codes, turns the caret notation into control
// characters and sends the bytes, one millisecond apart.
void sendMacro(std::string_view text);
