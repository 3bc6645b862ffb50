/*
 * Fills two arrays of images on demand, one at full size and one at half size, both guarded by a
 * single mutex. A half-size image is made from the full-size one, so asking for it fills both
 * entries. Releasing empties the entries, and the next request fills them again. Callers get
 * juce::Image handles that share the pixels by reference count, so a handle still held stays
 * usable after a release.
 */
#include "SharedWidgetImages.h"
#include "KnobFrames.h"

#include "processor/ProcessWideResources.h"

#include <BinaryData.h>

#include <array>
#include <mutex>

namespace SharedWidgetImages
{
namespace
{
    constexpr auto numImages = (size_t) Id::count;

    struct Store
    {
        std::mutex mutex;
        std::array<juce::Image, numImages> images;
        std::array<juce::Image, numImages> halfSizeImages;
    };

    Store& store()
    {
        static Store instance;
        return instance;
    }

    juce::Image decode (Id id)
    {
        switch (id)
        {
            case Id::buttonStrip:     return juce::ImageCache::getFromMemory (BinaryData::button_strip_png, BinaryData::button_strip_pngSize);
            case Id::switchStrip:     return juce::ImageCache::getFromMemory (BinaryData::switch_strip_png, BinaryData::switch_strip_pngSize);
            case Id::muteStrip:       return juce::ImageCache::getFromMemory (BinaryData::mute_strip_png, BinaryData::mute_strip_pngSize);
            case Id::soloStrip:       return juce::ImageCache::getFromMemory (BinaryData::solo_strip_png, BinaryData::solo_strip_pngSize);
            case Id::fxSelectStrip:   return juce::ImageCache::getFromMemory (BinaryData::fxselect_strip_png, BinaryData::fxselect_strip_pngSize);
            case Id::ledOn:           return juce::ImageCache::getFromMemory (BinaryData::led_ON_png, BinaryData::led_ON_pngSize);
            case Id::undoRedo:        return juce::ImageCache::getFromMemory (BinaryData::undoredo_png, BinaryData::undoredo_pngSize);
            case Id::headphoneSymbol: return juce::ImageCache::getFromMemory (BinaryData::hpsym_png, BinaryData::hpsym_pngSize);
            case Id::count:           break;
        }
        return {};
    }
} // namespace

juce::Image get (Id id)
{
    const auto index = (size_t) id;
    if (index >= numImages)
        return {};
    auto& s = store();
    const std::lock_guard<std::mutex> lock (s.mutex);
    // An image that failed to decode stays invalid, so the next call tries again.
    if (! s.images[index].isValid())
        s.images[index] = decode (id);
    return s.images[index];
}

juce::Image getHalfSize (Id id)
{
    const auto index = (size_t) id;
    if (index >= numImages)
        return {};
    // Has to come before the lock below: get() takes the same mutex, which is not recursive. The
    // handle keeps the pixels even if a release runs between the two locks.
    const auto full = get (id);
    if (! full.isValid())
        return {};
    auto& s = store();
    const std::lock_guard<std::mutex> lock (s.mutex);
    // Odd sizes round down, so 65 x 31 becomes 32 x 15, and a side of 1 stays 1 instead of
    // becoming 0.
    if (! s.halfSizeImages[index].isValid())
        s.halfSizeImages[index] = full.rescaled (juce::jmax (1, full.getWidth() / 2), juce::jmax (1, full.getHeight() / 2),
                                                 juce::Graphics::highResamplingQuality);
    return s.halfSizeImages[index];
}

void releaseAll()
{
    auto& s = store();
    const std::lock_guard<std::mutex> lock (s.mutex);
    for (auto& image : s.images)
        image = {};
    for (auto& image : s.halfSizeImages)
        image = {};
}
} // namespace SharedWidgetImages

namespace EditorSharedResources
{
void releaseAll()
{
    KnobFrames::releaseKnobFrames();
    // The namespace is needed here, since a plain releaseAll() would call this function again.
    SharedWidgetImages::releaseAll();
}

void installReleaseHook()
{
    ProcessWideResources::setReleaseHook ([] { releaseAll(); });
}
} // namespace EditorSharedResources
