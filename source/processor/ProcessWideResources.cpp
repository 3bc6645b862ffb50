/*
 * Counts live processors with an atomic and holds one mutex-guarded callback; releaseAll() runs
 * the callback and then drops the images that only JUCE's cache still holds.
 */
#include "ProcessWideResources.h"

#include <juce_graphics/juce_graphics.h>

#include <mutex>

namespace ProcessWideResources
{
namespace
{
    std::atomic<int> processorInstanceCount { 0 };
    std::mutex hookMutex;
    std::function<void()>& hookStorage()
    {
        static std::function<void()> hook;
        return hook;
    }
} // namespace

void setReleaseHook (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock (hookMutex);
    hookStorage() = std::move (hook);
}

// fetch_add yields the value before the change, so the first caller gets 0 + 1 = 1.
int registerProcessor() noexcept { return processorInstanceCount.fetch_add (1) + 1; }
int unregisterProcessor() noexcept { return processorInstanceCount.fetch_sub (1) - 1; }
int liveProcessorCount() noexcept { return processorInstanceCount.load(); }

void releaseAll()
{
    // The hook is copied under the lock but called outside it, so a hook that calls
    // setReleaseHook() cannot deadlock on this non-recursive mutex.
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock (hookMutex);
        hook = hookStorage();
    }
    if (hook)
        hook();
    juce::ImageCache::releaseUnusedImages();
}
} // namespace ProcessWideResources
