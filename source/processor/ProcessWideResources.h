#pragma once

#include <atomic>
#include <functional>

// Resources shared by every instance in the process (knob prerender thread, frame cache, decoded
// widget images). The editor side installs one release function; the last live processor calls it.
namespace ProcessWideResources
{
// Message thread (editor construction). Replaces any earlier hook.
void setReleaseHook (std::function<void()> hook);

// Processor constructor / destructor. Returns the count after the change.
int registerProcessor() noexcept;
int unregisterProcessor() noexcept;
int liveProcessorCount() noexcept;

// Runs the installed hook, if any. Called by the last processor's destructor.
void releaseAll();
} // namespace ProcessWideResources
