#pragma once
// What a line has to tell the user (a device that cannot be opened, a
// connection refused, a hang-up by the device). The line reports it while
// the program waits, where nothing may be drawn; it is kept here and shown
// in the idle branch, in a message box and among the session notices. The
// questions the lines ask (line_questions.h) are asked from here too.
#include <string>
#include <vector>

// Starts listening to the lines' notices.
void watchLineNotices();
// Shows and notes what arrived since the last call.
void showLineNotices();
// Takes what arrived since the last call without showing it, for a screen
// that shows the line's words itself (the dialer shows why a call failed):
// the texts as the notices would have them ("COM1: ...").
std::vector<std::string> takeLineNotices();
// Forgets what is waiting (tests).
void resetLineNotices();
