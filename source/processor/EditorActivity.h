#pragma once

#include <atomic>
#include <cstdint>

// What the processor's editor has done so far: window paints, the display's render passes and
// published frames, repaints asked for by the display and the meter. A test that hosts the built
// module reads these to check that an editor whose window the host has hidden does nothing, a
// measure that does not depend on the machine's speed (its CPU cost is the benchmark's). The
// processor owns them, so they outlive every editor it opens. Any thread adds; relaxed counts.
struct EditorActivity
{
    std::atomic<std::uint64_t> windowPaints { 0 }, renderPasses { 0 }, framesPublished { 0 }, repaintRequests { 0 };

    static void add (std::atomic<std::uint64_t>& counter) noexcept { counter.fetch_add (1, std::memory_order_relaxed); }

    // The interface id under which the processor's VST3 component answers queryInterface with a
    // pointer to its EditorActivity (a plain object, not a COM interface: no reference counting).
    // No host asks for it; it is ours alone.
    static constexpr char interfaceId[16] = { 'V', 'T', 'N', 'X', 'e', 'd', 'i', 't', 'o', 'r', 'A', 'c', 't', 'v', 't', 'y' };
};

static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "read from another module without a lock");
