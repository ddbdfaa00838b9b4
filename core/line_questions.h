#pragma once
// What a line asks the user while a call is made (an SSH password or key
// passphrase, a prompt of the server's, whether to trust a host key never
// seen before: platform/line/line_backend.h). The line asks while the
// program waits, where nothing may be drawn; it is asked here, from the
// idle branch (showLineNotices), in a box of its own: secrets in a masked
// field, a host key with its fingerprint and Y or N.
#include <string_view>

// Starts listening to the lines' questions.
void watchLineQuestions();
// Asks the user every question open on a line and hands back the answers.
// A wait outside the main loop that expects a line to be asked something
// (the dialer waiting for CONNECT) calls this in its loop too.
void serveLineQuestions();

// The dialing directory's password for the call it dials: it answers the
// first password question that comes before the user is asked; a wrong one
// leaves the next question to the user. An empty text withdraws it (the
// dialer does so once the call is made or has failed). Wiped after use.
void offerLinePassword(std::string_view password);

// Forgets the questions and an offered password (tests).
void resetLineQuestions();
