#pragma once
// Answers to the host (device attributes, status and cursor reports) leave
// through here, so the emulations have one way out to the line.
#include <string_view>

// Queues the text on the serial line (lost while the port is closed).
void sendAnswer(std::string_view text);

// Test seam: when set, answers go to this function instead of the serial
// driver. Only tests set it; the terminal leaves it null.
using AnswerSink = void (*)(std::string_view text);
extern AnswerSink answerSinkForTests;
