#pragma once
// The serial port driver: one 8250-family UART on an IRQ of the master 8259,
// receive and transmit rings filled and drained by the interrupt handler,
// XON/XOFF and RTS/CTS flow control, carrier detect, DTR, RTS and break.
// None of these may be called from the interrupt handler.
#include <cstddef>
#include <cstdint>
#include <string_view>

void openPort(std::int16_t comNumber);
void closePort();
void setLineParams(std::uint16_t baud, char parity, std::uint8_t dataBits, std::uint8_t stopBits);
std::uint8_t readByte();
bool receiveEmpty();
bool transmitHasRoom();
// Queues the byte, waiting while the ring is full (driver_config.h:
// transmitWaiter); false when it was not queued: the port is closed or the
// wait was ended. A caller sending a text stops there, so that no byte after
// it goes out with a piece missing before it.
bool sendByte(std::uint8_t byte);
// Every byte through sendByte; false at the first one not queued, and
// nothing after it is sent.
bool sendString(std::string_view text);
// The bytes queued in order as sendByte would queue them, as many at a time
// as the ring has room for: for senders of blocks (file transfers). The
// count queued: all of them unless the port closed or a wait was ended.
std::size_t sendBlock(const std::uint8_t* bytes, std::size_t count);
// Up to `most` received bytes at once, in order, as that many readByte
// calls would take them (XON and RTS at the low mark included): for
// receivers of blocks (file transfers), which readByte's call a byte holds
// to half their speed. The count taken, 0 when the ring is empty (the line
// is looked at first, as receiveEmpty does) or the port is closed.
std::size_t readBlock(std::uint8_t* into, std::size_t most);
bool carrierDetect();
void raiseDtr();
void dropDtr();
void setRts(bool on);
void sendBreak();
extern bool portOpen;
