#pragma once
// What a line has to tell the user (a device that cannot be opened, a
// connection refused, a hang-up by the device). The line reports it while
// the program waits, where nothing may be drawn; it is kept here and shown
// in the idle branch, in a message box and among the session notices. The
// questions the lines ask (line_questions.h) are asked from here too.

// Starts listening to the lines' notices.
void watchLineNotices();
// Shows and notes what arrived since the last call.
void showLineNotices();
// Forgets what is waiting (tests).
void resetLineNotices();
