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
// read past its end. The steps before the last depend on those bytes alone, not
// on the length: a text that grows at its end is hashed on from where the steps
// of its shorter text stood (see SStrJoin).
struct HashState {
  uint64_t a, b;
};
const HashState kHashStart = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull};

inline void HashStep(HashState &h, const unsigned char *p) {
  h.a = Rotl(h.a, 23) + Fold(Load64(p) ^ kK0, Load64(p + 8) ^ kK1);
  h.b = Rotl(h.b, 23) + Fold(Load64(p + 16) ^ kK2, Load64(p + 24) ^ kK3);
}
// The steps a text of length n takes before its last: 32 bytes each, leaving 1 to 32.
inline u32 HashSteps(u32 n) { return n > 16 ? (n - 1) / 32 : 0; }
// The last step and the length of a text of more than 16 bytes: last is its last
// m = min(length, 32) bytes, h the state after its HashSteps(length) steps.
inline uint64_t HashEnd(HashState h, const unsigned char *last, u32 m, u32 length) {
  h.a = Rotl(h.a, 23) + Fold(Load64(last) ^ kK0, Load64(last + 8) ^ kK1);
  h.b = Rotl(h.b, 23) + Fold(Load64(last + m - 16) ^ kK2, Load64(last + m - 8) ^ kK3);
  return Fold(h.a ^ kK1 ^ length, h.b ^ kK0);
}

uint64_t Hash(const char *text, u32 length) {
  const unsigned char *p = (const unsigned char *)text;
  if (__builtin_expect(length <= 16, 1)) {
    uint64_t w0 = 0, w1 = 0;
    if (length >= 8) {
      w0 = Load64(p);
      w1 = Load64(p + length - 8);
    } else if (length >= 4) {
      w0 = Load32(p);
      w1 = Load32(p + length - 4);
    } else if (length) {
      w0 = (uint64_t)p[0] << 16 | (uint64_t)p[length >> 1] << 8 | p[length - 1];
    }
    return Fold(w0 ^ kK0 ^ length, w1 ^ kK1);
  }
  HashState h = kHashStart;
  u32 n = length;
  if (n > 32) {
    for (; n > 32; p += 32, n -= 32) HashStep(h, p);
    p += n;
    n = 32;
    p -= 32;
  }
  return HashEnd(h, p, n, length);
}

// ---- Joins --------------------------------------------------------------------

// The strings SStrJoin made or found last, with the hash state after their
// steps (HashSteps of their length): a string built by appends onto the last
// one's result is hashed on from there. Their texts hold no NUL. A string's
// sJoin names its slot while the slot is its own; a new header starts without
// one, and a text shortened in place drops it.
struct Joined {
  const SSTR *s;
  HashState h;
};
enum { JOINED_BITS = 4 };
Joined joined[1 << JOINED_BITS];
inline const Joined *JoinedOf(const SSTR *s) {
  const Joined *j = (const Joined *)s->sJoin;
  return j && j->s == s ? j : nullptr;
}

// The text of a join read 32 bytes at a time without making it: the first la
// bytes from a, the rest from b; a read across the seam is put together in spare.
struct Seam {
  const unsigned char *a, *b;
  u32 la;
  unsigned char spare[32];
  // The m (at most 32) bytes from off on.
  const unsigned char *At(u32 off, u32 m) {
    if (off + m <= la) return a + off;
    if (off >= la) return b + (off - la);
    memcpy(spare, a + off, la - off);
    memcpy(spare + (la - off), b, m - (la - off));
    return spare;
  }
};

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
  s->sJoin = nullptr;
  return s;
}

// A header holding len bytes of text still to be written and its NUL.
SSTR *NewText(u32 len) {
  SSTR *s = NewHeader();
  s->sLen = len;
  s->sText = (char *)MemAlloc((size_t)len + 1);
  s->sText[len] = 0;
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
  SSTR *s = NewText(len);
  memcpy(s->sText, text, len);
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
  s->sJoin = nullptr;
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

u32 SStrTextLength(const SSTR *s) {
  if (!s || !s->sText) return 0;
  return JoinedOf(s) ? s->sLen : (u32)strlen(s->sText);
}

SSTR *SStrJoin(const SSTR *a, u32 aLength, const char *b, u32 bLength) {
  const u32 n = aLength + bLength;
  Seam seam = {(const unsigned char *)a->sText, (const unsigned char *)b, aLength, {}};
  // The hash of the joined text, from where the steps of a's stood when a was joined last.
  HashState h = kHashStart;
  u32 step = 0;
  const Joined *from = JoinedOf(a);
  if (from && a->sLen == aLength) {
    h = from->h;
    step = HashSteps(aLength);
  }
  uint64_t hash;
  if (n <= 16) {
    hash = Hash((const char *)seam.At(0, n), n);
  } else {
    for (const u32 steps = HashSteps(n); step < steps; step++) HashStep(h, seam.At(step * 32, 32));
    const u32 m = n < 32 ? n : 32;
    hash = HashEnd(h, seam.At(n - m, m), m, n);
  }
  SSTR *s = sstrTable.Find(hash, [&](const SSTR *t) {
    return t->sLen == n && memcmp(t->sText, a->sText, aLength) == 0 && memcmp(t->sText + aLength, b, bLength) == 0;
  });
  if (s) {
    TakeReference(s);
  } else {
    s = NewText(n);
    memcpy(s->sText, a->sText, aLength);
    memcpy(s->sText + aLength, b, bLength);
    s->sNum = 1;
    sstrTable.Insert(hash, s);
  }
  Joined &slot = joined[OpenHash((uintptr_t)s, JOINED_BITS)];
  slot = {s, h};
  s->sJoin = &slot;
  return s;
}
