#include "support/EditorHostHarness.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/controls/ParameterDropdown.h"

#include <gtest/gtest.h>

using namespace host_harness;

namespace
{
// A plain window at the screen origin holding one drop-down bound to a processor's state.
struct DropdownWindow
{
    DropdownWindow()
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        dropdown = std::make_unique<ParameterDropdown> (processor->stateManager.get(), (size_t) slopeIndex);
        content.setSize (320, 320);
        content.addAndMakeVisible (*dropdown);
        dropdown->setBounds (20, 20, 140, 22);
        window = std::make_unique<juce::DocumentWindow> ("drop-down", juce::Colours::darkgrey, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (&content, true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        window->toFront (false);
        dispatchFor (600);
    }

    ~DropdownWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchFor (100);
        window.reset();
        dropdown.reset();
        dispatchFor (100);
        processor.reset();
    }

    static int openModalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    // The menu's window on the desktop: the showing top-level component that is not ours.
    static juce::Component* findMenuWindow (juce::Component* ours)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c != ours && c->isShowing())
                return c;
        return nullptr;
    }

    float slope() const { return processor->stateManager->get_raw_value (slopeIndex); }

    static constexpr int slopeIndex = ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_SLOPE);

    std::unique_ptr<PluginProcessor> processor;
    juce::Component content;
    std::unique_ptr<ParameterDropdown> dropdown;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST (TextControlsOnScreen, DropdownMenuOpensPicksAndCloses)
{
    DropdownWindow w;
    ASSERT_TRUE (w.window->isOnDesktop());
    ASSERT_FLOAT_EQ (w.slope(), 1.0f) << "default 12 dB/oct";

    const auto box = w.dropdown->getScreenBounds();
    click (box.getCentreX(), box.getCentreY());
    dispatchFor (300);
    ASSERT_TRUE (w.dropdown->isMenuOpen());
    EXPECT_EQ (w.openModalCount(), 1);
    auto* menu = w.findMenuWindow (w.window.get());
    ASSERT_NE (menu, nullptr);
    EXPECT_GE (menu->getWidth(), box.getWidth()) << "at least as wide as the box";
    ASSERT_EQ (menu->getNumChildComponents(), 10) << "one item per choice";
    EXPECT_GE (menu->getScreenY(), box.getBottom() - 1) << "opens below the box";

    const auto shot = grabScreen ("dropdown_menu_open.png");
    ASSERT_TRUE (shot.isValid());
    // The menu's own panel colour (0xf21e1e1e over the window) fills the gap beside an item's text.
    const auto item = menu->getChildComponent (5)->getScreenBounds();
    const auto panel = shot.getPixelAt (item.getRight() - 4, item.getCentreY());
    EXPECT_LT (panel.getBrightness(), 0.2f);

    // Pick "24 dB/oct" (choice 3) with the pointer.
    const auto pick = menu->getChildComponent (3)->getScreenBounds().getCentre();
    click (pick.x, pick.y);
    dispatchFor (300);
    EXPECT_FLOAT_EQ (w.slope(), 3.0f);
    EXPECT_FALSE (w.dropdown->isMenuOpen());
    EXPECT_EQ (w.openModalCount(), 0) << "the menu closed";
    EXPECT_EQ (w.dropdown->getBoxText(), "24 dB/oct");

    // A click outside an open menu closes it without a change.
    click (box.getCentreX(), box.getCentreY());
    dispatchFor (300);
    ASSERT_EQ (w.openModalCount(), 1);
    click (300, 300);
    dispatchFor (300);
    EXPECT_EQ (w.openModalCount(), 0);
    EXPECT_FLOAT_EQ (w.slope(), 3.0f);
}

// The menu draws with the drop-down's own look: destroying the drop-down while its menu is open
// (an editor closed by the host, a band re-bound) must take the menu down with it.
TEST (TextControlsOnScreen, DropdownDestroyedWhileItsMenuIsOpenClosesTheMenu)
{
    DropdownWindow w;
    const auto box = w.dropdown->getScreenBounds();
    click (box.getCentreX(), box.getCentreY());
    dispatchFor (300);
    ASSERT_EQ (w.openModalCount(), 1);

    w.dropdown.reset();
    dispatchFor (300);
    EXPECT_EQ (w.openModalCount(), 0);
    EXPECT_EQ (w.findMenuWindow (w.window.get()), nullptr) << "no menu window left on the desktop";
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no active menu remains";

    // The screen where the menu was shows the window below again (its dark grey background): no
    // menu window lies on top any more. (Repainted by hand: Xvfb's expose of the uncovered area
    // does not always arrive in time.)
    juce::Image shot;
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        w.window->repaint();
        dispatchFor (200);
        shot = grabScreen ("dropdown_menu_after_owner_closed.png");
        if (shot.isValid() && shot.getPixelAt (box.getCentreX(), box.getBottom() + 40) == juce::Colours::darkgrey)
            break;
    }
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getPixelAt (box.getCentreX(), box.getBottom() + 40).getARGB(), juce::Colours::darkgrey.getARGB());
}

namespace
{
// A hosted VST3 parameter by its display name (the host knows our parameters by number, not by ID).
juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& plugin, int index)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (1024) == ParameterDefinitions::PARAM_NAMES[(size_t) index])
            return p;
    return nullptr;
}

// Performance mode is no host parameter: read it from the state the plug-in hands the host.
float storedPerformanceMode (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock chunk;
    plugin.getStateInformation (chunk);
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    if (hostXml == nullptr)
        return -1.0f;
    auto* component = hostXml->getChildByName ("IComponent");
    if (component == nullptr)
        return -1.0f;
    juce::MemoryBlock inner;
    inner.fromBase64Encoding (component->getAllSubText());
    // The plug-in's own chunk is binary XML somewhere in the component state.
    for (size_t offset = 0; offset + 8 < inner.getSize(); ++offset)
        if (auto state = juce::AudioProcessor::getXmlFromBinary ((const char*) inner.getData() + offset,
                                                                  (int) (inner.getSize() - offset)))
            if (auto* properties = state->getChildByName ("PROPERTIES"))
                return (float) properties->getDoubleAttribute ("GLOBAL_PERFORMANCE_MODE", -2.0);
    return -1.0f;
}
} // namespace

// The real editor of the built module: the global strip's text sliders and bypass, and the tap mode
// button, driven with the pointer; the host reads the parameters.
TEST (TextControlsOnScreen, GlobalStripAndTapModeInTheRealEditor)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    auto* mix = hostParameter (*open.plugin, ParamIndex::GLOBAL_MIX);
    auto* input = hostParameter (*open.plugin, ParamIndex::GLOBAL_INPUT_GAIN);
    auto* bypass = hostParameter (*open.plugin, ParamIndex::GLOBAL_BYPASS);
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (bypass, nullptr);
    ASSERT_FLOAT_EQ (mix->getValue(), 1.0f);

    // Strip at (617, 697, 356, 21): Mix slider at x 186..266, In at -10..70, bypass at 296..352.
    const int stripX = 617, stripY = 697, rowY = stripY + 2 + 8;
    const int mixX = stripX + 186 + 40, inX = stripX + 30, bypassX = stripX + 296 + 28;

    drag (mixX, rowY, mixX, rowY + 30);
    EXPECT_NEAR (mix->getValue(), 0.70f, 1.0e-4f) << "30 px down: 100 % to 70 %";

    drag (inX, rowY, inX, rowY - 10);
    EXPECT_NEAR (input->getValue(), 0.6f, 1.0e-4f) << "10 px up: 0 dB to +3 dB";

    doubleClick (mixX, rowY);
    EXPECT_NEAR (mix->getValue(), 1.0f, 1.0e-6f) << "double-click resets to 100 %";

    click (bypassX, rowY);
    EXPECT_FLOAT_EQ (bypass->getValue(), 1.0f);

    EXPECT_FLOAT_EQ (storedPerformanceMode (*open.plugin), 0.0f);
    click (517 + 32, 83 + 9);
    EXPECT_FLOAT_EQ (storedPerformanceMode (*open.plugin), 1.0f) << "tap mode switched performance mode on";

    moveTo (500, 600); // away from the controls, so no hover look or bubble in the picture
    dispatchFor (300);
    const auto shot = grabScreen ("editor_global_strip.png");
    ASSERT_TRUE (shot.isValid());
    const auto strip = shot.getClippedImage ({ 600, 640, 390, 95 });
    const auto stripFile = testing_support::artefactsFolder().getChildFile ("global_strip.png");
    stripFile.deleteFile();
    {
        juce::FileOutputStream out (stripFile);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (strip, out);
    }
    // Bypassed: the button is bright or dark red inside (its text aside).
    const auto inside = shot.getPixelAt (stripX + 296 + 4, rowY);
    EXPECT_TRUE (inside.getARGB() == 0xffdd2222u || inside.getARGB() == 0xff881111u) << juce::String::toHexString ((int) inside.getARGB());

    click (bypassX, rowY);
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);
}
