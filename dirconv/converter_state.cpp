/*
 * Holds the values that the menu, the log and the conversion share; the initial values and those
 * in resetConverterState must match.
 */
#include "dirconv/converter_state.h"

PString<40> inputName{kDefaultDirectoryName};
PString<40> outputName{kDefaultDirectoryName};
std::uint8_t messageLine = 1;
std::uint16_t entryCounter = 0;
std::int16_t conversionStatus = -1;
std::uint16_t conversionError = 0;

void resetConverterState() {
  inputName = kDefaultDirectoryName;
  outputName = kDefaultDirectoryName;
  messageLine = 1;
  entryCounter = 0;
  conversionStatus = -1;
  conversionError = 0;
}
