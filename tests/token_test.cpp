/*
 * Checks the script tokenizer and the walk over compiled code blocks. The tokenizer tests share
 * one pattern: CompileTokenStart sets the source text, then CompileGetToken is called for one
 * token at a time, with the read position held in the global cSrc. Tokens() runs that loop and
 * flattens its results into one string, so that a row of expected text covers classes, opcodes,
 * texts and errors together. The code block test needs no tokenizer state: it feeds small byte
 * arrays to the section and operand helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/codeblock.h"
#include "script/token.h"

namespace {

// Tokens of src as "class:opcode:text" until the end token or an error
// ("!result:text").
std::string Tokens(const std::string &src, int size = TOKEN_TEXT_MAX) {
  // One byte more than the limit, for the terminator: size counts text characters only.
  std::vector<char> text((size_t)size + 1);
  std::string out;
  CompileTokenStart(src.c_str());
  // The guard bounds a tokenizer that never reaches its end token; the " ..." added below then
  // makes the comparison fail instead of hanging the test.
  for (int guard = 0; guard < 100; guard++) {
    int token = 0;
    int rc = CompileGetToken(text.data(), &token, size);
    if (!out.empty()) out += " ";
    // On an error the text buffer holds the message, and reading stops there.
    if (rc) return out + "!" + std::to_string(rc) + ":" + text.data();
    // The class sits above the low byte and the opcode in it: ">>=" gives 2 * 256 + 32 = 544,
    // printed as "2:32:>>=".
    out += std::to_string(token >> 8) + ":" + std::to_string(token & 0xFF) + ":" + text.data();
    if ((token >> 8) == TOKEN_EOF) return out;
  }
  return out + " ...";
}

TEST(Token, LexicalRules) {
  struct Row {
    const char *src;
    const char *tokens;
  } rows[] = {
      {"", "1:0:"},
      {" \t\r\n\x01\x1f ", "1:0:"},
      {"// note", "3:0: note 1:0:"},
      {"/* a // b */x", "3:0: a // b  15:0:x 1:0:"},
      {">>=", "2:32:>>= 1:0:"},
      {">> =", "2:54:>> 2:42:= 1:0:"},
      {"a--b", "15:0:a 2:62:-- 15:0:b 1:0:"},
      {"a+++b", "15:0:a 2:63:++ 2:57:+ 15:0:b 1:0:"},
      {"`\\^=!", "2:66:` 2:46:\\ 2:35:^= 2:68:! 1:0:"},
      {"{}()[];,", "8:0:{ 9:0:} 10:0:( 11:0:) 6:0:[ 7:0:] 13:0:; 4:0:, 1:0:"},
      {"\"\\n\\t\\\"\\q\"", "12:0:\n\t\"q 1:0:"},
      {"\"\\a\\b\\f\\r\\v\\\\\\'\"", "12:0:\a\b\f\r\v\\' 1:0:"},
      {"\"\"", "12:0: 1:0:"},
      {"'A'", "14:0:065 1:0:"},
      {"'''", "14:0:039 1:0:"},
      {"'ab'", "!2:I don't recognize this character: '"},
      {"12ab _x9", "14:0:12 15:0:ab 15:0:_x9 1:0:"},
      {"\xC3\xA9", "!2:I don't recognize this character: \xC3"},
      {"^", "!2:I don't recognize this character: ^"},
      {"/* open", "!1:'/*' comment missing matching '*/' before EOF"},
      {"\"open", "!1:Unexpected EOF! You are missing a final \" to your quote!"},
      {"\"open\\", "!1:Unexpected EOF! You are missing a final \" to your quote!"},
  };
  for (const Row &row : rows) EXPECT_EQ(Tokens(row.src), row.tokens) << row.src;
}

TEST(Token, TextLimitIsTheBufferSize) {
  // Exactly at the limit. The quotes around it do not count, so the string passes, while one more
  // x gives result 3.
  std::string full(TOKEN_TEXT_MAX, 'x');
  EXPECT_EQ(Tokens("\"" + full + "\""), "12:0:" + full + " 1:0:");
  EXPECT_EQ(Tokens("\"" + full + "x\"").substr(0, 2), "!3");
  EXPECT_EQ(Tokens("//" + full + "x").substr(0, 2), "!3");
  EXPECT_EQ(Tokens("/*" + full + "x*/").substr(0, 2), "!3");
  // Names and numbers are bounded the same way instead of overrunning.
  EXPECT_EQ(Tokens(full + "x").substr(0, 2), "!3");
  EXPECT_EQ(Tokens(std::string(TOKEN_TEXT_MAX + 1, '7')).substr(0, 2), "!3");
  EXPECT_EQ(Tokens("abcdef", 3).substr(0, 2), "!3");
}

TEST(Token, HandBackReturnsTheSameTokenOnce) {
  char text[TOKEN_TEXT_MAX + 1];
  int token = 0;
  CompileTokenStart("a b");
  EXPECT_EQ(CompileRegetToken(), 2);
  EXPECT_EQ(CompileUngetToken(), 2);  // nothing read yet
  ASSERT_EQ(CompileGetToken(text, &token, TOKEN_TEXT_MAX), 0);
  // The position just past "a", which a hand-back followed by CompileRegetToken must restore.
  const char *afterA = cSrc;
  EXPECT_EQ(CompileUngetToken(), 0);
  EXPECT_EQ(CompileUngetToken(), 2);  // only one token goes back
  EXPECT_EQ(CompileRegetToken(), 0);
  EXPECT_EQ(cSrc, afterA);
  // Taking the token back again made it available for another hand-back, so the next read gives
  // "a" a second time and only then "b".
  EXPECT_EQ(CompileUngetToken(), 0);
  ASSERT_EQ(CompileGetToken(text, &token, TOKEN_TEXT_MAX), 0);
  EXPECT_STREQ(text, "a");
  ASSERT_EQ(CompileGetToken(text, &token, TOKEN_TEXT_MAX), 0);
  EXPECT_STREQ(text, "b");
  EXPECT_STREQ(CompileTokenDescription(TOKEN_UNDEFINED), "undefined label `%s' ");
  EXPECT_STREQ(CompileTokenDescription(5), "this operation");
}

TEST(CodeBlock, SectionWalkStopsOnDamagedChains) {
  // prefix, code section (one pop), req section, end tag
  const u8 good[] = {'<', 'c', 'o', 'd', 'e', '>', 0, 3, 11, 0, OP_POP, 4, 20, 0,
                     1, 0, 0, 0, 0, 0, 0};
  // Leaves out the last byte, so len is 20, the index of the end tag itself. Each earlier section
  // starts with a tag and the two-byte offset of the next one, low byte first: the code section at
  // 7 leads to 11, and that one to 20.
  u32 len = sizeof(good) - 1;
  EXPECT_TRUE(CodeBlockIs(good, len));
  EXPECT_EQ(CodeBlockFindSection(good, len, CODE_SECTION_CODE), 7);
  EXPECT_EQ(CodeBlockSectionEnd(good, len, 7), 11);
  EXPECT_EQ(CodeBlockFindSection(good, len, CODE_SECTION_REQ), 11);
  EXPECT_EQ(CodeBlockFindSection(good, len, CODE_SECTION_NAMES), -1);
  EXPECT_EQ(CodeBlockFindSection(good, len, CODE_SECTION_END), 20);
  u8 loop[sizeof(good)];
  memcpy(loop, good, sizeof(good));
  loop[8] = 7;  // points at itself
  EXPECT_EQ(CodeBlockFindSection(loop, len, CODE_SECTION_REQ), -1);
  loop[8] = 200;  // points past the end
  EXPECT_EQ(CodeBlockFindSection(loop, len, CODE_SECTION_REQ), -1);
  // The stored offset of 200 is cut to len, so a caller scanning the section stays inside the
  // block.
  EXPECT_EQ(CodeBlockSectionEnd(loop, len, 7), (i32)len);
  EXPECT_FALSE(CodeBlockIs(good, 7));
  // Operands that would run past the end are refused.
  const u8 cut[] = {OP_PUSHV4, 1, 2};
  EXPECT_EQ(CodeOpOperandSize(cut, 0, 3), -1);
  const u8 text[] = {OP_TEXT, 'h', 'i', 0, OP_POP};
  // The operand is the text with its terminator: 'h', 'i' and 0 make 3 bytes. With a length of 3
  // the terminator falls outside, and the result is -1.
  EXPECT_EQ(CodeOpOperandSize(text, 0, 5), 3);
  EXPECT_EQ(CodeOpOperandSize(text, 0, 3), -1);
}

}  // namespace
