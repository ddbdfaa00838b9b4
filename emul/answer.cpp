/*
 * Hands each answer to the test sink if set, else to serial.
 */
#include "emul/answer.h"

#include "serial/driver.h"

AnswerSink answerSinkForTests = nullptr;

void sendAnswer(std::string_view text) {
  if (answerSinkForTests) {
    answerSinkForTests(text);
    return;
  }
  sendString(text);
}
