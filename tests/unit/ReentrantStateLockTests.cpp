#include "state/ReentrantStateLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using vortane::ReentrantStateLock;
using Mode = ReentrantStateLock::Mode;

namespace
{
constexpr auto boundedWait = std::chrono::seconds (10);

// Runs `body` on its own thread and reports whether it finished within the bound. A body that
// deadlocks is left behind (detached) so that the test fails instead of hanging; everything it
// touches must therefore be owned through shared pointers.
bool finishesWithinBound (std::function<void()> body)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread ([body = std::move (body), done] {
        body();
        done->set_value();
    }).detach();
    return finished.wait_for (boundedWait) == std::future_status::ready;
}

// True when another thread could take the lock in `mode` right now (it gives it back at once).
bool otherThreadCouldTake (std::shared_mutex& lock, Mode mode)
{
    return std::async (std::launch::async, [&lock, mode] {
               if (mode == Mode::exclusive)
               {
                   if (! lock.try_lock())
                       return false;
                   lock.unlock();
                   return true;
               }
               if (! lock.try_lock_shared())
                   return false;
               lock.unlock_shared();
               return true;
           })
        .get();
}

// A one-shot latch with a bounded wait.
class Latch
{
public:
    void open()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            isOpen = true;
        }
        condition.notify_all();
    }

    bool waitOpen()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return condition.wait_for (lock, boundedWait, [this] { return isOpen; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool isOpen = false;
};

struct NestingCase
{
    Mode outer;
    Mode inner;
};

void PrintTo (const NestingCase& testCase, std::ostream* os)
{
    const auto name = [] (Mode mode) { return mode == Mode::exclusive ? "exclusive" : "shared"; };
    *os << name (testCase.outer) << " then " << name (testCase.inner);
}

class ReentrantStateLockNesting : public ::testing::TestWithParam<NestingCase>
{
};
} // namespace

// Within one thread only the outermost guard locks; nested guards of either mode pass, keep the
// thread's owner, and do not give the lock back when they end.
TEST_P (ReentrantStateLockNesting, NestedGuardPassesWithoutLockingAndOuterHoldSurvivesIt)
{
    const auto modes = GetParam();
    auto lock = std::make_shared<std::shared_mutex>();

    const bool finished = finishesWithinBound ([lock, modes] {
        ASSERT_EQ (ReentrantStateLock::lockHeldByThisThread(), nullptr);
        {
            const ReentrantStateLock outer (*lock, modes.outer);
            EXPECT_TRUE (outer.tookLock());
            EXPECT_EQ (ReentrantStateLock::lockHeldByThisThread(), lock.get());
            {
                const ReentrantStateLock inner (*lock, modes.inner);
                EXPECT_FALSE (inner.tookLock());
                EXPECT_EQ (ReentrantStateLock::lockHeldByThisThread(), lock.get());
                {
                    // Three deep, as in a load that sets a property whose listener reads it back.
                    const ReentrantStateLock innermost (*lock, Mode::shared);
                    EXPECT_FALSE (innermost.tookLock());
                }
            }
            // The outer hold is still in force: no writer may enter.
            EXPECT_FALSE (otherThreadCouldTake (*lock, Mode::exclusive));
            EXPECT_EQ (otherThreadCouldTake (*lock, Mode::shared), modes.outer == Mode::shared);
            EXPECT_EQ (ReentrantStateLock::lockHeldByThisThread(), lock.get());
        }
        EXPECT_EQ (ReentrantStateLock::lockHeldByThisThread(), nullptr);
        EXPECT_TRUE (otherThreadCouldTake (*lock, Mode::exclusive));
    });

    EXPECT_TRUE (finished) << "nested guards deadlocked";
}

INSTANTIATE_TEST_SUITE_P (AllModePairs,
                          ReentrantStateLockNesting,
                          ::testing::Values (NestingCase { Mode::exclusive, Mode::exclusive },
                                             NestingCase { Mode::exclusive, Mode::shared },
                                             NestingCase { Mode::shared, Mode::shared },
                                             NestingCase { Mode::shared, Mode::exclusive }));

TEST (ReentrantStateLock, GuardOnASecondLockTakesItAndRestoresTheFirstOwner)
{
    auto first = std::make_shared<std::shared_mutex>();
    auto second = std::make_shared<std::shared_mutex>();

    const bool finished = finishesWithinBound ([first, second] {
        const ReentrantStateLock outer (*first, Mode::exclusive);
        {
            const ReentrantStateLock other (*second, Mode::shared);
            EXPECT_TRUE (other.tookLock());
            EXPECT_EQ (ReentrantStateLock::lockHeldByThisThread(), second.get());
            EXPECT_FALSE (otherThreadCouldTake (*second, Mode::exclusive));
        }
        EXPECT_EQ (ReentrantStateLock::lockHeldByThisThread(), first.get());
        EXPECT_TRUE (otherThreadCouldTake (*second, Mode::exclusive));
        {
            // Back on the first lock, nested guards pass again.
            const ReentrantStateLock nested (*first, Mode::exclusive);
            EXPECT_FALSE (nested.tookLock());
        }
    });

    EXPECT_TRUE (finished) << "guard on the first lock deadlocked after the second one ended";
}

TEST (ReentrantStateLock, OwnerIsPerThread)
{
    auto lock = std::make_shared<std::shared_mutex>();
    auto otherThreadResult = std::make_shared<std::atomic<int>> (-1);

    std::optional<ReentrantStateLock> held;
    held.emplace (*lock, Mode::exclusive);

    // Another thread holds nothing, so its guard must really lock, and so wait for our hold.
    auto otherThreadEntered = std::make_shared<Latch>();
    auto otherThread = std::thread ([lock, otherThreadResult, otherThreadEntered] {
        const bool ownerWasEmpty = ReentrantStateLock::lockHeldByThisThread() == nullptr;
        const ReentrantStateLock guard (*lock, Mode::shared);
        otherThreadResult->store (ownerWasEmpty && guard.tookLock() ? 1 : 0);
        otherThreadEntered->open();
    });

    for (int i = 0; i < 100; ++i)
        std::this_thread::yield();
    EXPECT_EQ (otherThreadResult->load(), -1) << "another thread passed our exclusive hold";

    held.reset();
    EXPECT_TRUE (otherThreadEntered->waitOpen());
    otherThread.join();
    EXPECT_EQ (otherThreadResult->load(), 1);
}

TEST (ReentrantStateLock, SharedHoldersRunSideBySide)
{
    auto lock = std::make_shared<std::shared_mutex>();
    auto firstInside = std::make_shared<Latch>();
    auto secondInside = std::make_shared<Latch>();
    auto secondSawFirst = std::make_shared<std::atomic<bool>> (false);
    auto firstSawSecond = std::make_shared<std::atomic<bool>> (false);

    // Each reader waits inside its shared hold until the other one is inside too; if shared
    // guards excluded each other, one of the waits would run out.
    const bool finished = finishesWithinBound ([=] {
        std::thread second ([=] {
            EXPECT_TRUE (firstInside->waitOpen());
            const ReentrantStateLock guard (*lock, Mode::shared);
            secondInside->open();
            secondSawFirst->store (true);
        });
        {
            const ReentrantStateLock guard (*lock, Mode::shared);
            firstInside->open();
            firstSawSecond->store (secondInside->waitOpen());
        }
        second.join();
    });

    EXPECT_TRUE (finished);
    EXPECT_TRUE (firstSawSecond->load()) << "second reader could not enter beside the first";
    EXPECT_TRUE (secondSawFirst->load());
}

TEST (ReentrantStateLock, ExclusiveHolderExcludesReadersAndWriters)
{
    std::shared_mutex lock;
    std::atomic<bool> writerInside { false };
    std::atomic<bool> readerSawWriterInside { true };
    Latch readerStarted;

    std::thread reader;
    {
        const ReentrantStateLock writer (lock, Mode::exclusive);
        writerInside = true;

        EXPECT_FALSE (otherThreadCouldTake (lock, Mode::shared));
        EXPECT_FALSE (otherThreadCouldTake (lock, Mode::exclusive));

        reader = std::thread ([&] {
            readerStarted.open();
            const ReentrantStateLock guard (lock, Mode::shared);
            readerSawWriterInside = writerInside.load();
        });
        ASSERT_TRUE (readerStarted.waitOpen());
        // Give the reader every chance to slip in while we still write.
        for (int i = 0; i < 100; ++i)
            std::this_thread::yield();
        writerInside = false;
    }
    reader.join();

    EXPECT_FALSE (readerSawWriterInside.load()) << "a reader entered during the exclusive hold";
}

// Writers update two values together under exclusive guards (with the nested uses a property
// change brings: exclusive inside exclusive, shared inside exclusive); readers check under shared
// guards that they never see the pair torn.
TEST (ReentrantStateLock, ConcurrentNestedWritersAndReadersKeepPairsConsistent)
{
    struct Shared
    {
        std::shared_mutex lock;
        long first = 0;
        long second = 0;
        std::atomic<int> tornReads { 0 };
    };
    auto shared = std::make_shared<Shared>();
    constexpr int iterations = 2000;

    const bool finished = finishesWithinBound ([shared] {
        std::vector<std::thread> threads;
        for (int w = 0; w < 2; ++w)
            threads.emplace_back ([shared] {
                for (int i = 0; i < iterations; ++i)
                {
                    const ReentrantStateLock outer (shared->lock, Mode::exclusive);
                    ++shared->first;
                    const ReentrantStateLock nestedWrite (shared->lock, Mode::exclusive);
                    const ReentrantStateLock nestedRead (shared->lock, Mode::shared);
                    ++shared->second;
                }
            });
        for (int r = 0; r < 2; ++r)
            threads.emplace_back ([shared] {
                for (int i = 0; i < iterations; ++i)
                {
                    const ReentrantStateLock guard (shared->lock, Mode::shared);
                    const ReentrantStateLock nested (shared->lock, Mode::shared);
                    if (shared->first != shared->second)
                        ++shared->tornReads;
                }
            });
        for (auto& thread : threads)
            thread.join();
    });

    ASSERT_TRUE (finished) << "guards deadlocked";
    EXPECT_EQ (shared->tornReads.load(), 0);
    EXPECT_EQ (shared->first, 2 * iterations);
    EXPECT_EQ (shared->second, 2 * iterations);
}
