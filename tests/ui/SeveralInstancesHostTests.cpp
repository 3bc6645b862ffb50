// Several instances of the built effect module in one host process, as a DAW runs them: one module
// copy of JUCE serves every editor (one event loop, one keyboard focus), and the host hands all of
// them the same run loop.

#include "support/EditorHostHarness.h"
#include "support/FocusOnClickWindowManager.h"
#include "ui/presets/SavePresetModal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

using namespace host_harness;

namespace
{
// Where the editor puts things (1000 x 750): the transient display, and lane 1's solo button.
const juce::Rectangle<int> displayArea { 41, 104, 541, 293 };
const juce::Point<int> lane1Solo { 625, 141 };

// A second host window, down and right of the first, still wholly on a 1280 x 1024 screen.
const juce::Point<int> secondWindowOrigin { 280, 274 };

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

namespace
{
juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Brackenfold/VORTANE/Presets");
}

// The preset bar's "Save" button, in editor coordinates; the save dialog covers the display.
const juce::Point<int> savePresetButton { 111 + 306 + 25, 79 + 4 + 8 };
// Plain editor background that neither window covers of the other: a click there only raises the
// window and gives it the focus, as a person brings a window to the front.
const juce::Point<int> editorBackground { 990, 10 };

struct TypedPreset
{
    const char* name;
    const char* creator;
    const char* description;
};

// Names a preset through one editor's save dialog as a person would: the window brought to the
// front, the dialog opened from the preset bar, a click into each field before typing into it,
// Return in the name field to save.
void saveThroughDialog (OpenEditor& open, const TypedPreset& preset)
{
    SavePresetModal layout (nullptr);
    layout.setSize (displayArea.getWidth(), displayArea.getHeight());
    const auto origin = open.editor->getScreenPosition();
    const auto clickAt = [&origin] (juce::Point<int> p) { click (origin.x + p.x, origin.y + p.y); };
    const auto clickInto = [&] (const juce::Component& c) { clickAt (displayArea.getPosition() + c.getBounds().getCentre()); };

    clickAt (editorBackground);
    clickAt (savePresetButton);
    dispatchFor (300);
    clickInto (layout.getCreatorEditor());
    key ("ctrl+a");
    type (preset.creator);
    clickInto (layout.getDescriptionEditor());
    type (preset.description);
    clickInto (layout.getNameEditor());
    key ("ctrl+a");
    type (preset.name);
    key ("Return");
    dispatchFor (400);
}
} // namespace

// Under a window manager that focuses on click, each editor's save dialog takes the keys typed
// into the field last clicked, whichever editor was opened first and whichever is used first.
TEST (SeveralInstancesHost, EveryEditorsSaveDialogTakesTypedTextUnderAFocusOnClickWindowManager)
{
    FocusOnClickWindowManager windowManager;
    ASSERT_TRUE (windowManager.isRunning()) << windowManager.failureReport();
    presetsFolder().deleteRecursively();

    OpenEditor older;
    OpenEditor newer (quietSine(), testing_support::effectBundle(), secondWindowOrigin);
    ASSERT_TRUE (older.isOpen());
    ASSERT_TRUE (newer.isOpen());

    const std::pair<OpenEditor*, TypedPreset> steps[] = {
        { &older, { "Older First", "Ann", "first of two" } },
        { &newer, { "Newer Second", "Ben", "second of two" } },
        { &newer, { "Newer First", "Cleo", "the other way" } },
        { &older, { "Older Second", "Dan", "round again" } },
    };
    for (const auto& [editor, preset] : steps)
    {
        saveThroughDialog (*editor, preset);
        const auto file = presetsFolder().getChildFile ("User").getChildFile (juce::String (preset.name) + ".vortane");
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << preset.name << " was not saved under the typed name";
        const auto* metadata = xml->getChildByName ("METADATA");
        ASSERT_NE (metadata, nullptr);
        EXPECT_EQ (metadata->getStringAttribute ("creator"), preset.creator) << preset.name;
        EXPECT_EQ (metadata->getStringAttribute ("description"), preset.description) << preset.name;
    }
    grabScreen ("several-instances-saved.png");
    presetsFolder().deleteRecursively();
}
