#pragma once
// A framed list the user picks one line from with the cursor keys.
#include <string>
#include <vector>

// Returns the index chosen with Enter, or -1 after Esc. selected is the
// line highlighted first. The screen is saved and restored.
int pickFromList(const std::string& title, const std::vector<std::string>& items, int selected, int column = 30,
                 int row = 5);
