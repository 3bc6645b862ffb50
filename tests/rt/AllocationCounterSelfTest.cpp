#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The counter must see what it is meant to catch, or the real-time tests prove nothing.
TEST (AllocationCounter, SeesAllocationsWhileArmedOnly)
{
    allocation_counter::arm();
    auto p = std::make_unique<int> (3);
    std::vector<float> v (100);
    const auto seen = allocation_counter::disarm();
    EXPECT_GE (seen, 2u);

    allocation_counter::arm();
    int stackValue = *p + (int) v.size();
    EXPECT_EQ (allocation_counter::disarm(), 0u);
    EXPECT_EQ (stackValue, 103);
}
