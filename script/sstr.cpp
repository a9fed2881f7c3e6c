#include "script/sstr.h"

#include "core/balloc.h"
#include "core/opentable.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/system.h"
#include "script/code.h"

SSTR *sstrEmpty = nullptr;

namespace {

// The public strings by the hash of their text. The table grows with them, so a
// look-up stays about one probe however many strings a game keeps.
OpenTable<SSTR> sstrTable;
BAlloc sstrHeaderBAlloc;

uint64_t Load64(const unsigned char *p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return w;
}
uint64_t Rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }
// The two halves of the 128-bit product, folded.
uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 p = (unsigned __int128)a * b;
  return (uint64_t)p ^ (uint64_t)(p >> 64);
}

const uint64_t kK0 = 0xA0761D6478BD642Full, kK1 = 0xE7037ED1A0B428DBull,
               kK2 = 0x8EBC6AF09C88C6E3ull, kK3 = 0x589965CC75374CC3ull;

uint64_t Load32(const unsigned char *p) {
  u32 w;
  memcpy(&w, p, 4);
  return w;
}

// A hash of the whole text, 32 bytes a step. The products of a step do not wait
// for each other or for the sums, whose chain is a rotate and an add, so a long
// text (every string a script builds by appending) is hashed at the multiplier's
// throughput rather than at its latency. Short texts (names, words) take one
// product. The loads that finish a text overlap bytes hashed already rather than
// read past its end.
uint64_t Hash(const char *text, u32 length) {
  const unsigned char *p = (const unsigned char *)text;
  u32 n = length;
  if (n <= 16) {
    uint64_t w0 = 0, w1 = 0;
    if (n >= 8) {
      w0 = Load64(p);
      w1 = Load64(p + n - 8);
    } else if (n >= 4) {
      w0 = Load32(p);
      w1 = Load32(p + n - 4);
    } else if (n) {
      w0 = (uint64_t)p[0] << 16 | (uint64_t)p[n >> 1] << 8 | p[n - 1];
    }
    return Fold(w0 ^ kK0 ^ length, w1 ^ kK1);
  }
  uint64_t a = 0x243F6A8885A308D3ull ^ length, b = 0x13198A2E03707344ull;
  if (n > 32) {
    for (; n > 32; p += 32, n -= 32) {
      a = Rotl(a, 23) + Fold(Load64(p) ^ kK0, Load64(p + 8) ^ kK1);
      b = Rotl(b, 23) + Fold(Load64(p + 16) ^ kK2, Load64(p + 24) ^ kK3);
    }
    p += n;
    n = 32;
    p -= 32;
  }
  a = Rotl(a, 23) + Fold(Load64(p) ^ kK0, Load64(p + 8) ^ kK1);
  b = Rotl(b, 23) + Fold(Load64(p + n - 16) ^ kK2, Load64(p + n - 8) ^ kK3);
  return Fold(a ^ kK1, b ^ kK0);
}

// Folds the line ends of a C string to LF and drops every '~', writing over the
// text itself; returns the new length. Nothing is written while nothing changed,
// so texts that need no folding may live in read-only memory.
u32 Normalise(char *text) {
  char *in = text, *out = text;
  while (*in) {
    char c = *in;
    if (c == '\r' || c == '\n') {
      char pair = c == '\r' ? '\n' : '\r';
      if (out != in || c != '\n') *out = '\n';
      out++;
      in += in[1] == pair ? 2 : 1;
    } else if (c == '~') {
      in++;
    } else {
      if (out != in) *out = c;
      out++;
      in++;
    }
  }
  if (out != in) *out = 0;
  return (u32)(out - text);
}

// Equal texts of equal length; the stored NUL is not compared, so a caller's
// explicit length never makes us read past what it handed over.
SSTR *Lookup(const char *text, u32 length, uint64_t hash) {
  return sstrTable.Find(hash, [text, length](const SSTR *s) {
    return s->sLen == length && memcmp(s->sText, text, length) == 0;
  });
}
SSTR *Lookup(const char *text, u32 length) { return Lookup(text, length, Hash(text, length)); }

// Links s under the hash of its text. Of two strings with one text (a text
// shortened in place by SStrRehash), the one linked last is the one found.
void Link(SSTR *s) {
  const uint64_t h = Hash(s->sText, s->sLen);
  OpenTable<SSTR>::Slot *mine = sstrTable.Insert(h, s);
  OpenTable<SSTR>::Slot *first = sstrTable.FindSlot(h, [s](const SSTR *t) {
    return t->sLen == s->sLen && memcmp(t->sText, s->sText, s->sLen) == 0;
  });
  if (first != mine) {
    mine->value = first->value;
    first->value = s;
  }
}

// One more reference of a public string; the count overflowing into the state
// values would corrupt the string, so that is a fatal stop.
SSTR *TakeReference(SSTR *s) {
  s->sNum = WrapAdd(s->sNum, 1);
  if (s->sNum == 1) Log(LOG_ERROR, "SStrAlloc: sNum==1, shouldnt be possible!\n");
  if (s->sNum < 0) {
    Log(LOG_ERROR, "SStrAlloc: struct sNum overflow, going down....\n");
    SysExit(SYSEXIT_FATAL);
  }
  return s;
}

// The slot of s under the hash of its text as it stands, or NULL.
OpenTable<SSTR>::Slot *SlotOf(SSTR *s) { return sstrTable.SlotOf(Hash(s->sText, s->sLen), s); }

SSTR *NewHeader(void) {
  SSTR *s = (SSTR *)BAllocAlloc(&sstrHeaderBAlloc, nullptr);
  s->sText = nullptr;
  s->sLen = 0;
  s->sNum = 0;
  s->sNext = nullptr;
  return s;
}

void ReleaseHeader(SSTR *s) {
  s->sNum = SSTR_FREED;
  BAllocRelease(&sstrHeaderBAlloc, s, -1);
}

BRUME_NORETURN void InvalidFree(void) {
  Log(LOG_ERROR, "SStrFree: Attempt to free invalid SSTR.\n");
  SysExit(SYSEXIT_FATAL);
}

}  // namespace

void SStrInit(void) {
  Log(LOG_BOOT, "Current SSTR size [%d]\n", (int)sizeof(SSTR));
  sstrTable.Clear();
  BAllocInit(&sstrHeaderBAlloc, "sstrHeaderBAlloc", (i32)sizeof(SSTR), 4096,
             BALLOC_FLAG_NODATAINDEX, nullptr, nullptr, nullptr);
  char empty[1] = {0};
  sstrEmpty = SStrNew(empty, -1, 1);
}

void SStrUnInit(void) {
  if (sstrEmpty) sstrEmpty = SStrFree(sstrEmpty);
  BAllocFree(&sstrHeaderBAlloc);
  // The headers went with the pool: forget the slots that pointed into it.
  sstrTable.Clear();
  Log(LOG_BOOT, "SStrUnInit: UnInitialization complete\n");
}

SSTR *SStrNew(char *text, i32 length, int hashed) {
  static char empty[1] = {0};
  if (!text) {
    text = empty;
    length = 0;
  }
  u32 len = length == -1 ? Normalise(text) : (u32)length;
  if (length < -1) len = 0;
  uint64_t h = 0;
  if (hashed) {
    h = Hash(text, len);
    SSTR *found = Lookup(text, len, h);
    if (found) return TakeReference(found);
  }
  SSTR *s = NewHeader();
  s->sLen = len;
  s->sText = (char *)MemAlloc((size_t)len + 1);
  memcpy(s->sText, text, len);
  s->sText[len] = 0;
  if (hashed) {
    s->sNum = 1;
    sstrTable.Insert(h, s);
  } else {
    s->sNum = SSTR_UNHASHED;
  }
  return s;
}

SSTR *SStrAlloc(SSTR *s) {
  if (!s) return nullptr;
  switch (s->sNum) {
    case SSTR_PRIVATE: {
      SSTR *pub = SStrGetPublic(s);
      // Without its public string the header has nothing to count on.
      return pub == s ? s : TakeReference(pub);
    }
    case SSTR_UNHASHED:
      return SStrNew(s->sText, (i32)s->sLen, 0);
    case SSTR_WRAPPER:
      return SStrNew(s->sText, (i32)s->sLen, 1);
    default:
      if (s->sNum < 0) {
        Log(LOG_ERROR, "SStrAlloc: Attempt to use invalid SSTR.\n");
        SysExit(SYSEXIT_FATAL);
      }
      return TakeReference(s);
  }
}

SSTR *SStrFree(SSTR *s) {
  if (!s) {
    Log(LOG_ERROR, "SStrFree passed Null Pointer\n");
    return nullptr;
  }
  switch (s->sNum) {
    case SSTR_FREED:
      InvalidFree();
    case SSTR_WRAPPER:
      ReleaseHeader(s);
      return nullptr;
    case SSTR_PRIVATE: {
      SSTR *pub = SStrGetPublic(s);
      if (pub == s) return nullptr;
      s->sText = nullptr;
      ReleaseHeader(s);
      s = pub;
      break;
    }
    case SSTR_UNHASHED:
      break;
    default:
      if (s->sNum < 0) InvalidFree();
      break;
  }
  if (s->sNum >= 0) {
    if (s->sNum == 0) {
      Log(LOG_ERROR, "SStrFree passed a SStr->sNum==0\n");
      return nullptr;
    }
    if (--s->sNum > 0) return nullptr;
  }
  // The hook runs while the text is intact: a code block still lists its constants.
  CodeFreeHook(s);
  SStrHashFree(s);
  MemFree(s->sText, (int64_t)s->sLen + 1);
  s->sText = nullptr;
  ReleaseHeader(s);
  return nullptr;
}

SSTR *SStrWrap(const char *text) {
  SSTR *s = NewHeader();
  s->sText = const_cast<char *>(text ? text : "");
  s->sLen = (u32)strlen(s->sText);
  s->sNum = SSTR_WRAPPER;
  return s;
}

SSTR *SStrPrivate(SSTR *s) {
  if (!s || s->sNum == SSTR_PRIVATE) return s;
  SSTR *p = NewHeader();
  p->sText = s->sText;
  p->sLen = s->sLen;
  p->sNum = SSTR_PRIVATE;
  return p;
}

SSTR *SStrGetPublic(SSTR *s) {
  if (!s || s->sNum != SSTR_PRIVATE) return s;
  SSTR *pub = s->sText ? Lookup(s->sText, s->sLen) : nullptr;
  if (!pub) {
    Log(LOG_ERROR, "SStrGetPublic: couldnt find SSTR in hash table!\n");
    return s;
  }
  return pub;
}

void SStrHashFree(SSTR *s) {
  if (!s || s->sNum == SSTR_UNHASHED) return;
  if (s->sNum < 0) {
    Log(LOG_ERROR, "SStrHashFree: AGH!, negative sNum\n");
    return;
  }
  if (OpenTable<SSTR>::Slot *slot = SlotOf(s)) {
    sstrTable.Erase(slot);
    return;
  }
  Log(LOG_ERROR, "SStrHashFree: argh! no hash entry for\n");
  Log(LOG_ERROR, "%s\n", s->sText);
  SysExit(SYSEXIT_FATAL);
}

void SStrRehash(SSTR *s, u32 length) {
  if (!s) return;
  // The caller shortened the text in place, which changed the hash of its
  // bytes: the record sits under the hash of the text it was linked with.
  OpenTable<SSTR>::Slot *slot = s->sNum >= 0 ? SlotOf(s) : nullptr;
  for (size_t i = 0; s->sNum >= 0 && !slot && i < sstrTable.slots.size(); i++)
    if (sstrTable.slots[i].value == s) slot = &sstrTable.slots[i];
  if (slot) sstrTable.Erase(slot);
  else SStrHashFree(s);  // logs what is wrong with s
  s->sLen = length;
  if (s->sNum < 0) return;
  Link(s);
}
