#include "script/code.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "core/log.h"
#include "script/disasm.h"
#include "script/property.h"
#include "script/sstr.h"

u32 codeFlags = 0;
i32 codeMaxInstr = CODE_MAX_INSTR_DEFAULT;
void (*codeLibraryInitHook)(void) = nullptr;
void (*codeLibraryUnInitHook)(void) = nullptr;

namespace {

struct CodeEvent {
  const char *label;
  u32 bit;
};

// Table order decides which bit a label gets: the first equal label wins.
const CodeEvent codeEvents[CODE_EVENT_COUNT] = {
    {"@SNOOP", CODE_EVENT_SNOOP},                // trace every run of the Script's resources
    {"@BOOT", CODE_EVENT_BOOT},                  // start-up script, run by CodeRunBoot
    {"@LOADED", CODE_EVENT_LOADED},              // end of a resource load
    {"@SETUP", CODE_EVENT_SETUP},                // after a Script has been read
    {"@ACTIVATE", CODE_EVENT_ACTIVATE},
    {"@ANIMATEEND", CODE_EVENT_ANIMATEEND},
    {"@CREATE", CODE_EVENT_CREATE},
    {"@FREE", CODE_EVENT_FREE},
    {"@HIDE", CODE_EVENT_HIDE},
    {"@INPUT", CODE_EVENT_INPUT},
    {"@MOUSEDOWN", CODE_EVENT_MOUSEDOWN},
    {"@MOUSEENTER", CODE_EVENT_MOUSEENTER},
    {"@MOUSELEAVE", CODE_EVENT_MOUSELEAVE},
    {"@MOUSEMOVE", CODE_EVENT_MOUSEMOVE},
    {"@MOUSEUP", CODE_EVENT_MOUSEUP},
    {"@SCROLL", CODE_EVENT_SCROLL},
    {"@SELECT", CODE_EVENT_SELECT},
    {"@SHOW", CODE_EVENT_SHOW},
    {"@PREANIMATE", CODE_EVENT_PREANIMATE},      // per frame
    {"@ANIMATE", CODE_EVENT_ANIMATE},            // per frame
    {"@PREDRAW", CODE_EVENT_PREDRAW},            // per frame
    {"@DRAW", CODE_EVENT_DRAW},                  // per frame
    {"@PREGAINFOCUS", CODE_EVENT_PREGAINFOCUS},
    {"@GAINFOCUS", CODE_EVENT_GAINFOCUS},
    {"@PRELOSEFOCUS", CODE_EVENT_PRELOSEFOCUS},
    {"@LOSEFOCUS", CODE_EVENT_LOSEFOCUS},
};

enum {
  DEBUG_PRINTF_BYTES = 8192,  // formatted trace text, cut to 8191 characters
};

}  // namespace

u32 CodeEventBit(const char *label) {
  if (!label) return 0;
  for (const CodeEvent &e : codeEvents)
    if (strcasecmp(e.label, label) == 0) return e.bit;
  return 0;
}

PROPERTY *CodeFindLabel(PROPERTY *pList, const char *label) {
  if (!label) return nullptr;
  for (PROPERTY *p = pList; p; p = p->pNext)
    if (p->pName && p->pName->sText && strcasecmp(p->pName->sText, label) == 0) return p;
  return nullptr;
}

int CodeIsCodeBlock(const SSTR *s) {
  return s && s->sText && s->sLen >= 8 && memcmp(s->sText, "<code>", 7) == 0;
}

int CodeIsCompiled(const PROPERTY *element) {
  return element && element->pName && element->pName->sText &&
         element->pName->sText[0] == '@' && CodeIsCodeBlock(element->pValue);
}

void CodeFreeHook(SSTR *s) { CodeFreeStrings(s); }

void CodeDebugPrintf(int enable, void *context, const char *format, ...) {
  if (!enable || !format) return;
  char text[DEBUG_PRINTF_BYTES];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);

  char line[DEBUG_PRINTF_BYTES];
  size_t n = 0;
  for (const char *p = text; *p;) {
    if (*p == '^') {
      if (p[1] == '^') {
        line[n++] = '^';
        p += 2;
        continue;
      }
      // "^&" takes two more characters, any other "^x" one; a code cut short by
      // the end of the text ends it.
      size_t skip = p[1] == '&' ? 4 : 2;
      size_t have = strnlen(p, skip);
      if (have < skip) break;
      p += skip;
      continue;
    }
    line[n++] = *p;
    if (*p++ == '\n') {
      line[n] = 0;
      Log(LOG_Q7SNOOP, "%s", line);
      n = 0;
    }
  }
  if (n) {
    line[n] = 0;
    Log(LOG_Q7SNOOP, "%s", line);
  }
}
