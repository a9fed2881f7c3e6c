#include <gtest/gtest.h>

#include "e2e.h"

TEST(Engine, QuitEndsCleanly) {
  E2EGame game({{"autoexec.q7", "{\n}\n"}});
  E2EResult r = game.Run({"quit"});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
}
