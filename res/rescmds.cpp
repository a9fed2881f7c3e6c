/*
 * Implements console handlers that print or change resources from a line of text. A handler cuts
 * its text into tokens where it needs several, finds the resource by name or decimal id through
 * ResCmdsFindResource or ResCmdsLocate, and then works on it through the property, pool and type
 * modules. The handlers keep no state between calls; the listings read the live name index, id
 * table and current pool directly. They become reachable once ResCmdsRegister has handed over the
 * table at the end.
 */
#include "res/rescmds.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/console.h"
#include "core/log.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/strtable.h"
#include "core/system.h"
#include "core/xfile.h"
#include "res/propfile.h"
#include "res/respool.h"
#include "res/resprop.h"
#include "res/restype.h"

namespace {

// Token passes this constant and not the real size of its argument, so every buffer given to Token
// must be declared with it.
enum { TOKEN_BYTES = 1024 };

// The engine was specified for 32-bit addresses; the listings keep their 8-digit
// fields and show the low half of a 64-bit address.
u32 Address(const void *p) { return (u32)(uintptr_t)p; }

// A resource may have no name; the empty string keeps a null pointer away from the %s formats and
// std::string joins below.
const char *NameOf(const Res *r) { return r->rName ? r->rName : ""; }

// The next token of 1024 bytes; returns the rest of the text.
const char *Token(const char *text, char *token) {
  return StrGetToken(text, token, TOKEN_BYTES);
}

// Because this never returns, callers may use the value they asked for right after the check.
[[noreturn]] void Corrupt(const ResProp *p, Res *r) {
  Log(LOG_ERROR, "unable to retrieve property %s from %s - corrupt data\n", p->propName,
      NameOf(r));
  SysExit(SYSEXIT_FATAL);
}

// One "stat" line: the type word and the value text of property p.
void StatProperty(Res *r, const ResProp *p) {
  const char *name = p->propName;
  std::string value;
  const char *word = "UNDEFINED";
  // Holds only the parts of bounded length, such as numbers and addresses; names and string
  // contents are joined in the std::string, which has no limit.
  char buffer[64];
  switch (p->propType) {
    case RESPROP_TYPE_INT:
    case RESPROP_TYPE_BOOL: {
      word = p->propType == RESPROP_TYPE_INT ? "INT" : "BOOL";
      i32 v;
      if (!ResPropGetInt(r, name, &v)) Corrupt(p, r);
      snprintf(buffer, sizeof buffer, "%d", v);
      value = buffer;
      break;
    }
    case RESPROP_TYPE_STR: {
      word = "STR";
      ResStr s = nullptr;
      if (!ResPropGetStr(r, name, &s)) Corrupt(p, r);
      snprintf(buffer, sizeof buffer, "0x%08X: \"", Address(s));
      value = buffer;
      // A null string is a valid state, not corruption: it shows as address 0x00000000 with empty
      // quotes.
      value += s ? s : "";
      snprintf(buffer, sizeof buffer, "\" %d bytes", (i32)ResStrSize(s));
      value += buffer;
      break;
    }
    case RESPROP_TYPE_STRID: {
      word = "STRID";
      i32 id;
      if (!ResPropGetStrID(r, name, &id)) Corrupt(p, r);
      snprintf(buffer, sizeof buffer, "ID: %d \"", id);
      value = std::string(buffer) + StrTableGet(id) + "\"";
      break;
    }
    case RESPROP_TYPE_RESID: {
      word = "RESID";
      i32 id;
      if (!ResPropGetResID(r, name, &id)) Corrupt(p, r);
      const char *target = "";
      // A negative id refers to nothing and prints an empty name, as in ID: -1 "". An id from 0 up
      // that finds no resource is a reference that outlived its target, and is shown as released.
      if (id >= 0) {
        const Res *t = ResByID(id);
        target = t ? NameOf(t) : "<RELEASED>";
      }
      snprintf(buffer, sizeof buffer, "ID: %d \"", id);
      value = std::string(buffer) + target + "\"";
      break;
    }
    // The word stays UNDEFINED here, also for RESPROP_TYPE_RESSTRPTR, which has no case of its
    // own.
    default:
      value = "(not displayable)";
      break;
  }
  ConsolePrintf("%-9s %-20s = %s\n", word, name, value.c_str());
}

void CmdStat(Command *, const char *text) {
  ConsolePrintf("Stat'ing resource:\n");
  // The whole text is looked up, not its first token, so a name with spaces can be found. A miss
  // goes to the debug log, whereas the commands using ResCmdsLocate tell the console.
  Res *r = ResCmdsFindResource(text);
  if (!r) {
    Log(LOG_DEBUG, "Unable to locate %s - resource not found\n", text);
    return;
  }
  ResType *type = ResTypeGet(r->rTypeID);
  ConsolePrintf("ID:%d %s (0x%08X) Type:%d - %s\n", r->rID, NameOf(r), Address(r), r->rTypeID,
                type ? type->rtName : "???");
  // Bounded by the number of types, so a broken parent link cannot loop forever.
  for (i32 steps = ResTypeCount(); type && steps > 0; steps--) {
    // Prints the type's own properties first and then each ancestor's. A table ends at a
    // RESPROP_TYPE_NULL entry or at an empty name, whichever comes first.
    for (const ResProp *p = type->rtProps; p && p->propType != RESPROP_TYPE_NULL && p->propName[0];
         p++)
      StatProperty(r, p);
    type = type->rtParentID >= 0 ? ResTypeGet(type->rtParentID) : nullptr;
  }
}

void CmdResSaveAs(Command *, const char *text) {
  char token[TOKEN_BYTES], file[TOKEN_BYTES];
  // The inner call runs first and returns the rest of the text for the outer one: "door out.txt"
  // gives token "door" and file "out.txt".
  Token(Token(text, token), file);
  Res *r = ResCmdsLocate(token);
  if (!r) return;
  ConsolePrintf("Saving '%s' as '%s'\n", token, file);
  ResSaveAs(r, file, 0);
}

void CmdResLoadAs(Command *, const char *text) {
  char type[TOKEN_BYTES], name[TOKEN_BYTES], file[TOKEN_BYTES];
  Token(Token(Token(text, type), name), file);
  ResLoadAs(type, name, file);
}

void CmdResList(Command *, const char *) {
  ConsolePrintf("Resources by Name:\n");
  ResNameIndexSort();
  for (i32 i = 0; i < ResNameIndex.count; i++) {
    const Res *r = (const Res *)ResNameIndex.data[i];
    ConsolePrintf("%5d 0x%08X [%08x]%s (Type:%d)\n", r->rID, Address(r), ResNameHash(r->rName),
                  NameOf(r), r->rTypeID);
  }
  ConsolePrintf("\nResources by ID:\n");
  const ResPool *pool = resPoolCurrent;
  i32 marks = pool ? pool->rpMarkDArray.count : 0;
  // One flag per mark, so that a mark is printed once, before the first listed resource at or
  // above its position.
  std::vector<bool> written((size_t)marks, false);
  for (i32 slot = 0; resIDTable && slot < RES_ID_SLOTS && resIDTable[slot]; slot++) {
    const Res *r = resIDTable[slot];
    const u8 *at = (const u8 *)r;
    // Marks show where a release would cut, so only resources of this pool get them.
    if (pool && at >= pool->base && at < pool->cur) {
      // With marks at offsets 0 and 4096 and resources at 0, 64 and 4096, the first mark prints
      // before the resource at 0 and the second before the one at 4096. A mark with no listed
      // resource at or above it is not printed.
      for (i32 m = 0; m < marks; m++) {
        const ResMarkEntry *e = (const ResMarkEntry *)DArrayAt(&pool->rpMarkDArray, m);
        if (written[(size_t)m] || e->cur > at) continue;
        written[(size_t)m] = true;
        ConsolePrintf("<+---- MARK: %s ----+>\n", e->label);
      }
    }
    ConsolePrintf("%5d 0x%08X %s (Type:%d)\n", r->rID, Address(r), NameOf(r), r->rTypeID);
  }
  ConsolePrintf("\n");
}

void CmdResPropSet(Command *, const char *text) {
  char token[TOKEN_BYTES], prop[TOKEN_BYTES], value[TOKEN_BYTES];
  Token(Token(Token(text, token), prop), value);
  Res *r = ResCmdsLocate(token);
  if (!r) return;
  // Looked up here, although the setters look it up again, because its type decides how the value
  // text is read and a missing property gets its own message.
  const ResProp *p = ResPropFind(r, prop);
  if (!p) {
    ConsolePrintf("Resource %s does not have a property called %s\n", NameOf(r), prop);
    return;
  }
  switch (p->propType) {
    case RESPROP_TYPE_STR:
      // Copies the text into the resource's string, cutting it to that string's capacity.
      ResPropCopyStr(r, prop, value);
      break;
    case RESPROP_TYPE_INT:
    case RESPROP_TYPE_BOOL:
      // Reads leading decimal digits only: "12abc" stores 12, and text without a number stores 0.
      // A BOOL is therefore set with a number as well.
      ResPropSetInt(r, prop, (i32)strtol(value, nullptr, 10));
      break;
    case RESPROP_TYPE_RESID:
      // The value may be a name or an id, but the field is written only when the target exists
      // now; otherwise ResCmdsLocate has already reported it.
      if (Res *target = ResCmdsLocate(value)) ResPropSetResID(r, prop, target->rID);
      break;
    default:
      ConsolePrintf("Sorry, I have no idea how to manipulate %s.%s\n", NameOf(r), prop);
      break;
  }
}

void CmdResTypeList(Command *, const char *) {
  ConsolePrintf("Resource Types by ID:\n");
  i32 count = 0;
  ResType *types = ResTypeGetTable(&count);
  for (i32 id = 0; types && id < count; id++) {
    const ResType *t = &types[id];
    // Each proc has a fixed column, so the rows line up: a type with only a draw and an init proc
    // shows --D-I---.
    char procs[] = "--------";
    if (t->rtAllocProc) procs[0] = 'A';
    if (t->rtCopyProc) procs[1] = 'C';
    if (t->rtDrawProc) procs[2] = 'D';
    if (t->rtFreeProc) procs[3] = 'F';
    if (t->rtInitProc) procs[4] = 'I';
    if (t->rtLoadedProc) procs[5] = 'L';
    if (t->rtReadProc) procs[6] = 'R';
    if (t->rtWriteProc) procs[7] = 'W';
    const ResType *parent = t->rtParentID >= 0 ? ResTypeGet(t->rtParentID) : nullptr;
    ConsolePrintf("  ID%5d - %-20s %s derived from ID:%d (%s)\n", id, t->rtName, procs,
                  t->rtParentID, parent ? parent->rtName : "");
  }
  ConsolePrintf("\n");
}

void CmdSystem(Command *, const char *) {
  ConsolePrintf("System Stats:\n");
  // ResRelease restarts resIDNext at the oldest released id plus RES_ID_SLOTS, so the raw counter
  // is no count. The remainder drops those added table sizes: 40 + RES_ID_SLOTS prints as 40. The
  // unsigned cast keeps it from going negative after the counter wraps.
  ConsolePrintf("%-20s = %d named, %d id's\n", "Resources", ResNameIndex.count,
                (i32)((u32)resIDNext % RES_ID_SLOTS));
  ConsolePrintf("%-20s = %d\n", "Resource Stack Size", (i32)ResMemoryUsed());
  ConsolePrintf("%-20s = %d\n", "Dropped Frames", (i32)systemInfo.systemDroppedFrames);
  ConsolePrintf("%-20s = %d (%d handles)\n", "Open Files", XFileGetOpenCount(),
                XFileGetRecordCount());
  double depth = ScratchMeanDepth();
  ConsolePrintf("%-20s = %d misses, %d hits, %d num, %f depth, %d worst depth\n",
                "Scratch Buffers", scratchMisses, scratchHits, scratchCount, depth,
                scratchWorstDepth);
  ConsolePrintf("%-20s = %d.%d\n", "Engine Version", 1, 3);
}

const CommandDef resCmds[] = {
    {"stat", CmdStat},
    {"ressaveas", CmdResSaveAs},
    {"resloadas", CmdResLoadAs},
    {"reslist", CmdResList},
    {"respropset", CmdResPropSet},
    {"restypelist", CmdResTypeList},
    {"system", CmdSystem},
};

}  // namespace

// The name is tried first, so a resource named "12" wins over the one with id 12.
Res *ResCmdsFindResource(const char *text) {
  if (!text) return nullptr;
  if (Res *r = ResByName(text, RES_LOAD_FIND_ONLY)) return r;
  // strtol would accept an empty text as 0 with nothing left over, and this would then return the
  // resource with id 0.
  if (!text[0]) return nullptr;
  char *end = nullptr;
  // strtol sets errno only on failure, so an older ERANGE would otherwise reject a good id.
  errno = 0;
  long id = strtol(text, &end, 10);
  // Leftover characters such as the x in "12x" rule out an id. The range check matters where long
  // has 64 bits: 4294967296 would otherwise narrow to id 0.
  if (*end || errno == ERANGE || id < INT32_MIN || id > INT32_MAX) return nullptr;
  return ResByID((i32)id);
}

Res *ResCmdsLocate(const char *token) {
  Res *r = ResCmdsFindResource(token);
  if (!r) ConsolePrintf("Can't locate resource: %s\n", token ? token : "");
  return r;
}

void ResCmdsRegister(void) { CommandRegisterTable(resCmds); }
