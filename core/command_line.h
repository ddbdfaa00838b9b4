#pragma once
// The program's command-line parameters as DOS numbers them (1-based),
// kept for the option search of the overlay services.
#include <string>
#include <vector>

extern std::vector<std::string> commandLineParams;  // [0] is parameter 1

// 1-based number of the parameter that is the option (letters in either
// case), 0 when absent.
int findOption(const std::string& option);
// Parameter n (1-based), empty when there is none.
std::string commandLineParam(int n);
