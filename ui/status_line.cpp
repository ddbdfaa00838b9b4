/*
 * Redraws the status line using the carrier state read at that moment.
 */
#include "ui/status_line.h"

#include "serial/driver.h"

void refreshStatusLine() { drawStatusLine(carrierDetect()); }
