#include "GlobalDefinitions.h"

#include <gtest/gtest.h>

TEST(GlobalDefinitions, SameRealTimeComparesSeconds)
{
    TRealTime a{10, 30, 12, 1, 5, 2023};
    TRealTime b = a;
    EXPECT_TRUE(SameRealTime(a, b));
    b.Sec = 11;
    EXPECT_FALSE(SameRealTime(a, b));
}
