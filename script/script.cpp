#include "script/script.h"

#include <cctype>

#include "core/log.h"
#include "core/mem.h"
#include "core/system.h"
#include "core/xfile.h"
#include "res/respool.h"
#include "res/restype.h"
#include "script/code.h"
#include "script/property.h"
#include "script/sstr.h"

namespace {

// Characters of a script text, with CR LF, LF CR and a lone CR folded into LF.
struct Reader {
  XFile *file;
  int pending = -1;  // a character read ahead while folding

  int Raw() {
    // A script is read a byte at a time: straight from the image when the file has one.
    if (file->image) return file->position >= 0 && file->position < file->size ? file->image[file->position++] : -1;
    u8 c;
    return XFileRead(file, &c, 1, nullptr) == 1 ? c : -1;
  }
  int Get() {
    int c = pending >= 0 ? pending : Raw();
    pending = -1;
    if (c == '\r' || c == '\n') {
      int next = Raw();
      if (!((c == '\r' && next == '\n') || (c == '\n' && next == '\r'))) pending = next;
      return '\n';
    }
    return c;
  }
};

const char *NameOf(const Res *r) { return r && r->rName ? r->rName : ""; }

BRUME_NORETURN void UnexpectedEnd(const Res *script, const Res *owner) {
  Log(LOG_ERROR, "ScriptRead: %s %s - Unexpected end of file\n", NameOf(owner), NameOf(script));
  SysExit(SYSEXIT_FATAL);
}

// Copies a body from its opening brace to the matching one into body; returns its length.
u32 ReadBody(Reader &in, char *body, const Res *script, const Res *owner) {
  u32 n = 0;
  int depth = 1;
  bool inString = false, escaped = false;
  body[n++] = '{';
  while (depth > 0) {
    int c = in.Get();
    if (c < 0) UnexpectedEnd(script, owner);
    if (n >= SCRIPT_BODY_BYTES - 1) {
      Log(LOG_ERROR, "ScriptRead: %s - Maximum script length exceeded\n", NameOf(owner));
      SysExit(SYSEXIT_FATAL);
    }
    body[n++] = (char)c;
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{') {
      depth++;
    } else if (c == '}') {
      depth--;
    }
  }
  body[n] = 0;
  return n;
}

}  // namespace

int ScriptRead(Res *r, Res *owner, XFile *file) {
  Script *script = (Script *)r;
  if (!script || !file) return 0;
  script->scOwnerID = owner ? owner->rID : -1;
  ScratchScope bodyBuffer(SCRIPT_BODY_BYTES);
  char *body = (char *)bodyBuffer.buffer;
  char label[SCRIPT_LABEL_MAX + 1];
  Reader in{file};
  for (int c;;) {
    if ((c = in.Get()) < 0) UnexpectedEnd(r, owner);
    if (c == '{') break;
  }
  for (;;) {
    int c = in.Get();
    while (c >= 0 && isspace(c)) c = in.Get();
    if (c < 0) UnexpectedEnd(r, owner);
    if (c == '}') break;
    u32 n = 0;
    bool tooLong = false;
    for (; c != '{'; c = in.Get()) {
      if (c < 0) UnexpectedEnd(r, owner);
      if (isspace(c)) continue;
      if (n < SCRIPT_LABEL_MAX) label[n++] = (char)c;
      else tooLong = true;
    }
    label[n] = 0;
    u32 len = ReadBody(in, body, r, owner);
    // A cut label would name another event: the label and its body are left out.
    if (tooLong) {
      Log(LOG_ERROR, "ScriptRead: %s - Maximum label length of %d exceeded, label %.32s... skipped\n",
          NameOf(owner), SCRIPT_LABEL_MAX, label);
      continue;
    }
    // Text between labels is read as part of the next label: "// note" before "@BOOT"
    // makes "//note@BOOT", an entry that never runs. Labels without "@" are data.
    if (n > 1 && memchr(label + 1, '@', n - 1))
      Log(LOG_WARNING,
          "ScriptRead: %s - label %s holds an \"@\" after its first character and never runs "
          "(text between labels?)\n",
          NameOf(owner), label);
    SSTR *name = SStrNew(label, (i32)n, 1);
    SSTR *value = SStrNew(body, (i32)len, 1);
    script->scSource = PropertyAdd(script->scSource, SStrAlloc(name), SStrAlloc(value));
    script->scPList = PropertyAdd(script->scPList, name, value);
  }
  CodeCompileResource(r, nullptr, nullptr, nullptr, NameOf(owner));
  bodyBuffer.Free();
  if (owner != r) r->rScriptID = -1;
  if (owner) ResParseEvent(owner, "@setup", CODE_EVENT_ALWAYS);
  return 1;
}

int ScriptWrite(Res *r, XFile *file) {
  Script *script = (Script *)r;
  if (!script || !file) return 0;
  Res *owner = ResByID(script->scOwnerID);
  if (!owner) return 0;
  CodeDecompileResource(owner, NameOf(owner));
  XFilePrintf(file, "{");
  XFileAddIndent(file, 2);
  for (PROPERTY *p = script->scPList; p; p = p->pNext) {
    XFilePrintf(file, "\n%s\n", p->pName->sText);
    SSTR *text = p->pValue;
    // A label that stays compiled (its decompile failed) is written as it was
    // read, never as its code block.
    if (CodeIsCompiled(p)) {
      PROPERTY *kept = PropertyFind(script->scSource, p->pName->sText);
      text = kept ? kept->pValue : nullptr;
      if (!kept)
        Log(LOG_ERROR, "ScriptWrite: %s %s - no source for compiled label %s\n",
            NameOf(owner), NameOf(r), p->pName->sText);
    }
    if (text) XFileWrite(file, text->sText, (i32)text->sLen, nullptr);
  }
  XFileAddIndent(file, -2);
  XFilePrintf(file, "\n}");
  CodeCompileResource(owner, nullptr, nullptr, nullptr, NameOf(owner));
  return 1;
}

Res *ScriptAlloc(const char *name, i32, u32 loadFlags) {
  if (ResLoadGivesUp(name, loadFlags)) return NULL;
  Script *s = (Script *)ResDataAlloc((i32)sizeof(Script), (i32)alignof(Script));
  memset(s, 0, sizeof(*s));
  s->res.rScriptID = -1;
  s->scOwnerID = -1;
  return &s->res;
}

void ScriptInitProc(Res *r, u32 loadFlags) {
  ResInitProc(r, loadFlags);
  r->rScriptID = r->rID;  // a script file serves itself
  // An embedded Script has no name: its block comes later through the read hook.
  if (!r->rName || !r->rName[0]) return;
  XFile *xf = nullptr;
  XFileStatus status = XFileOpen(&xf, r->rName, XFILE_MODE_READ);
  if (status != XFILE_STATUS_OK) {
    XFileLogEmpty("ScriptInitProc", r->rName, status);
    Log(LOG_ERROR, "ScriptInitProc: %s - XFile error %s\n", r->rName, XFileStatusText(status));
    SysExit(SYSEXIT_FATAL);
  }
  ScriptRead(r, r, xf);
  XFileClose(&xf);
}

i32 ScriptTypeID(void) {
  if (resScriptTypeID >= 0 && resScriptTypeID < ResTypeCount()) return resScriptTypeID;
  i32 id = ResTypeCreate("Script", RESTYPE_FLAG_VIRTUAL, nullptr, ScriptAlloc, ScriptFree,
                         ScriptInitProc, nullptr, nullptr, nullptr, -1);
  ResTypeExtRegister("q7", id);
  ResTypeSetReadProc(id, ScriptRead);
  ResTypeSetWriteProc(id, ScriptWrite);
  resScriptTypeID = id;
  return id;
}

void ScriptFree(Res *r) {
  Script *script = (Script *)r;
  if (!script) return;
  while (script->scPList) script->scPList = PropertyFree(script->scPList, script->scPList);
  while (script->scSource) script->scSource = PropertyFree(script->scSource, script->scSource);
}
