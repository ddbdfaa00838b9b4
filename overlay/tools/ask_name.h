#pragma once
// The one-line question of the file tools: a framed field for a file or
// folder name, Enter takes it, Esc cancels.
#include <string>
#include <string_view>

// False after Esc; text holds what was typed (it starts as given).
bool askName(std::string_view title, std::string_view label, std::string& text);
