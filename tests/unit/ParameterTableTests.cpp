#include <gtest/gtest.h>

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"

using namespace ParameterDefinitions;

namespace
{
int countFlags (const std::array<bool, NUM_PARAMS>& flags, int first, int last)
{
    int n = 0;
    for (int i = first; i <= last; ++i)
        n += flags[(size_t) i] ? 1 : 0;
    return n;
}

int countFlags (const std::array<bool, NUM_PARAMS>& flags) { return countFlags (flags, 0, NUM_PARAMS - 1); }
} // namespace

TEST (ParameterTable, HasOneEntryPerIndexInEveryTable)
{
    EXPECT_EQ (NUM_PARAMS, 364);
    EXPECT_EQ (PARAM_IDS.size(), 364u);
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (PARAM_IDS[(size_t) i].isEmpty());
        EXPECT_FALSE (PARAM_NAMES[(size_t) i].isEmpty());
        EXPECT_FALSE (PARAM_SHORT_NAMES[(size_t) i].isEmpty());
        EXPECT_FALSE (PARAM_DESCRIPTIONS[(size_t) i].isEmpty());
    }
}

TEST (ParameterTable, FlagTotals)
{
    EXPECT_EQ (countFlags (PARAM_IS_HOST_PARAMETER), 158);
    EXPECT_EQ (countFlags (PARAM_IS_SAVED_IN_PRESET), 140);
    EXPECT_EQ (countFlags (PARAM_IS_RANDOMIZED_EFFECT), 125);
    EXPECT_EQ (countFlags (PARAM_IS_RANDOMIZED_SEND), 9);
}
