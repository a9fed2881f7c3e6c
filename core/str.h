// String and path helpers on NUL-terminated byte strings, working in place or
// into caller buffers with an explicit size; none allocates. Case folding and
// character classes are those of the "C" locale. Paths use "/" inside the
// engine; "\\" and ":" are accepted as separators on input.
#pragma once

#include "core/common.h"

enum {
  PATH_NATIVE_SEPARATOR = '/',
  STR_LIST_ITEM_MAX = 255,  // longest item of a "|" list
};

// Reads the next token of a console line, command file or key binding into out
// (at most outSize - 1 characters; out may be NULL) and returns the position
// after it and the blanks that follow (NULL for a NULL src).
const char *StrGetToken(const char *src, char *out, size_t outSize);
// Copies src up to its first blank, "/" or end into dst (at most dstSize - 1 characters); returns dst.
char *StrCopyWord(const char *src, char *dst, size_t dstSize);
// 1 when some blank-separated word of list starts with word (without case).
int StrWordListHasPrefix(const char *word, const char *list);
// 1 when some blank-separated word of list equals word (without case).
int StrWordListHas(const char *word, const char *list);
// 1 when text equals an item of the "|" list (without case); stops with 0 at an empty or over-long item.
int StrInList(const char *text, const char *list);

// Copies at most size - 1 characters; a cut copy of 3 or more ends in "..". Returns dst.
char *StrCopyEllipsis(char *dst, const char *src, size_t size);
// The first position of needle in haystack without case; NULL for NULL or an empty haystack.
const char *StrFindNoCase(const char *haystack, const char *needle);
// 1 when text ends with suffix, without case.
int StrEndsWithNoCase(const char *text, const char *suffix);
// Folds s to lower case in place; returns s.
char *StrToLower(char *s);
// Folds s to upper case in place; returns s.
char *StrToUpper(char *s);
// Newline characters plus one.
i32 StrCountLines(const char *s);
// Removes every "$" in place, keeping the character after it; returns s.
char *StrRemoveEscapes(char *s);

// 1 for an optional "-" followed only by digits (a lone "-" included).
int StrIsInt(const char *s);
// 1 for an optional "-" and digits with exactly one "." among them.
int StrIsFloat(const char *s);
// 1 when every character is a letter (the empty string included).
int StrIsAlpha(const char *s);
// 1 when every character is a letter or digit (the empty string included).
int StrIsAlnum(const char *s);
// Decimal value of the first n characters, other characters counting as zero
// digits; saturates at the 32-bit maximum.
i32 StrToIntN(const char *s, i32 n);

// Cuts trailing blanks, tabs, CR and LF; returns the position after leading blanks and tabs.
char *StrTrim(char *s);
// Removes every trailing CR and LF.
void StrStripNewline(char *s);
// Ends the first line with a NUL and returns the next line (one past the NUL without a newline).
char *StrSplitLine(char *s);

// Directory part: everything before the last separator.
void PathGetDir(const char *path, char *out, size_t size);
// The last component cut at its first ".".
void PathGetBaseName(const char *path, char *out, size_t size);
// The text after the last "." (copied to out when given); the end of the string without a ".".
const char *PathGetExtension(const char *path, char *out, size_t size);
// Replaces or appends the extension within size bytes of path.
void PathSetExtension(char *path, const char *ext, size_t size);
// 1 when the extension is an item of the "|" list (1 for a NULL or empty list).
int PathHasExtension(const char *path, const char *list);
// ":" and "\\" become "/" in place.
void PathToUnix(char *path);
// Every separator becomes the native one in place.
void PathToNative(char *path);
// Appends "/" and part (one leading separator of part skipped) within size bytes; returns dst.
char *PathAppend(char *dst, size_t size, const char *part);
// dst = a joined with b, in native form, within size bytes.
char *PathJoin(char *dst, size_t size, const char *a, const char *b);
// Removes the last component (and a trailing "/") in place.
void PathStripLast(char *path);
