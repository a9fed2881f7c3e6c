// A save or a read that fails names its cause in a line of its own, just before the line
// that reports the failure: a game maker reading "file not found" for a file that is there,
// or "no open file" for a save, was left guessing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Each case splices its script lines into @BOOT of a new game, runs the engine to its end and then
// looks for the expected messages in error.log. A new game per case keeps the messages of one case
// out of the next.
TEST(FileCause, FailedSavesAndReadsNameTheirCause) {
  // Shared start of the save cases: a string list with one entry, so there is something to save.
  const std::string list =
      "    resid l;\n    l = ResCreateWithPropFile(\"StrList\", \"l\", \"indexed.p\");\n"
      "    StrListAppend(l, \"Apple\");\n";
  const struct Case {
    const char *what;
    std::string boot;
    // The exit status as the parent sees it, which is the low 8 bits: 314 & 0xff is 58. The failed
    // saves expect 0, as the script goes on and "quit" ends the run normally, while an empty
    // resource ends it with an error.
    int status;
    std::vector<std::string> lines;  // in this order in error.log
  } cases[] = {
      {"a save into a folder that does not exist", list + "    ResSaveAs(l, \"saves/best.sav.p\");\n", 0,
       {"err: XFileOpen: saves/best.sav.p - the folder saves does not exist\n",
        "err: ResSaveAs: saves/best.sav.p - XFILE_STATUS_FILENOTOPEN: no open file\n"}},
      {"a list into a folder that does not exist", list + "    StrListToFile(l, \"sub/none/l.txt\");\n", 0,
       {"err: XFileOpen: sub/none/l.txt - the folder sub/none does not exist\n",
        "err: FnStrListToFile: sub/none/l.txt - XFILE_STATUS_FILENOTOPEN: no open file\n"}},
      {"an absolute save refused", list + "    ResSaveAsAbs(l, \"/brume-none/x.p\");\n", 0,
       {"err: XFileOpen: /brume-none/x.p.tmp - writing outside the working directory is not allowed\n",
        "err: ResSaveAsAbs: /brume-none/x.p - XFILE_STATUS_ERROR: error\n",
        "err: ResSaveAs: /brume-none/x.p - XFILE_STATUS_ERROR: error\n"}},
      {"an empty table", "    ResByName(\"empty.csv\");\n", 314 & 0xff,
       {"err: CSVInitProc: empty.csv - the file is empty\n",
        "err: CSVInitProc: empty.csv - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"}},
      {"an empty sound", "    ResByName(\"empty.wav\");\n", 314 & 0xff,
       {"err: SoundAllocProc: empty.wav - the file is empty\n",
        "err: SoundAllocProc: empty.wav - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"}},
      {"an empty image", "    ResByName(\"empty.pcx\");\n", 314 & 0xff,
       {"err: ImageRead: empty.pcx - the file is empty\n",
        "err: ImageRead: needsReadImage empty.pcx - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"}},
      {"an empty script", "    ResByName(\"empty.q7\");\n", 314 & 0xff,
       {"err: ScriptInitProc: empty.q7 - the file is empty\n",
        "err: ScriptInitProc: empty.q7 - XFile error XFILE_STATUS_FILENOTFOUND: file not found\n"}},
  };
  for (const Case &c : cases) {
    // Every game gets all the files, whichever case runs. "sub/kept.txt" makes the folder "sub"
    // exist, so in "sub/none/l.txt" only "none" is missing, and the message must still name the
    // whole folder "sub/none".
    E2EGame game({{"autoexec.q7", "{\n  @BOOT\n  {\n" + c.boot + "  }\n}\n"},
                  {"indexed.p", "{ Indexed = true; }\n"},
                  {"sub/kept.txt", "kept\n"},
                  {"empty.csv", ""},
                  {"empty.wav", ""},
                  {"empty.pcx", ""},
                  {"empty.q7", ""}});
    // Where the engine ends during @BOOT, the wait stops with it and "quit" has no effect.
    E2EResult r = game.Run({"!wait boot.log startup complete", "quit"});
    EXPECT_EQ(r.status, c.status) << c.what;
    const std::string errors = game.Read("error.log");
    size_t at = 0;
    for (const std::string &line : c.lines) {
      // The search starts after the previous match, which checks the order and keeps one logged
      // line from counting twice. Other lines may stand in between.
      size_t found = errors.find(line, at);
      EXPECT_NE(found, std::string::npos) << c.what << ": " << line << errors;
      // A missing line leaves the position alone, so the lines after it are still checked from the
      // last match.
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

}  // namespace
