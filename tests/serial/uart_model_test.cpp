// The 8250/16450 register model and the 8259, without the driver.
#include <gtest/gtest.h>

#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_8250.h"

using namespace platform;
using namespace platform::uart_bits;

// Each source stays pending until its own register access clears it: LSR for 0x06, the data
// register for 0x04, IIR for 0x02, MSR for 0x00. The reads below therefore have to come in this
// order to uncover the next source. uartInterruptId only looks; uartRead of IIR also acknowledges.
TEST(UartModel, InterruptPrioritiesOfThe16450) {
  Uart8250 u;
  uartWrite(u, uart_reg::ier, 0x0F);
  EXPECT_EQ(uartInterruptId(u), 0x02) << "THR empty at once when enabled";
  uartSetModemInputs(u, msrCts);
  uartReceive(u, 'a');
  // The first byte is still unread, so this one replaces it and raises the overrun bit; that is
  // why the data register later gives 'b'.
  uartReceive(u, 'b');  // overrun
  EXPECT_EQ(uartInterruptId(u), 0x06) << "line status first";
  EXPECT_TRUE(uartRead(u, uart_reg::lsr) & lsrOverrun);
  EXPECT_EQ(uartInterruptId(u), 0x04) << "then received data";
  EXPECT_EQ(uartRead(u, uart_reg::data), 'b');
  EXPECT_EQ(uartInterruptId(u), 0x02) << "then THR empty";
  EXPECT_EQ(uartRead(u, uart_reg::iir), 0x02);
  EXPECT_EQ(uartInterruptId(u), 0x00) << "the IIR read acknowledged THRE; modem status last";
  EXPECT_EQ(uartRead(u, uart_reg::msr), msrCts | msrDeltaCts);
  EXPECT_EQ(uartInterruptId(u), 0x01) << "nothing pending";
}

// A byte leaves in two steps: the register write reports uartTransmitLoaded, then uartTakeTransmit
// hands the byte over and raises THRE again. With nothing loaded it returns false.
TEST(UartModel, ThrWriteAndTransmitterTake) {
  Uart8250 u;
  uartWrite(u, uart_reg::ier, ierTransmit);
  EXPECT_EQ(uartWrite(u, uart_reg::data, 'x'), uartTransmitLoaded);
  EXPECT_FALSE(uartRead(u, uart_reg::lsr) & lsrThrEmpty);
  EXPECT_EQ(uartInterruptId(u), 0x01) << "writing THR clears the THRE interrupt";
  std::uint8_t b = 0;
  ASSERT_TRUE(uartTakeTransmit(u, &b));
  EXPECT_EQ(b, 'x');
  EXPECT_TRUE(uartRead(u, uart_reg::lsr) & lsrThrEmpty);
  EXPECT_EQ(uartInterruptId(u), 0x02);
  EXPECT_FALSE(uartTakeTransmit(u, &b));
}

// The IIR read uses up the THRE interrupt though the register is still empty. Writing IER raises
// it afresh even when the value is unchanged.
TEST(UartModel, RewritingIerRaisesThreAgain) {
  Uart8250 u;
  uartWrite(u, uart_reg::ier, ierTransmit);
  uartRead(u, uart_reg::iir);
  EXPECT_EQ(uartInterruptId(u), 0x01);
  uartWrite(u, uart_reg::ier, ierTransmit);
  EXPECT_EQ(uartInterruptId(u), 0x02);
}

// 0x83 is DLAB (0x80) plus the line settings 0x03. While DLAB is set, the data and IER offsets
// reach the divisor's low and high bytes: 0x80 and 0x01 give 0x0180.
TEST(UartModel, DivisorLatchBehindDlab) {
  Uart8250 u;
  uartWrite(u, uart_reg::lcr, 0x83);
  uartWrite(u, uart_reg::data, 0x80);
  uartWrite(u, uart_reg::ier, 0x01);
  EXPECT_EQ(u.divisor, 0x0180);
  EXPECT_EQ(uartRead(u, uart_reg::data), 0x80);
  EXPECT_EQ(uartRead(u, uart_reg::ier), 0x01);
  EXPECT_NE(uartWrite(u, uart_reg::lcr, 0x03) & uartLineSettings, 0u) << "closing the latch completes the settings";
  EXPECT_EQ(uartRead(u, uart_reg::ier), 0x00) << "IER untouched by the divisor write";
  // 0x43 differs from 0x03 in the break bit alone, so the result is exactly uartBreakChanged,
  // without uartLineSettings.
  EXPECT_EQ(uartWrite(u, uart_reg::lcr, 0x43), uartBreakChanged);
}

TEST(UartModel, ModemStatusDeltas) {
  Uart8250 u;
  struct Step {
    std::uint8_t inputs, msr;
  };
  // The rows depend on their order: each delta is against the row before, and the MSR read in the
  // loop clears the deltas. From CTS and DCD to DSR alone, three lines change, hence three delta
  // bits.
  const Step steps[] = {
      {msrCts | msrDcd, msrCts | msrDcd | msrDeltaCts | msrDeltaDcd},
      {msrCts | msrDcd | msrRi, msrCts | msrDcd | msrRi},  // RI rising sets no delta
      {msrCts | msrDcd, msrCts | msrDcd | msrTrailingRi},
      {msrDsr, msrDsr | msrDeltaCts | msrDeltaDsr | msrDeltaDcd},
      {msrDsr, msrDsr},
  };
  for (const Step& s : steps) {
    uartSetModemInputs(u, s.inputs);
    EXPECT_EQ(uartRead(u, uart_reg::msr), s.msr) << std::hex << int(s.inputs);
  }
}

TEST(UartModel, LoopbackWiresOutputsToInputsAndCutsTheIrq) {
  Uart8250 u;
  uartWrite(u, uart_reg::ier, ierReceived);
  uartWrite(u, uart_reg::mcr, mcrLoop | mcrOut2 | mcrRts);
  // RTS comes back as CTS and OUT2 as DCD; the mask leaves out the delta bits in the low half.
  EXPECT_EQ(uartRead(u, uart_reg::msr) & 0xF0, msrCts | msrDcd);
  EXPECT_FALSE(uartDtr(u));
  EXPECT_FALSE(uartRts(u)) << "outputs are inactive on the line in loopback";
  uartReceive(u, 'q');
  EXPECT_EQ(uartInterruptId(u), 0x04);
  EXPECT_FALSE(uartIrqAsserted(u)) << "OUT2's pin is held inactive";
  // 'q' has not been read, so its interrupt is still pending and reaches the IRQ line as soon as
  // loopback ends.
  uartWrite(u, uart_reg::mcr, mcrOut2 | mcrRts);
  EXPECT_TRUE(uartIrqAsserted(u));
}

// FCR is written at the offset where IIR is read, so a program probes for FIFOs by writing FCR and
// looking at IIR bits 7-6.
TEST(UartModel, NoFifoAnswersTheProbe) {
  Uart8250 u;
  uartWrite(u, uart_reg::fcr, 0xC1);
  EXPECT_EQ(uartRead(u, uart_reg::iir) & 0xC0, 0) << "a 16450: IIR bits 7-6 stay 0";
  uartWrite(u, uart_reg::scratch, 0x5A);
  EXPECT_EQ(uartRead(u, uart_reg::scratch), 0x5A);
}

TEST(UartModel, The16550AFifosBehindFcr) {
  Uart8250 u;
  u.fifoPresent = true;
  EXPECT_EQ(uartRead(u, uart_reg::iir) & 0xC0, 0) << "off after reset";
  uartWrite(u, uart_reg::fcr, 0xC1);
  EXPECT_EQ(uartRead(u, uart_reg::iir) & 0xC0, 0xC0) << "the probe finds them";

  // A window of bytes the receiver holds: time-out below the trigger
  // level, received data at it.
  const std::uint8_t bytes[] = "0123456789abcdefXYZ";
  // In 0xC1 bit 0 turns the FIFOs on and the top two bits choose the trigger level of 14. The
  // identifications below carry 0xC0 on top: 0xCC is time-out, 0xC4 received data, 0xC1 nothing
  // pending.
  uartWrite(u, uart_reg::ier, ierReceived);
  u.rxWindow = bytes;
  u.rxWindowCount = 13;
  EXPECT_EQ(uartInterruptId(u), 0xCC) << "13 bytes, trigger 14";
  u.rxWindowCount = 14;
  EXPECT_EQ(uartInterruptId(u), 0xC4);
  std::string got;
  while (uartRead(u, uart_reg::lsr) & lsrDataReady) got.push_back(static_cast<char>(uartRead(u, uart_reg::data)));
  EXPECT_EQ(got, "0123456789abcd");
  // The array holds more than 14 characters, but rxWindowCount bounds the reads, so 'e' is never
  // delivered.
  EXPECT_EQ(u.rxWindowTaken, 14) << "what the line drops from its queue";
  EXPECT_EQ(uartInterruptId(u), 0xC1);

  // The transmit FIFO takes 16 bytes; a 17th is lost. THR empty only
  // once the line took the last.
  for (int i = 0; i < 17; ++i) uartWrite(u, uart_reg::data, static_cast<std::uint8_t>('A' + i));
  // 'A' + 16 is 'Q', the byte that found the FIFO full, so the text ends at 'P'.
  std::string sent;
  std::uint8_t b = 0;
  while (uartTakeTransmit(u, &b)) {
    sent.push_back(static_cast<char>(b));
    EXPECT_EQ(static_cast<bool>(uartRead(u, uart_reg::lsr) & lsrThrEmpty), sent.size() == 16) << sent.size();
  }
  EXPECT_EQ(sent, "ABCDEFGHIJKLMNOP");

  // Left untaken on purpose, so that turning the FIFOs off has a byte to discard.
  uartWrite(u, uart_reg::data, 'q');
  EXPECT_EQ(uartWrite(u, uart_reg::fcr, 0x00), uartFifoControl) << "off again: the line closes the window";
  EXPECT_TRUE(uartRead(u, uart_reg::lsr) & lsrThrEmpty) << "turning them off clears the transmitter";
  EXPECT_EQ(uartRead(u, uart_reg::iir) & 0xC0, 0);
}

// Requests are passed as a bit mask: 0x18 is IRQ 3 and 4, 0x02 is IRQ 1, and -1 means none may be
// delivered. The PIC's state is shared by the whole process, so it is reset at both ends to keep
// the mask from other tests.
TEST(Pic8259, NestedPrioritiesAndEndOfInterrupt) {
  resetPic();
  picWrite(kPicDataPort, 0x00);
  EXPECT_EQ(picPendingIrq(0x18), 3) << "IRQ 3 before IRQ 4";
  picAcknowledge(3);
  EXPECT_EQ(picPendingIrq(0x18), -1) << "nothing below IRQ 3 while it is in service";
  EXPECT_EQ(picPendingIrq(0x02), 1) << "a higher priority still comes through";
  // 0x20 is the non-specific end of interrupt, which takes IRQ 3 out of service.
  picWrite(kPicCommandPort, 0x20);
  EXPECT_EQ(picInService(), 0);
  picWrite(kPicDataPort, 0x08);
  EXPECT_EQ(picPendingIrq(0x18), 4) << "masked IRQ 3 is passed over";
  EXPECT_EQ(picRead(kPicDataPort), 0x08);
  resetPic();
}
