/*
 * Supplies the 7.5 toll texts, indexed by TollClass code.
 */
#include "dirconv/dir_layouts.h"

const char* const tollClassTexts[3] = {"Unknown", "Non-toll ", "Toll call"};
