#pragma once
// The driver's state, shared by the foreground and the interrupt handler.
// The foreground changes it only with interrupts disabled.
#include <cstdint>

extern bool portOpen;

extern std::uint8_t* rxRing;
extern std::uint16_t rxHead, rxTail, rxCount;  // positions 1..rxRingSize
extern std::uint8_t* txRing;
extern std::uint16_t txHead, txTail, txCount;  // positions 1..txRingSize

extern std::uint16_t rxLowMark, rxHighMark, rxFullMark;

extern bool txAllowed;
extern std::uint8_t pendingFlowByte;
extern std::uint8_t lastFlowByteSent;

extern std::uint8_t savedIer, savedMcr, savedPicMask;
extern void (*savedVector)();
extern std::uint8_t irqMask;

constexpr std::uint8_t kXon = 17;
constexpr std::uint8_t kXoff = 19;

// How long sendByte waits for room without a transmitWaiter before it gives
// the byte up, and how often a waiter is asked whether to go on.
constexpr std::uint32_t kTransmitStallMs = 10'000;
constexpr std::uint32_t kTransmitWaitWakeMs = 100;

// The initialisation step at program start: registers serialExitHandler.
void initSerialDriver();
void serialExitHandler();
void uartInterrupt();

// Program-start state and the default configuration (COM1, full rings,
// RTS/CTS on), for tests.
void resetSerialDriver();
