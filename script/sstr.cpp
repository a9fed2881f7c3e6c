#include "script/sstr.h"

#include "core/balloc.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/system.h"
#include "script/code.h"

SSTR *sstrEmpty = nullptr;

namespace {

SSTR *sstrHash[SSTR_HASH_SIZE];
BAlloc sstrHeaderBAlloc;

// A hash of the whole text, eight bytes at a time: names that share their
// first byte and length (and every "<code>" block) spread over the buckets.
u32 Bucket(const char *text, u32 length) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
  const unsigned char *p = (const unsigned char *)text;
  u32 n = length;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    memcpy(&w, p, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  if (n) {
    uint64_t w = 0;
    memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  }
  h ^= h >> 32;
  h *= 0x9E3779B97F4A7C15ull;
  return (u32)(h >> 51) % SSTR_HASH_SIZE;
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
SSTR *Lookup(const char *text, u32 length) {
  for (SSTR *s = sstrHash[Bucket(text, length)]; s; s = s->sNext)
    if (s->sLen == length && memcmp(s->sText, text, length) == 0) return s;
  return nullptr;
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

// The link that points at s in bucket b, or NULL.
SSTR **FindLink(const SSTR *s, u32 b) {
  for (SSTR **link = &sstrHash[b]; *link; link = &(*link)->sNext)
    if (*link == s) return link;
  return nullptr;
}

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
  memset(sstrHash, 0, sizeof(sstrHash));
  BAllocInit(&sstrHeaderBAlloc, "sstrHeaderBAlloc", (i32)sizeof(SSTR), 4096,
             BALLOC_FLAG_NODATAINDEX, nullptr, nullptr, nullptr);
  char empty[1] = {0};
  sstrEmpty = SStrNew(empty, -1, 1);
}

void SStrUnInit(void) {
  if (sstrEmpty) sstrEmpty = SStrFree(sstrEmpty);
  BAllocFree(&sstrHeaderBAlloc);
  // The headers went with the pool: forget the chains that pointed into it.
  memset(sstrHash, 0, sizeof(sstrHash));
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
  if (hashed) {
    SSTR *found = Lookup(text, len);
    if (found) return TakeReference(found);
  }
  SSTR *s = NewHeader();
  s->sLen = len;
  s->sText = (char *)MemAlloc((size_t)len + 1);
  memcpy(s->sText, text, len);
  s->sText[len] = 0;
  if (hashed) {
    u32 b = Bucket(s->sText, len);
    s->sNum = 1;
    s->sNext = sstrHash[b];
    sstrHash[b] = s;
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
  if (SSTR **link = FindLink(s, Bucket(s->sText, s->sLen))) {
    *link = s->sNext;
    s->sNext = nullptr;
    return;
  }
  Log(LOG_ERROR, "SStrHashFree: argh! no hash entry for\n");
  Log(LOG_ERROR, "%s\n", s->sText);
  SysExit(SYSEXIT_FATAL);
}

void SStrRehash(SSTR *s, u32 length) {
  if (!s) return;
  // The caller shortened the text in place, which changed the hash of its
  // bytes: the record sits in the bucket of the text it was linked with.
  SSTR **link = s->sNum >= 0 ? FindLink(s, Bucket(s->sText, s->sLen)) : nullptr;
  for (u32 b = 0; s->sNum >= 0 && !link && b < SSTR_HASH_SIZE; b++) link = FindLink(s, b);
  if (link) {
    *link = s->sNext;
    s->sNext = nullptr;
  } else {
    SStrHashFree(s);  // logs what is wrong with s
  }
  s->sLen = length;
  if (s->sNum < 0) return;
  u32 b = Bucket(s->sText, length);
  s->sNext = sstrHash[b];
  sstrHash[b] = s;
}
