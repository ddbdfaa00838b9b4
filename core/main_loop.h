#pragma once
// The main loop and its branches. One pass handles exactly one received
// byte, or, when nothing waits on the line, the keyboard and the
// once-a-second work; received data always comes first. A stream that
// never pauses still leaves the idle branch a turn every 10 ms.
#include <cstdint>

// The receive branch for the byte just read from the driver.
void handleReceivedByte(std::uint8_t byte);
// The idle branch; returns with nothing done when there is nothing to do.
void idlePass();
// One pass of the loop; false once exitRequested ends the loop.
bool mainLoopPass();
// Passes until exitRequested. When a pass finds nothing to do it waits
// (without spinning) for the line, a key or the next clock second; after
// 10 ms of receiving without a pause an idle pass comes between two bytes.
void runMainLoop();

// The milliseconds from one keep-alive byte to the next with this interval
// (the configured keepalive_interval): the byte goes out at the clock
// refresh that takes the count past the interval, and a refresh comes every
// 19 ticks. 0 for 255, which the 8-bit count never passes.
std::uint32_t keepAlivePeriodMs(std::uint8_t interval);

// The pieces, for tests.
void echoLocalKey(std::uint8_t key);
void onceASecond();
void autoLogonCheck();
void connectFollowUp();
// "HH:MM:SS AM" of the 12-hour clock.
void clockText(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, char out[12]);
