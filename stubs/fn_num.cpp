// Stand-in for scriptlib/fn_num: failure results only.
#include "stubs/fn_stub.h"

FN_STUB_INT(Random, 0)
FN_STUB_NONE(RandomDeckShuffle)
FN_STUB_INT(RandomDeckGetCard, -1)
FN_STUB_INT(Dice, 0)
FN_STUB_INT(Bound, 0)
FN_STUB_INT(Max, 0)
FN_STUB_INT(Min, 0)
