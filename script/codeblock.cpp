#include "script/codeblock.h"

#include <unordered_map>
#include <vector>

#include "script/sstr.h"

const char codePrefix[CODE_PREFIX_LEN + 1] = "<code>";

int CodeOpIsValid(int op) {
  return (op >= OP_NULL && op <= OP_NOP) || (op >= OP_SHR_ASSIGN && op <= OP_MUL) ||
         (op >= OP_POST_DEC && op <= OP_NOT);
}

i32 CodeOpOperandSize(const u8 *code, i32 pc, i32 end) {
  i32 n = 0;
  switch (code[pc]) {
    case OP_PUSHV1: n = 1; break;
    case OP_EXEC: case OP_EXECR: case OP_PUSHV2: case OP_PUSHL: case OP_PUSHG:
    case OP_PUSHP: case OP_GOTO: case OP_IFZ: case OP_WHILEZ:
      n = 2;
      break;
    case OP_PUSHV: case OP_PUSHV4: case OP_PUSHPT: n = 4; break;
    case OP_TEXT: {
      i32 p = pc + 1;
      while (p < end && code[p]) p++;
      if (p >= end) return -1;
      return p + 1 - (pc + 1);
    }
    default: n = 0; break;
  }
  return pc + 1 + n <= end ? n : -1;
}

int CodeBlockIs(const u8 *code, u32 len) {
  return code && len >= CODE_PREFIX_LEN + 1 && memcmp(code, codePrefix, CODE_PREFIX_LEN) == 0;
}

i32 CodeBlockFindSection(const u8 *code, u32 len, int tag) {
  // Each step must move forward, so a damaged chain cannot loop.
  i32 pos = CODE_FIRST_SECTION;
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
  if (next < pos + CODE_SECTION_HEADER) return pos + CODE_SECTION_HEADER;
  return (u32)next > len ? (i32)len : next;
}

namespace {

struct StrSlot {
  SSTR *s;
  i32 uses;
};

// Handle h lives in slots[h - 1]; 0 is never a handle.
struct StrHandles {
  std::vector<StrSlot> slots;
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
    h.slots[it->second - 1].uses++;
    return it->second;
  }
  u32 handle;
  if (!h.freeList.empty()) {
    handle = h.freeList.back();
    h.freeList.pop_back();
  } else {
    h.slots.push_back({nullptr, 0});
    handle = (u32)h.slots.size();
  }
  h.slots[handle - 1] = {s, 1};
  h.byString[s] = handle;
  return handle;
}

SSTR *CodeStrGet(u32 handle) {
  StrHandles &h = Handles();
  if (handle == 0 || handle > h.slots.size()) return nullptr;
  return h.slots[handle - 1].s;
}

void CodeStrDrop(u32 handle) {
  StrHandles &h = Handles();
  if (handle == 0 || handle > h.slots.size() || !h.slots[handle - 1].s) return;
  StrSlot &slot = h.slots[handle - 1];
  SSTR *s = slot.s;
  if (--slot.uses <= 0) {
    // Forget the handle before the string may go, so its address can be reused.
    h.byString.erase(s);
    slot = {nullptr, 0};
    h.freeList.push_back(handle);
  }
  SStrFree(s);
}

i32 CodeStrCount(void) { return (i32)Handles().byString.size(); }
