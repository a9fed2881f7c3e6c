/*
 * Checks key bindings from three sides: direct calls to BindCreate and BindExecute, events sent
 * through InputDispatch, and the console commands bind, bindlist and bindclear. Commands
 * registered with Record log their name and arguments in calls, which shows what a key press ran.
 * Commands have to be registered before they are bound, because binding an unknown name fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "core/bind.h"
#include "media/input.h"

namespace {

// Shared by the tests in this file, so a test that checks it clears it first.
std::vector<std::string> calls;

// Takes the name from the command itself, so one handler can serve several commands and still tell
// them apart.
void Record(Command *c, const char *args) { calls.push_back(std::string(c->name) + "|" + args); }

InputEvent Key(i32 code, u32 flags) { return InputEvent{INPUT_TYPE_KEYBOARD, code, flags, 0, 0}; }

}  // namespace

TEST_F(ConsoleTest, PlusCommandRunsOnDownAndMinusOnUp) {
  calls.clear();
  BindInit();
  CommandRegister("+fire", Record);
  CommandRegister("-fire", Record);
  CommandRegister("say", Record);
  // The text splits at the first run of spaces: the command is "+fire" and its arguments are "now
  // please".
  ASSERT_NE(BindCreate(97, "+fire  now please"), nullptr);
  InputEvent down = Key(97, INPUT_FLAG_DOWN | INPUT_FLAG_SHIFT);
  InputEvent up = Key(97, INPUT_FLAG_UP);
  InputEvent repeat = Key(97, INPUT_FLAG_REPEAT);
  InputEvent other = Key(98, INPUT_FLAG_DOWN);
  // Shift is held here but the bind still matches. Key-up runs "-fire" with the same arguments,
  // while a repeat or an unbound key returns 0.
  EXPECT_EQ(BindExecute(&down), 1);
  EXPECT_EQ(BindExecute(&up), 1);
  EXPECT_EQ(BindExecute(&repeat), 0);
  EXPECT_EQ(BindExecute(&other), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"+fire|now please", "-fire|now please"}));
  // Rebinding without "+" keeps the key-up command; the handler stack reaches the bind.
  calls.clear();
  BindCreate(97, "say hi");
  EXPECT_EQ(BindCount(), 1);
  InputDispatch(&down);
  InputDispatch(&up);
  // The kept "-fire" is given the new bind's arguments, hence "hi" and not "now please".
  EXPECT_EQ(calls, (std::vector<std::string>{"say|hi", "-fire|hi"}));
}

TEST_F(ConsoleTest, BadBindsAreRefusedWithTheirMessages) {
  EXPECT_EQ(BindCreate(97, "   "), nullptr);
  EXPECT_EQ(BindCreate(97, "nosuch arg"), nullptr);
  EXPECT_EQ(BindCount(), 0);
  std::string errors = ReadFile("error.log");
  EXPECT_NE(errors.find("err: BindCreate: empty bind - nothing to do\n"), std::string::npos);
  EXPECT_NE(errors.find("err: BindCreate: bind nosuch - no such command\n"), std::string::npos);
  // A "+" command without its "-" partner has no key-up command; no handler runs by name.
  CommandRegister("+solo", nullptr);
  BindCreate(98, "+solo");
  InputEvent up = Key(98, INPUT_FLAG_UP), down = Key(98, INPUT_FLAG_DOWN);
  EXPECT_EQ(BindExecute(&up), 0);
  // The bind counts as executed even though "+solo" has a null handler.
  EXPECT_EQ(BindExecute(&down), 1);
}

TEST_F(ConsoleTest, BindCommandsWorkBeforeBindInit) {
  calls.clear();
  // "autoexec.cfg" runs before the bindings start; its binds must survive BindInit.
  CommandRegister("say", Record);
  CommandExec("bind tilde say hello");
  CommandExec("bind F1 say help");
  CommandExec("bind nokey say x");
  CommandExec("bind a nosuch");
  CommandExec("bind a");
  // Of the five lines only tilde and F1 bind; the others fail on an unknown key, an unknown
  // command and a missing command.
  EXPECT_EQ(BindCount(), 2);
  BindInit();
  EXPECT_EQ(BindCount(), 2);
  InputEvent tilde = Key(96, INPUT_FLAG_DOWN);
  InputDispatch(&tilde);
  EXPECT_EQ(calls, (std::vector<std::string>{"say|hello"}));
  CommandExec("bindlist");
  CommandExec("bindclear");
  CommandExec("bindlist");
  EXPECT_EQ(BindCount(), 0);
  // "say hello" ran on the key press but prints nothing here, as Record writes only to calls. The
  // bind messages repeat the key as typed, while bindlist shows its own spelling, TILDE.
  EXPECT_EQ(ConsoleText(),
            "Command \"say hello\" Bound to tilde\n"
            "Command \"say help\" Bound to F1\n"
            "wrn: Bind: no key named nokey - nothing bound\n"
            "err: BindCreate: bind nosuch - no such command\n"
            "Command nosuch doesnt exist\n"
            "Usage: Bind <key> <command>.\n"
            "TILDE                say hello\n"
            "F1                   say help\n"
            "2 key bindings\n"
            "Clearing bindlist (was 2 entries)\n"
            "0 key bindings\n"
            "\n");
  BindUnInit();
  EXPECT_EQ(BindExecute(&tilde), 0);
}
