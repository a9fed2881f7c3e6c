// The number built-ins: random numbers, dice, the shared card deck and the
// integer clamps. Int arithmetic is 32-bit two's complement.
#include <cstdlib>

#include "core/log.h"
#include "core/system.h"
#include "scriptlib/function.h"

namespace {

enum { DECK_CARDS_MAX = 1023 };

// One deck for every script: a game deals from it across events.
i32 deckCards[DECK_CARDS_MAX + 1];
i32 deckCount = 0;

inline i32 Arg(const InterpVar *args, int i) { return (i32)(u32)args[i].ivValue; }
inline void Result(InterpCell *result, i32 value) { result->icValue = (u32)value; }

}  // namespace

void FnRandom(InterpCell *result, InterpVar *args) {
  i32 lo = Arg(args, 0), hi = Arg(args, 1);
  // In 32 bits the span of 0..-1 wraps to 0 (a division by zero) and a span
  // over 2^31 turns negative; in 64 bits an empty span simply yields the minimum.
  int64_t span = (int64_t)hi - lo + 1;
  if (span <= 0) {
    Result(result, lo);
    return;
  }
  Result(result, (i32)(lo + (int64_t)rand() % span));
}

void FnRandomDeckShuffle(InterpCell *, InterpVar *args) {
  i32 count = Arg(args, 0);
  if (count > DECK_CARDS_MAX) {
    FnLogRunName(LOG_ERROR);
    Log(LOG_ERROR, "FnRandomDeckShuffle: deck size of %d exceeded (asked for %d)\n",
        DECK_CARDS_MAX + 1, count);
    SysExit(SYSEXIT_FATAL);
  }
  deckCount = count > 0 ? count : 0;
  for (i32 i = 0; i < deckCount; i++) deckCards[i] = i;
  for (i32 i = 0; i < deckCount - 1; i++) {
    i32 j = i + rand() % (deckCount - i);
    i32 card = deckCards[i];
    deckCards[i] = deckCards[j];
    deckCards[j] = card;
  }
}

void FnRandomDeckGetCard(InterpCell *result, InterpVar *) {
  if (deckCount < 1) {
    Result(result, -1);
    return;
  }
  Result(result, deckCards[--deckCount]);
}

void FnDice(InterpCell *result, InterpVar *args) {
  i32 dice = Arg(args, 0), size = Arg(args, 1);
  if (dice < 1) dice = 1;
  if (dice > 255) dice = 255;
  if (size < 2) size = 2;
  u32 sum = 0;
  for (i32 i = 0; i < dice; i++) sum += (u32)(rand() % size + 1);
  Result(result, (i32)sum);
}

void FnBound(InterpCell *result, InterpVar *args) {
  i32 lo = Arg(args, 0), value = Arg(args, 1), hi = Arg(args, 2);
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  Result(result, value);
}

void FnMax(InterpCell *result, InterpVar *args) {
  i32 a = Arg(args, 0), b = Arg(args, 1);
  Result(result, a > b ? a : b);
}

void FnMin(InterpCell *result, InterpVar *args) {
  i32 a = Arg(args, 0), b = Arg(args, 1);
  Result(result, a < b ? a : b);
}
