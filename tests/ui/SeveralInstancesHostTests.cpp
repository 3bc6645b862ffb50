// Several instances of the built effect module in one host process, as a DAW runs them: one module
// copy of JUCE serves every editor, and the host hands all of them the same run loop.

#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace host_harness;

namespace
{
// Where the editor puts things (1000 x 750): the transient display, and lane 1's solo button.
const juce::Rectangle<int> displayArea { 41, 104, 541, 293 };
const juce::Point<int> lane1Solo { 625, 141 };

// A second host window, down and right of the first, still wholly on a 1280 x 1024 screen.
const juce::Point<int> secondWindowOrigin { 280, 274 };

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// The host's value of a parameter once the plug-in has handled the pointer (it may be busy), or
// its last value after three seconds.
float settledValue (juce::AudioProcessorParameter& p, float expected)
{
    for (int waited = 0; waited < 3000 && std::abs (p.getValue() - expected) > 1.0e-6f; waited += 50)
        dispatchFor (50);
    return p.getValue();
}
} // namespace

// A host removes an instance whose editor is open: its view goes first, then the instance. The
// other instance's editor must keep its event loop: its display scrolls on, and a click reaches
// its host parameter.
TEST (SeveralInstancesHost, RemovingOneInstanceLeavesTheOtherEditorLive)
{
    auto older = std::make_unique<OpenEditor> (drumBursts());
    OpenEditor newer (drumBursts(), testing_support::effectBundle(), secondWindowOrigin);
    ASSERT_TRUE (older->isOpen());
    ASSERT_TRUE (newer.isOpen());
    auto* solo = newer.parameter ("Lane 1 Solo");
    ASSERT_NE (solo, nullptr);
    ASSERT_EQ (solo->getValue(), 0.0f);

    older.reset();
    dispatchFor (500);

    const auto origin = newer.editor->getScreenPosition();
    const auto display = displayArea + origin;
    const auto first = grabScreen ("several-instances-after-removal.png");
    dispatchFor (1000);
    const auto second = grabScreen ("several-instances-a-second-later.png");
    ASSERT_TRUE (first.isValid() && second.isValid());
    EXPECT_GT (differingPixels (first, second, display), 500) << "the remaining display scrolls";

    click (origin.x + lane1Solo.x, origin.y + lane1Solo.y);
    EXPECT_EQ (settledValue (*solo, 1.0f), 1.0f) << "the click reached the remaining instance";
}
