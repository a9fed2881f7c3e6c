/*
 * Steps through the sections and operands of a compiled block, and keeps the table that stands
 * 32-bit handles in for string constants. The block readers hold no state and report a broken
 * chain or cut-off operand as -1 or a bounded offset. Puts and drops share one table, whose string
 * array is published for the inline lookup; each put needs one matching drop.
 */
#include "script/codeblock.h"

#include <unordered_map>
#include <vector>

#include "script/sstr.h"

const char codePrefix[CODE_PREFIX_LEN + 1] = "<code>";

i32 CodeOpOperandSize(const u8 *code, i32 pc, i32 end) {
  const i32 n = codeOps.op[code[pc]].bytes;
  if (n < 0) {  // a text and its NUL
    i32 p = pc + 1;
    while (p < end && code[p]) p++;
    if (p >= end) return -1;
    // The NUL counts: "ab" after an opcode at 10 has its NUL at 13, giving 3.
    return p + 1 - (pc + 1);
  }
  return pc + 1 + n <= end ? n : -1;
}

int CodeBlockIs(const u8 *code, u32 len) {
  return code && len >= CODE_PREFIX_LEN + 1 && memcmp(code, codePrefix, CODE_PREFIX_LEN) == 0;
}

i32 CodeBlockFindSection(const u8 *code, u32 len, int tag) {
  // Each step must move forward, so a damaged chain cannot loop.
  i32 pos = CODE_FIRST_SECTION;
  // The closing tag may be the string's own NUL at offset len, so only a search for the end tag
  // may look there.
  while ((u32)pos < len || ((u32)pos == len && tag == CODE_SECTION_END)) {
    if (code[pos] == tag) return pos;
    if (code[pos] == CODE_SECTION_END || (u32)pos + CODE_SECTION_HEADER > len) return -1;
    i32 next = CodeRead16(code + pos + 1);
    if (next <= pos) return -1;
    pos = next;
  }
  return -1;
}

i32 CodeBlockSectionEnd(const u8 *code, u32 len, i32 pos) {
  if ((u32)pos + CODE_SECTION_HEADER > len) return (i32)len;
  i32 next = CodeRead16(code + pos + 1);
  // A next offset inside the header leaves no data: pos 7 with next 8 ends at 10.
  if (next < pos + CODE_SECTION_HEADER) return pos + CODE_SECTION_HEADER;
  return (u32)next > len ? (i32)len : next;
}

SSTR **codeStrByHandle = nullptr;
u32 codeStrHandleCount = 0;

namespace {

// Handle h lives at index h - 1 of strings and uses; 0 is never a handle.
struct StrHandles {
  std::vector<SSTR *> strings;
  std::vector<i32> uses;
  std::vector<u32> freeList;
  std::unordered_map<SSTR *, u32> byString;
};

StrHandles &Handles() {
  static StrHandles h;
  return h;
}

}  // namespace

u32 CodeStrPut(SSTR *s) {
  if (!s) return 0;
  StrHandles &h = Handles();
  auto it = h.byString.find(s);
  if (it != h.byString.end()) {
    h.uses[it->second - 1]++;
    return it->second;
  }
  u32 handle;
  if (!h.freeList.empty()) {
    handle = h.freeList.back();
    h.freeList.pop_back();
  } else {
    h.strings.push_back(nullptr);
    h.uses.push_back(0);
    handle = (u32)h.strings.size();
    // Growing may move the storage, so the published pointer is renewed; reusing a free handle
    // moves nothing.
    codeStrByHandle = h.strings.data();
    codeStrHandleCount = handle;
  }
  h.strings[handle - 1] = s;
  h.uses[handle - 1] = 1;
  h.byString[s] = handle;
  return handle;
}

void CodeStrDrop(u32 handle) {
  StrHandles &h = Handles();
  if (handle == 0 || handle > h.strings.size() || !h.strings[handle - 1]) return;
  SSTR *s = h.strings[handle - 1];
  if (--h.uses[handle - 1] <= 0) {
    // Forget the handle before the string may go, so its address can be reused.
    h.byString.erase(s);
    h.strings[handle - 1] = nullptr;
    h.uses[handle - 1] = 0;
    h.freeList.push_back(handle);
  }
  // Every counted use holds its own reference, so one goes even while the handle stays.
  SStrFree(s);
}

i32 CodeStrCount(void) { return (i32)Handles().byString.size(); }
