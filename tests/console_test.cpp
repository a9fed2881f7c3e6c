/*
 * Prints to the console and reads its lines back to check the ring of lines, the cuts for long
 * text, the echo to standard output and the behaviour without a buffer. Most tests start the
 * console themselves with the sizes they need; the last uses the fixture that starts all modules,
 * since it reads a log file.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"
#include "core/console.h"

// The console alone, stopped after each test as the shutdown stops it.
class Console : public ::testing::Test {
 protected:
  // Some tests have already stopped the console, or stop it midway, so ConsoleUnInit must bear
  // being called again.
  void TearDown() override { ConsoleUnInit(); }
};

TEST_F(Console, RingDropsTheOldestLineAtTheFourHundredth) {
  ConsoleInit(128, 400);
  for (int i = 0; i < 400; i++) ConsolePrintf("line %d\n", i);
  // The line being written takes one of the 400 places, which leaves 399 finished ones.
  EXPECT_EQ(ConsoleGetCount(), 399);
  EXPECT_STREQ(ConsoleGetLine(0), "line 1");
  EXPECT_STREQ(ConsoleGetLine(398), "line 399");
  // At or beyond the count (and below zero) the line being written comes back.
  ConsolePrintf("partial");
  EXPECT_STREQ(ConsoleGetLine(399), "partial");
  EXPECT_STREQ(ConsoleGetLine(5000), "partial");
  EXPECT_STREQ(ConsoleGetLine(-1), "partial");
  // Many more laps keep the count and the order.
  for (int i = 0; i < 1000; i++) ConsolePrintf("%d\n", i);
  EXPECT_EQ(ConsoleGetCount(), 399);
  // Of 0 to 999 the last 399 remain, so the oldest is 999 - 398 = 601.
  EXPECT_STREQ(ConsoleGetLine(0), "601");
  EXPECT_STREQ(ConsoleGetLine(398), "999");
}

TEST_F(Console, LongLineKeepsItsFirst127Characters) {
  ConsoleInit(128, 400);
  std::string a(300, 'a');
  ConsolePrintf("%s", a.c_str());
  ConsolePrintf("%s", "bbb");
  EXPECT_EQ(std::string(ConsoleGetLine(0)), std::string(127, 'a'));
  ConsolePrintf("\nnext\n");
  EXPECT_EQ(ConsoleGetCount(), 2);
  EXPECT_EQ(std::string(ConsoleGetLine(0)), std::string(127, 'a'));
  EXPECT_STREQ(ConsoleGetLine(1), "next");
  // The 2048-byte format buffer cuts what one call appends.
  ConsoleInit(4096, 4);
  std::string big(3000, 'c');
  ConsolePrintf("%s\n", big.c_str());
  // The cut removes the newline too, leaving 2047 characters and the terminating zero.
  EXPECT_EQ(strlen(ConsoleGetLine(0)), 2047u);
}

TEST_F(Console, IgnoredWithoutBufferOrFormat) {
  ConsolePrintf("before init\n");
  EXPECT_STREQ(ConsoleGetLine(0), "");
  ConsoleInit(128, 400);
  ConsolePrintf(nullptr);
  ConsoleUnInit();
  ConsolePrintf("after uninit\n");
  EXPECT_STREQ(ConsoleGetLine(0), "");
}

TEST_F(Console, EchoPrintsFinishedLinesOnly) {
  ConsoleInit(128, 400);
  EXPECT_EQ(ConsoleGetEcho(), 0);
  testing::internal::CaptureStdout();
  ConsolePrintf("silent\n");
  ConsoleSetEcho(1);
  ConsolePrintf("one\ntwo");
  // Echo is off before "two" gets its newline, so that line is never printed.
  ConsoleSetEcho(0);
  ConsolePrintf("\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\n");
  EXPECT_EQ(ConsoleEchoOn(), 1);
  EXPECT_EQ(ConsoleEchoOff(), 0);
}

TEST_F(ConsoleTest, UnInitLogsItsLine) {
  ConsoleUnInit();
  EXPECT_NE(ReadFile("boot.log").find("bt!: ConsoleUnInit: UnInitializing Console\n"),
            std::string::npos);
}
