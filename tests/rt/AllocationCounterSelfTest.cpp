/*
 * Checks the operator-new counter against code whose allocations are known, in both of its modes.
 * One test arms it for all threads and compares allocating code with code that only reads. The
 * other arms it on worker threads, first around the worker's own allocation and then around one
 * made by the main thread.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The counter must see what it is meant to catch, or the real-time tests prove nothing.
TEST (AllocationCounter, SeesAllocationsWhileArmedOnly)
{
    allocation_counter::arm();
    auto p = std::make_unique<int> (3);
    std::vector<float> v (100);
    const auto seen = allocation_counter::disarm();
    // One allocation for the int and one for the 100 floats; a library may add more, hence the
    // lower bound.
    EXPECT_GE (seen, 2u);

    allocation_counter::arm();
    int stackValue = *p + (int) v.size();
    EXPECT_EQ (allocation_counter::disarm(), 0u);
    EXPECT_EQ (stackValue, 103);
}

TEST (AllocationCounter, ThreadOnlyModeIgnoresOtherThreads)
{
    std::size_t seenOnWorker = 0;
    std::unique_ptr<int> fromMain, fromWorker;
    std::thread worker ([&]
    {
        allocation_counter::armThisThreadOnly();
        fromWorker = std::make_unique<int> (1);
        seenOnWorker = allocation_counter::disarm();
    });
    worker.join();
    EXPECT_EQ (seenOnWorker, 1u);
    EXPECT_EQ (*fromWorker, 1);

    std::atomic<bool> armedFlag { false }, done { false };
    // Starts at a value other than the expected 0, so a missing result cannot pass.
    std::size_t seen = 99;
    std::thread quiet ([&]
    {
        allocation_counter::armThisThreadOnly();
        armedFlag = true;
        while (! done) {}
        seen = allocation_counter::disarm();
    });
    // The two flags hold the main thread's allocation inside the quiet thread's armed period.
    while (! armedFlag) {}
    fromMain = std::make_unique<int> (2); // another thread's allocation is not counted
    done = true;
    quiet.join();
    EXPECT_EQ (seen, 0u);
    EXPECT_EQ (*fromMain, 2);
}
