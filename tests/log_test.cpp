#include <gtest/gtest.h>

#include "core/log.h"

TEST(Log, Placeholder) { SUCCEED(); }
