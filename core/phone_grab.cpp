// The toll report is not built yet; its key says so.
#include "core/phone_grab.h"

#include "ui/frames.h"

void tollReporter() { notAvailableYet("Toll reporter"); }
