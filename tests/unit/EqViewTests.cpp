// Headless tests of the two EQ views: pointer editing with constructed mouse events, undo steps,
// the drawing sample rate, and the looks painted into an image.

#include "EditorTestSupport.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/controls/ParameterDropdown.h"
#include "ui/controls/TextParamSlider.h"
#include "ui/visualizer/DetectionEQView.h"
#include "ui/visualizer/EqResponse.h"
#include "ui/visualizer/LaneEQEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace ParamIndex;
using editor_test::mouseAt;

namespace
{
constexpr int viewWidth = 541, viewHeight = 220;

juce::MouseEvent eventAt (juce::Component& c, float x, float y, int clicks = 1)
{
    return mouseAt (c, { juce::roundToInt (x), juce::roundToInt (y) }, juce::ModifierKeys::leftButtonModifier, clicks);
}

juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

struct StateFixture
{
    StateFixture() : processor (std::make_unique<PluginProcessor> (BuildVariant::Effect)) {}
    StateManager& state() { return *processor->stateManager; }
    float raw (int index) { return state().get_raw_value (index); }
    void set (int index, float value) { state().set_parameter_value (index, value); }
    // Starts the test's own history: everything set so far is no longer undoable.
    void clearHistory() { state().get_undo_manager().clearUndoHistory(); }
    std::unique_ptr<PluginProcessor> processor;
};

// Lane 1's output EQ editor with every band off unless a test switches it on.
struct LaneEditorFixture : StateFixture
{
    explicit LaneEditorFixture (bool allOff = true)
    {
        set (LaneEQEditor::enableParameter (0), 1.0f);
        if (allOff)
            for (int k = 0; k < 8; ++k)
                set (band (k, Lane::Band::ON), 0.0f);
        editor = std::make_unique<LaneEQEditor> (&state(), 0);
        editor->setSize (viewWidth, viewHeight);
        editor->onInteraction = [this] { ++interactions; };
    }
    static int band (int k, int field) { return LaneEQEditor::bandParameter (0, k, field); }
    void setBand (int k, EqBandType type, float freq, float gain, float q, int slope = 1)
    {
        set (band (k, Lane::Band::TYPE), (float) type);
        set (band (k, Lane::Band::FREQ), freq);
        set (band (k, Lane::Band::GAIN), gain);
        set (band (k, Lane::Band::Q), q);
        set (band (k, Lane::Band::SLOPE), (float) slope);
        set (band (k, Lane::Band::ON), 1.0f);
        editor->refreshFromParameters();
    }
    juce::Point<float> chipPoint (int k, bool caret = false) const
    {
        const auto r = LaneEQEditor::chipBounds (k, viewWidth);
        return { (float) r.getX() + (caret ? 5.0f : 40.0f), (float) r.getCentreY() };
    }
    void click (juce::Point<float> p)
    {
        editor->mouseDown (eventAt (*editor, p.x, p.y));
        editor->mouseUp (eventAt (*editor, p.x, p.y));
    }
    void doubleClick (juce::Point<float> p)
    {
        editor->mouseDown (eventAt (*editor, p.x, p.y));
        editor->mouseUp (eventAt (*editor, p.x, p.y));
        editor->mouseDown (eventAt (*editor, p.x, p.y, 2));
        editor->mouseDoubleClick (eventAt (*editor, p.x, p.y, 2));
        editor->mouseUp (eventAt (*editor, p.x, p.y, 2));
    }
    std::unique_ptr<LaneEQEditor> editor;
    int interactions = 0;
};

struct DetectionFixture : StateFixture
{
    DetectionFixture()
    {
        idx = VisualEQ::indicesFor (VisualEQ::thresholdA);
        view = std::make_unique<VisualEQ> (&state(), VisualEQ::thresholdA);
        view->setSize (viewWidth, viewHeight);
        view->setExpanded (true);
        view->onInteraction = [this] { ++interactions; };
    }
    void setCuts (bool lowOn, bool highOn, int lowSlope = 1, int highSlope = 1)
    {
        set (idx.lowCutSlope, (float) lowSlope);
        set (idx.highCutSlope, (float) highSlope);
        set (idx.lowCutOn, lowOn ? 1.0f : 0.0f);
        set (idx.highCutOn, highOn ? 1.0f : 0.0f);
        view->refreshFromParameters();
    }
    // What the panel does when one of the on/off parameters changed: tell the view whether both are off.
    void panelDispatch() { view->setCutsOff (raw (idx.lowCutOn) <= 0.5f && raw (idx.highCutOn) <= 0.5f); }
    void press (juce::Point<float> p) { view->mouseDown (eventAt (*view, p.x, p.y)); }
    void dragTo (juce::Point<float> p) { view->mouseDrag (eventAt (*view, p.x, p.y)); }
    void release (juce::Point<float> p) { view->mouseUp (eventAt (*view, p.x, p.y)); }
    juce::Point<float> lowLabel() const { return { 20.0f, 12.0f }; }
    juce::Point<float> highLabel() const { return { (float) viewWidth - 20.0f, 12.0f }; }
    VisualEQ::Indices idx {};
    std::unique_ptr<VisualEQ> view;
    int interactions = 0;
};
} // namespace

//==============================================================================
TEST (LaneEQEditor, DoubleClicksOnEmptySpotsAddBandsInOrderAtThePointer)
{
    LaneEditorFixture fx;
    const int expectedOrder[] = { 1, 2, 3, 4, 5, 6, 0, 7 };
    const float y = 80.0f; // +6.5 dB
    for (int i = 0; i < 8; ++i)
    {
        const float x = 40.0f + 60.0f * (float) i;
        fx.doubleClick ({ x, y });
        const int k = expectedOrder[i];
        ASSERT_GT (fx.raw (fx.band (k, Lane::Band::ON)), 0.5f) << "double click " << i;
        EXPECT_EQ (fx.editor->getSelectedBand(), k);
        EXPECT_NEAR (fx.raw (fx.band (k, Lane::Band::FREQ)), EqResponse::frequencyOfX ((float) juce::roundToInt (x), viewWidth), 0.01f);
        if (k >= 1 && k <= 6) // Bell bands also take the pointer's level
        {
            EXPECT_NEAR (fx.raw (fx.band (k, Lane::Band::GAIN)), EqResponse::dbOfY (y, viewHeight), 1.0e-3f);
        }
        else // the cut bands keep their level, Q and slope
        {
            EXPECT_FLOAT_EQ (fx.raw (fx.band (k, Lane::Band::GAIN)), 0.0f);
            EXPECT_FLOAT_EQ (fx.raw (fx.band (k, Lane::Band::Q)), 0.707f);
            EXPECT_FLOAT_EQ (fx.raw (fx.band (k, Lane::Band::SLOPE)), 1.0f);
        }
        for (int later = i + 1; later < 8; ++later)
            EXPECT_LT (fx.raw (fx.band (expectedOrder[later], Lane::Band::ON)), 0.5f);
    }
    EXPECT_EQ (fx.interactions, 8);

    // All eight on: an empty spot adds nothing and writes nothing.
    fx.clearHistory();
    fx.doubleClick ({ 500.0f, 200.0f });
    EXPECT_FALSE (fx.state().get_undo_manager().canUndo());
    EXPECT_EQ (fx.interactions, 8);
}

TEST (LaneEQEditor, ChipClickSelectsThenToggles)
{
    LaneEditorFixture fx;
    fx.setBand (0, EqBandType::LowCut, 30.0f, 0.0f, 0.707f);
    const int on = fx.band (2, Lane::Band::ON);

    fx.click (fx.chipPoint (2)); // off band: switched on and selected
    EXPECT_EQ (fx.raw (on), 1.0f);
    EXPECT_EQ (fx.editor->getSelectedBand(), 2);
    fx.click (fx.chipPoint (2)); // selected and on: off
    EXPECT_EQ (fx.raw (on), 0.0f);
    fx.click (fx.chipPoint (2)); // and on again
    EXPECT_EQ (fx.raw (on), 1.0f);

    fx.click (fx.chipPoint (0)); // an unselected band that is on is only selected
    EXPECT_EQ (fx.editor->getSelectedBand(), 0);
    EXPECT_EQ (fx.raw (fx.band (0, Lane::Band::ON)), 1.0f);

    fx.click (fx.chipPoint (5, true)); // caret of an off band: on and selected
    EXPECT_EQ (fx.raw (fx.band (5, Lane::Band::ON)), 1.0f);
    EXPECT_EQ (fx.editor->getSelectedBand(), 5);
    EXPECT_EQ (fx.interactions, 5);
}

TEST (LaneEQEditor, ChipGeometryAndHitTesting)
{
    EXPECT_EQ (LaneEQEditor::chipWidthFor (541), 63);
    EXPECT_EQ (LaneEQEditor::chipBounds (3, 541), juce::Rectangle<int> (204, 6, 63, 16));
    EXPECT_EQ (LaneEQEditor::caretBounds (3, 541), juce::Rectangle<int> (204, 6, 14, 16));
    EXPECT_EQ (LaneEQEditor::chipText (2, 0, 63), "3  Bell");
    EXPECT_EQ (LaneEQEditor::chipText (7, 5, 90), "8  High Shelf");
    EXPECT_EQ (LaneEQEditor::chipText (0, 2, 43), "1");

    LaneEditorFixture fx;
    EXPECT_EQ (fx.editor->chipAt (204.0f, 6.0f), 3);   // left and top edges inside
    EXPECT_EQ (fx.editor->chipAt (267.0f, 10.0f), -1); // right edge outside (the gap)
    EXPECT_EQ (fx.editor->chipAt (210.0f, 22.0f), -1); // bottom edge outside
    fx.editor->setSize (32, viewHeight);               // too narrow: no chip can be hit
    for (float x = 0.0f; x < 32.0f; x += 1.0f)
        EXPECT_EQ (fx.editor->chipAt (x, 10.0f), -1);
}

TEST (LaneEQEditor, BellDragFollowsThePointerAndClampsAtTwentyFourDecibels)
{
    LaneEditorFixture fx;
    fx.setBand (3, EqBandType::Bell, 1000.0f, 0.0f, 1.0f);
    const auto h = fx.editor->handlePosition (3);
    EXPECT_NEAR (h.y, viewHeight / 2.0f, 1.0e-3f);

    fx.editor->mouseDown (eventAt (*fx.editor, h.x, h.y));
    EXPECT_EQ (fx.editor->getDraggedBand(), 3);
    fx.editor->mouseDrag (eventAt (*fx.editor, 200.0f, 55.0f));
    EXPECT_NEAR (fx.raw (fx.band (3, Lane::Band::GAIN)), 12.0f, 1.0e-3f);
    EXPECT_NEAR (fx.raw (fx.band (3, Lane::Band::FREQ)), EqResponse::frequencyOfX (200.0f, viewWidth), 0.01f);
    fx.editor->mouseDrag (eventAt (*fx.editor, 200.0f, 0.0f));
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::GAIN)), 24.0f);
    fx.editor->mouseDrag (eventAt (*fx.editor, 200.0f, -60.0f)); // beyond the edge
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::GAIN)), 24.0f);
    fx.editor->mouseDrag (eventAt (*fx.editor, 200.0f, 400.0f));
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::GAIN)), -24.0f);
    fx.editor->mouseDrag (eventAt (*fx.editor, -50.0f, 100.0f)); // frequency clamped to 20 Hz
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::FREQ)), 20.0f);
    fx.editor->mouseUp (eventAt (*fx.editor, -50.0f, 100.0f));
    EXPECT_EQ (fx.editor->getDraggedBand(), -1);
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::Q)), 1.0f); // a Bell drag never touches Q
}

TEST (LaneEQEditor, NotchAndCutDragsChangeQByTheDragRule)
{
    LaneEditorFixture fx;
    fx.setBand (2, EqBandType::Notch, 2000.0f, 0.0f, 0.5f);
    auto h = fx.editor->handlePosition (2);
    fx.editor->mouseDown (eventAt (*fx.editor, h.x, h.y));
    fx.editor->mouseDrag (eventAt (*fx.editor, h.x, h.y - 55.0f)); // a quarter of the height up
    EXPECT_NEAR (fx.raw (fx.band (2, Lane::Band::Q)), 0.5f * std::exp (7.377759f / 4.0f), 1.0e-3f);
    fx.editor->mouseUp (eventAt (*fx.editor, h.x, h.y - 55.0f));

    // A Low Cut at 6 dB/oct has no Q: its handle sits on 0 dB and a drag moves only its frequency.
    fx.setBand (0, EqBandType::LowCut, 100.0f, 0.0f, 3.0f, 0);
    h = fx.editor->handlePosition (0);
    EXPECT_NEAR (h.y, viewHeight / 2.0f, 1.0e-3f);
    fx.editor->mouseDown (eventAt (*fx.editor, h.x, h.y));
    fx.editor->mouseDrag (eventAt (*fx.editor, h.x + 30.0f, 20.0f));
    EXPECT_FLOAT_EQ (fx.raw (fx.band (0, Lane::Band::Q)), 3.0f);
    fx.editor->mouseUp (eventAt (*fx.editor, h.x + 30.0f, 20.0f));

    // At 12 dB/oct, Q 0.707 sits on 0 dB and a higher Q lifts the handle.
    fx.setBand (0, EqBandType::LowCut, 100.0f, 0.0f, 0.707f, 1);
    EXPECT_NEAR (fx.editor->handlePosition (0).y, viewHeight / 2.0f, 0.01f);
    fx.setBand (0, EqBandType::LowCut, 100.0f, 0.0f, 2.828f, 1);
    EXPECT_NEAR (fx.editor->handlePosition (0).y, EqResponse::yOfDb (12.0412f, viewHeight), 0.02f);
}

TEST (LaneEQEditor, WheelOnAHandleScalesQByEToTheOnePointFivePerUnit)
{
    LaneEditorFixture fx;
    fx.setBand (3, EqBandType::Bell, 1000.0f, 6.0f, 1.0f);
    const auto h = fx.editor->handlePosition (3);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    fx.editor->mouseWheelMove (eventAt (*fx.editor, h.x, h.y), wheel);
    EXPECT_NEAR (fx.raw (fx.band (3, Lane::Band::Q)), std::exp (1.5f), 1.0e-4f);
    wheel.deltaY = -0.5f;
    fx.editor->mouseWheelMove (eventAt (*fx.editor, h.x, h.y), wheel);
    EXPECT_NEAR (fx.raw (fx.band (3, Lane::Band::Q)), std::exp (0.75f), 1.0e-4f);
    wheel.deltaY = 10.0f;
    fx.editor->mouseWheelMove (eventAt (*fx.editor, h.x, h.y), wheel);
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::Q)), 40.0f);

    // Brickwall has no Q; the wheel elsewhere does nothing.
    fx.setBand (7, EqBandType::HighCut, 5000.0f, 0.0f, 0.707f, 9);
    const auto c = fx.editor->handlePosition (7);
    wheel.deltaY = 1.0f;
    fx.editor->mouseWheelMove (eventAt (*fx.editor, c.x, c.y), wheel);
    EXPECT_FLOAT_EQ (fx.raw (fx.band (7, Lane::Band::Q)), 0.707f);
    fx.clearHistory();
    fx.editor->mouseWheelMove (eventAt (*fx.editor, 30.0f, 200.0f), wheel);
    EXPECT_FALSE (fx.state().get_undo_manager().canUndo());
}

TEST (LaneEQEditor, OverlappingHandlesPreferTheSelectedBandThenTheBandsAfterIt)
{
    LaneEditorFixture fx;
    for (int k : { 1, 3, 5 })
        fx.setBand (k, EqBandType::Bell, 1000.0f, 0.0f, 1.0f);
    const auto h = fx.editor->handlePosition (3);
    fx.editor->selectBand (3);
    EXPECT_EQ (fx.editor->bandHandleAt (h.x, h.y), 3);
    fx.editor->selectBand (4);
    EXPECT_EQ (fx.editor->bandHandleAt (h.x, h.y), 5);
    fx.editor->selectBand (6);
    EXPECT_EQ (fx.editor->bandHandleAt (h.x, h.y), 1); // wraps after band 8
    EXPECT_EQ (fx.editor->bandHandleAt (h.x + 11.0f, h.y), 1);
    EXPECT_EQ (fx.editor->bandHandleAt (h.x + 11.5f, h.y), -1);
}

TEST (LaneEQEditor, DoubleClickOnAHandleResetsGainOrQ)
{
    LaneEditorFixture fx;
    fx.setBand (3, EqBandType::Bell, 1000.0f, 9.0f, 3.0f);
    fx.setBand (4, EqBandType::Notch, 5000.0f, 0.0f, 6.0f);
    auto h = fx.editor->handlePosition (3);
    fx.doubleClick (h);
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::GAIN)), 0.0f);
    EXPECT_FLOAT_EQ (fx.raw (fx.band (3, Lane::Band::Q)), 3.0f);
    h = fx.editor->handlePosition (4);
    fx.doubleClick (h);
    EXPECT_FLOAT_EQ (fx.raw (fx.band (4, Lane::Band::Q)), 0.707f);
    EXPECT_EQ (fx.state().get_undo_manager().getUndoDescription(), "Reset Parameter");
}

TEST (LaneEQEditor, EveryPointerEditSwitchesTheLaneEqOnAsPartOfOneUndoStep)
{
    // Each edit with the lane EQ off: press on a chip, double click on an empty spot, wheel on a
    // handle, press and drag on a handle. One undo reverts that edit and the switch together, and
    // never the edit before it.
    const std::function<void (LaneEditorFixture&)> edits[] = {
        [] (LaneEditorFixture& fx) { fx.click (fx.chipPoint (4)); },
        [] (LaneEditorFixture& fx) { fx.doubleClick ({ 300.0f, 150.0f }); },
        [] (LaneEditorFixture& fx)
        {
            const auto h = fx.editor->handlePosition (3);
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = 0.5f;
            fx.editor->mouseWheelMove (eventAt (*fx.editor, h.x, h.y), wheel);
        },
        [] (LaneEditorFixture& fx)
        {
            const auto h = fx.editor->handlePosition (3);
            fx.editor->mouseDown (eventAt (*fx.editor, h.x, h.y));
            fx.editor->mouseDrag (eventAt (*fx.editor, h.x + 20.0f, h.y - 30.0f));
            fx.editor->mouseUp (eventAt (*fx.editor, h.x + 20.0f, h.y - 30.0f));
        },
        [] (LaneEditorFixture& fx) { fx.click (fx.chipPoint (3)); }, // selects only; still switches the EQ on
    };

    for (size_t i = 0; i < std::size (edits); ++i)
    {
        LaneEditorFixture fx;
        const int enable = LaneEQEditor::enableParameter (0);
        fx.setBand (3, EqBandType::Bell, 1000.0f, 3.0f, 1.0f);
        fx.editor->selectBand (0);
        fx.set (enable, 0.0f);
        fx.editor->refreshFromParameters();
        fx.clearHistory();

        // The previous edit: a gain change in its own gesture.
        const int gain = fx.band (6, Lane::Band::GAIN);
        fx.state().begin_parameter_gesture (gain);
        fx.set (gain, -5.0f);
        fx.state().end_parameter_gesture (gain);
        fx.editor->refreshFromParameters();

        std::array<float, 49> before {};
        for (int k = 0; k < 48; ++k)
            before[(size_t) k] = fx.raw (LaneEQEditor::bandParameter (0, 0, 0) + k);
        before[48] = fx.raw (enable);

        edits[i](fx);
        ASSERT_EQ (fx.raw (enable), 1.0f) << "edit " << i;
        EXPECT_FALSE (fx.editor->isLaneEqEnabled() == false) << "edit " << i;

        fx.state().undo();
        for (int k = 0; k < 48; ++k)
            EXPECT_EQ (fx.raw (LaneEQEditor::bandParameter (0, 0, 0) + k), before[(size_t) k]) << "edit " << i << " value " << k;
        EXPECT_EQ (fx.raw (enable), 0.0f) << "edit " << i;
        EXPECT_EQ (fx.raw (gain), -5.0f) << "edit " << i;
        fx.state().undo();
        EXPECT_FLOAT_EQ (fx.raw (gain), 0.0f) << "edit " << i;
    }
}

TEST (LaneEQEditor, DrawsForTheProcessorsLiveSampleRate)
{
    LaneEditorFixture fx;
    fx.setBand (7, EqBandType::HighCut, 15000.0f, 0.0f, 0.707f, 3);
    auto expected = [] (float fs)
    {
        const auto r = EqResponse::makeSlopeFilterResponse (3, 15000.0f, 0.707f, fs);
        return EqResponse::highCutMagnitude (r, EqResponse::warpedFrequency (18000.0f, fs));
    };

    EXPECT_FLOAT_EQ (fx.editor->summedMagnitudeAt (18000.0f), expected (44100.0f)); // before any rate is known
    fx.editor->setSampleRateSource (&fx.processor->currentSampleRate);
    EXPECT_FLOAT_EQ (fx.editor->getDrawingSampleRate(), 44100.0f); // processor not prepared: 0 is ignored
    fx.processor->prepareToPlay (96000.0, 256);
    EXPECT_FLOAT_EQ (fx.editor->getDrawingSampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ (fx.editor->summedMagnitudeAt (18000.0f), expected (96000.0f));
    fx.processor->prepareToPlay (48000.0, 256); // the host changes rate after the view was built
    EXPECT_FLOAT_EQ (fx.editor->summedMagnitudeAt (18000.0f), expected (48000.0f));
    EXPECT_GT (std::abs (expected (48000.0f) - expected (96000.0f)), 0.05f);
    fx.processor->releaseResources();
}

TEST (LaneEQEditor, LooksOfHandlesChipsAndCurve)
{
    LaneEditorFixture fx;
    fx.setBand (3, EqBandType::Bell, 1000.0f, 12.0f, 0.707f);
    fx.setBand (5, EqBandType::Bell, 5000.0f, -6.0f, 2.0f);
    fx.editor->selectBand (3);
    const auto h3 = fx.editor->handlePosition (3), h5 = fx.editor->handlePosition (5);
    const auto chip3 = LaneEQEditor::chipBounds (3, viewWidth), chip2 = LaneEQEditor::chipBounds (2, viewWidth);

    auto image = paintToImage (*fx.editor);
    // Handle fill left of the number; green chip of an active band; grey chip of an off band.
    EXPECT_EQ (image.getPixelAt ((int) h3.x - 6, (int) h3.y).getARGB(), 0xff44cc66u);
    EXPECT_EQ (image.getPixelAt ((int) h5.x - 6, (int) h5.y).getARGB(), 0xff44cc66u);
    EXPECT_EQ (image.getPixelAt (chip3.getRight() - 4, chip3.getY() + 3).getARGB(), 0xff44cc66u);
    EXPECT_NE (image.getPixelAt (chip2.getRight() - 4, chip2.getY() + 3).getARGB(), 0xff44cc66u);

    // The summed curve passes through the drawn magnitude at a column away from the handles.
    const int column = 150;
    const float m = fx.editor->summedMagnitudeAt (EqResponse::frequencyOfX ((float) column, viewWidth));
    const int y = (int) std::floor (EqResponse::yOfMagnitude (m, viewHeight));
    const auto onCurve = image.getPixelAt (column, y);
    const auto above = image.getPixelAt (column, y - 8);
    EXPECT_GT (onCurve.getGreen(), 150) << y;
    EXPECT_LT (above.getGreen(), 100);

    // Hovered handle: brightened fill with its glow.
    fx.editor->mouseMove (eventAt (*fx.editor, h5.x, h5.y));
    EXPECT_EQ (fx.editor->getHoveredBand(), 5);
    image = paintToImage (*fx.editor);
    EXPECT_EQ (image.getPixelAt ((int) h5.x - 6, (int) h5.y).getARGB(), 0xff63d47fu);

    // Lane EQ off: grey handles and no green chips.
    fx.set (LaneEQEditor::enableParameter (0), 0.0f);
    fx.editor->refreshFromParameters();
    fx.editor->mouseExit (eventAt (*fx.editor, 0.0f, 0.0f));
    image = paintToImage (*fx.editor);
    EXPECT_EQ (image.getPixelAt ((int) h3.x - 6, (int) h3.y).getARGB(), 0xff404040u);
    EXPECT_NE (image.getPixelAt (chip3.getRight() - 4, chip3.getY() + 3).getARGB(), 0xff44cc66u);
}

TEST (LaneEQEditor, ConstructionSelectsTheFirstBandThatIsOn)
{
    StateFixture fx;
    for (int k = 0; k < 8; ++k)
        fx.set (LaneEQEditor::bandParameter (2, k, Lane::Band::ON), k == 4 || k == 6 ? 1.0f : 0.0f);
    LaneEQEditor editor (&fx.state(), 2);
    EXPECT_EQ (editor.getSelectedBand(), 4);
    // Out-of-pair type values are read within the band's pair.
    EXPECT_EQ (LaneEQEditor::typeForBand (0, 0.0f), 2);
    EXPECT_EQ (LaneEQEditor::typeForBand (0, 3.9f), 3);
    EXPECT_EQ (LaneEQEditor::typeForBand (7, 9.0f), 5);
    EXPECT_EQ (LaneEQEditor::typeForBand (3, std::nanf ("")), 0);
}

//==============================================================================
TEST (VisualEQ, LowCutDraggedRightStopsBelowTheHighCut)
{
    DetectionFixture fx;
    fx.setCuts (true, true);
    const auto h = fx.view->handleCentre (VisualEQ::lowCutHandle, 6.0f);
    EXPECT_NEAR (h.y, viewHeight / 2.0f, 0.01f); // Q 0.707 sits on 0 dB
    fx.press (h);
    EXPECT_EQ (fx.view->getDraggedHandle(), (int) VisualEQ::lowCutHandle);
    EXPECT_EQ (fx.interactions, 1);
    fx.dragTo ({ (float) viewWidth - 5.0f, h.y });
    EXPECT_FLOAT_EQ (fx.raw (fx.idx.lowCutFreq), 11400.0f);
    fx.release ({ (float) viewWidth - 5.0f, h.y });

    // And the high cut dragged left stops 5 % above the low cut.
    fx.set (fx.idx.lowCutFreq, 1000.0f);
    fx.view->refreshFromParameters();
    const auto hc = fx.view->handleCentre (VisualEQ::highCutHandle, 6.0f);
    fx.press (hc);
    fx.dragTo ({ 2.0f, hc.y });
    EXPECT_FLOAT_EQ (fx.raw (fx.idx.highCutFreq), 1050.0f);
    fx.release ({ 2.0f, hc.y });
}

TEST (VisualEQ, DragLimitsTestTheLowerBoundFirst)
{
    const struct
    {
        float f, other, low, high;
    } rows[] = {
        { 5000.0f, 12000.0f, 5000.0f, 12000.0f }, { 15000.0f, 12000.0f, 11400.0f, 15000.0f },
        { 5.0f, 12000.0f, 20.0f, 12000.0f },      { 30000.0f, 30000.0f, 20000.0f, 20000.0f },
        // Crossing bounds near the ends: the lower bound wins below it, the upper one above it.
        { 10.0f, 15.0f, 20.0f, 20.0f },           { 100.0f, 15.0f, 14.25f, 100.0f },
    };
    for (const auto& r : rows)
    {
        EXPECT_FLOAT_EQ (VisualEQ::limitLowCutFrequency (r.f, r.other), r.low) << r.f << " / " << r.other;
        EXPECT_FLOAT_EQ (VisualEQ::limitHighCutFrequency (r.f, r.f == 10.0f ? 15.0f : 1000.0f),
                         r.f == 10.0f ? 20.0f : std::clamp (r.f, 1050.0f, 20000.0f));
    }
    EXPECT_FLOAT_EQ (VisualEQ::limitHighCutFrequency (19000.0f, 19500.0f), 20475.0f); // lower bound above 20 kHz wins
}

TEST (VisualEQ, VerticalDragOfTheFullHeightRaisesQOnlyWhereTheSlopeHasQ)
{
    for (int slope : { 1, 0, 9 })
    {
        DetectionFixture fx;
        fx.setCuts (true, true, slope, 1);
        const auto h = fx.view->handleCentre (VisualEQ::lowCutHandle, 6.0f);
        fx.press (h);
        fx.dragTo ({ h.x, h.y - (float) viewHeight });
        fx.release ({ h.x, h.y - (float) viewHeight });
        EXPECT_FLOAT_EQ (fx.raw (fx.idx.lowCutQ), slope == 1 ? 40.0f : 0.707f) << slope;
        fx.view->refreshFromParameters();
        if (slope != 1)
        {
            EXPECT_NEAR (fx.view->handleCentre (VisualEQ::lowCutHandle, 6.0f).y, viewHeight / 2.0f, 0.01f);
        }
    }
}

TEST (VisualEQ, LabelTogglesRememberThePairAndEachClickIsOneUndoStep)
{
    DetectionFixture fx;
    fx.setCuts (true, false);
    fx.clearHistory();

    fx.press (fx.lowLabel()); // only the low cut on: it goes off, the pair (on, off) is remembered
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 0.0f);
    fx.view->refreshFromParameters();
    fx.panelDispatch();
    EXPECT_TRUE (fx.view->areCutsOff());
    EXPECT_TRUE (fx.view->getRememberedLowCutOn());
    EXPECT_FALSE (fx.view->getRememberedHighCutOn());
    EXPECT_TRUE (fx.view->handleExists (VisualEQ::lowCutHandle)); // drawn grey
    EXPECT_FALSE (fx.view->handleExists (VisualEQ::highCutHandle));
    EXPECT_EQ (fx.interactions, 0); // label toggles do not select the lane

    fx.press (fx.lowLabel()); // both off: the restore switches both on (slopes above 0)
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 1.0f);
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 1.0f);
    fx.view->refreshFromParameters();
    fx.panelDispatch();

    fx.press (fx.highLabel());
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 0.0f);

    // Three clicks, three undo steps, newest first.
    fx.state().undo();
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 1.0f);
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 1.0f);
    fx.state().undo();
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 0.0f);
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 0.0f);
    fx.state().undo();
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 1.0f);
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 0.0f);
    EXPECT_FALSE (fx.state().get_undo_manager().canUndo());
}

TEST (VisualEQ, PressingAGreyHandleRestoresTheCutsWithinTheDragsUndoStep)
{
    DetectionFixture fx;
    fx.setCuts (true, true, 1, 0); // the high cut at 6 dB/oct stays off when restored
    fx.setCuts (false, false, 1, 0);
    ASSERT_TRUE (fx.view->areCutsOff());
    fx.clearHistory();
    const float freqBefore = fx.raw (fx.idx.lowCutFreq);

    const auto h = fx.view->handleCentre (VisualEQ::lowCutHandle, 6.0f);
    fx.press (h);
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 1.0f);
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 0.0f);
    fx.dragTo ({ h.x + 40.0f, h.y });
    fx.release ({ h.x + 40.0f, h.y });
    EXPECT_GT (fx.raw (fx.idx.lowCutFreq), freqBefore);

    fx.state().undo();
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 0.0f);
    EXPECT_FLOAT_EQ (fx.raw (fx.idx.lowCutFreq), freqBefore);
    EXPECT_FALSE (fx.state().get_undo_manager().canUndo());
}

TEST (VisualEQ, RefreshIgnoresChangesWithinOneHertzAndOneHundredthOfQ)
{
    DetectionFixture fx;
    fx.setCuts (true, true);
    fx.view->setVisible (true); // the poll refreshes only a visible view
    fx.set (fx.idx.lowCutFreq, 80.9f);
    fx.set (fx.idx.highCutQ, 0.716f);
    fx.view->pollForTesting();
    EXPECT_FLOAT_EQ (fx.view->getCutState().lowCutFreq, 80.0f);
    EXPECT_FLOAT_EQ (fx.view->getCutState().highCutQ, 0.707f);
    fx.set (fx.idx.lowCutFreq, 81.5f);
    fx.view->pollForTesting();
    EXPECT_FLOAT_EQ (fx.view->getCutState().lowCutFreq, 81.5f);
    EXPECT_FLOAT_EQ (fx.view->getCutState().highCutQ, 0.716f);
}

TEST (VisualEQ, GeometryAndLabelAreas)
{
    DetectionFixture fx;
    EXPECT_TRUE (fx.view->isInLowCutLabel (48.0f, 24.0f)); // expanded: 44 x 20, inclusive
    EXPECT_FALSE (fx.view->isInLowCutLabel (48.5f, 10.0f));
    EXPECT_TRUE (fx.view->isInHighCutLabel ((float) viewWidth - 48.0f, 4.0f));
    fx.view->setExpanded (false);
    EXPECT_FALSE (fx.view->isInLowCutLabel (40.0f, 10.0f)); // compact: 32 x 16
    EXPECT_TRUE (fx.view->isInLowCutLabel (36.0f, 20.0f));
    const auto compact = VisualEQ::geometryFor (false), expanded = VisualEQ::geometryFor (true);
    EXPECT_EQ (compact.handleHitRadius, 10.0f);
    EXPECT_EQ (expanded.handleHitRadius, 13.0f);
    EXPECT_EQ (expanded.handleRadius, 9.0f);
}

TEST (VisualEQ, LooksOfHandlesInEachState)
{
    DetectionFixture fx;
    fx.setCuts (true, true);
    const auto h = fx.view->handleCentre (VisualEQ::lowCutHandle, 9.0f);
    auto image = paintToImage (*fx.view);
    EXPECT_EQ (image.getPixelAt ((int) h.x, (int) h.y).getARGB(), 0xff44cc66u);
    EXPECT_EQ (image.getPixelAt (8, 8).getARGB(), 0xff44cc66u); // "LoCut" box of a filter that is on

    fx.view->mouseMove (eventAt (*fx.view, h.x, h.y));
    EXPECT_EQ (fx.view->getHoveredHandle(), (int) VisualEQ::lowCutHandle);
    image = paintToImage (*fx.view);
    EXPECT_EQ (image.getPixelAt ((int) h.x, (int) h.y).getARGB(), 0xff63d47fu);

    fx.setCuts (false, false);
    fx.view->mouseExit (eventAt (*fx.view, 0.0f, 0.0f));
    image = paintToImage (*fx.view);
    EXPECT_EQ (image.getPixelAt ((int) h.x, (int) h.y).getARGB(), 0xff404040u); // remembered, grey
    EXPECT_NE (image.getPixelAt (8, 8).getARGB(), 0xff44cc66u);
}

TEST (VisualEQ, DrawsForTheProcessorsLiveSampleRate)
{
    DetectionFixture fx;
    fx.setCuts (false, true, 1, 5);
    fx.set (fx.idx.highCutFreq, 16000.0f);
    fx.view->refreshFromParameters();
    auto expected = [] (float fs)
    {
        return EqResponse::highCutMagnitude (EqResponse::makeSlopeFilterResponse (5, 16000.0f, 0.707f, fs),
                                             EqResponse::warpedFrequency (19000.0f, fs));
    };
    fx.view->setSampleRateSource (&fx.processor->currentSampleRate);
    fx.processor->prepareToPlay (48000.0, 128);
    EXPECT_FLOAT_EQ (fx.view->curveMagnitudeAt (19000.0f), expected (48000.0f));
    fx.processor->prepareToPlay (88200.0, 128);
    EXPECT_FLOAT_EQ (fx.view->curveMagnitudeAt (19000.0f), expected (88200.0f));
    fx.processor->releaseResources();
}

TEST (VisualEQ, WithoutAStateManagerNothingIsEditedOrRead)
{
    VisualEQ view (nullptr, VisualEQ::thresholdB);
    view.setSize (200, 100);
    view.mouseDown (eventAt (view, 20.0f, 12.0f));
    view.refreshFromParameters();
    EXPECT_FLOAT_EQ (view.getCutState().lowCutFreq, 80.0f);
    auto image = paintToImage (view);
    EXPECT_EQ (image.getWidth(), 200);
    LaneEQEditor editor (nullptr, 1);
    editor.setSize (0, 100); // a zero-width editor draws its frame and no curve
    editor.mouseDown (eventAt (editor, 10.0f, 10.0f));
    EXPECT_EQ (editor.getSelectedBand(), 0);
}

//==============================================================================
TEST (LaneEQEditor, BottomRowFollowsTheSelectedBand)
{
    LaneEditorFixture fx;
    fx.setBand (0, EqBandType::LowCut, 30.0f, 0.0f, 0.707f, 1);
    fx.setBand (3, EqBandType::Bell, 1000.0f, 3.0f, 1.0f);
    auto& e = *fx.editor;
    const int y = viewHeight - 34;

    e.selectBand (3); // Bell: frequency, gain and Q, no slope menu
    EXPECT_EQ (e.getFreqSlider()->getParameterIndex(), (size_t) fx.band (3, Lane::Band::FREQ));
    EXPECT_EQ (e.getGainSlider()->getParameterIndex(), (size_t) fx.band (3, Lane::Band::GAIN));
    EXPECT_EQ (e.getQSlider()->getParameterIndex(), (size_t) fx.band (3, Lane::Band::Q));
    EXPECT_EQ (e.getTypeMenu()->getParameterIndex(), (size_t) fx.band (3, Lane::Band::TYPE));
    EXPECT_EQ (e.getSlopeMenu()->getParameterIndex(), (size_t) fx.band (3, Lane::Band::SLOPE));
    EXPECT_FALSE (e.getSlopeMenu()->isVisible());
    EXPECT_FALSE (e.getTypeMenu()->isVisible());
    EXPECT_EQ (e.getFreqSlider()->getBounds(), juce::Rectangle<int> (6, y, e.getFreqSlider()->getTextWidth(), 20));
    EXPECT_TRUE (e.getGainSlider()->isVisible());
    EXPECT_EQ (e.getGainSlider()->getX(), e.getFreqSlider()->getRight() + 16);
    EXPECT_EQ (e.getQSlider()->getX(), e.getGainSlider()->getRight() + 16);
    EXPECT_FLOAT_EQ (e.getFreqSlider()->getTextScale(), 0.6f);

    e.selectBand (0); // Low Cut at 12 dB/oct: slope menu, frequency from x = 100, Q, no gain
    EXPECT_TRUE (e.getSlopeMenu()->isVisible());
    EXPECT_EQ (e.getSlopeMenu()->getBounds(), juce::Rectangle<int> (6, y, 78, 20));
    EXPECT_EQ (e.getFreqSlider()->getX(), 100);
    EXPECT_FALSE (e.getGainSlider()->isVisible());
    EXPECT_TRUE (e.getQSlider()->isVisible());
    EXPECT_EQ (e.getQSlider()->getX(), e.getFreqSlider()->getRight() + 16);

    fx.set (fx.band (0, Lane::Band::SLOPE), 9.0f); // Brickwall: no Q control
    e.refreshFromParameters();
    EXPECT_FALSE (e.getQSlider()->isVisible());
}

TEST (LaneEQEditor, SlopeMenuPressSwitchesTheLaneEqOnAsItsOwnUndoStep)
{
    LaneEditorFixture fx;
    fx.setBand (0, EqBandType::LowCut, 30.0f, 0.0f, 0.707f, 1);
    fx.editor->selectBand (0);
    const int enable = LaneEQEditor::enableParameter (0);
    fx.set (enable, 0.0f);
    fx.editor->refreshFromParameters();
    fx.clearHistory();
    fx.editor->getSlopeMenu()->onInteraction();
    EXPECT_EQ (fx.raw (enable), 1.0f);
    fx.state().undo();
    EXPECT_EQ (fx.raw (enable), 0.0f);
    EXPECT_FALSE (fx.state().get_undo_manager().canUndo());
}

TEST (LaneEQEditor, CaretOpensTheTypeMenuOfThatBandOverItsChip)
{
    LaneEditorFixture fx;
    fx.click (fx.chipPoint (6, true));
    EXPECT_EQ (fx.raw (fx.band (6, Lane::Band::ON)), 1.0f);
    EXPECT_EQ (fx.editor->getSelectedBand(), 6);
    EXPECT_EQ (fx.editor->getTypeMenu()->getParameterIndex(), (size_t) fx.band (6, Lane::Band::TYPE));
    EXPECT_EQ (fx.editor->getLastTypeMenuArea(), LaneEQEditor::chipBounds (6, viewWidth)); // not on a desktop
    EXPECT_EQ (fx.editor->getTypeMenu()->getNumChoices(), 2);

    // Choosing the second entry makes band 7 a Notch: its handle now edits Q.
    fx.editor->getTypeMenu()->menuItemChosen (2);
    EXPECT_EQ (fx.raw (fx.band (6, Lane::Band::TYPE)), 1.0f);
    fx.editor->refreshFromParameters();
    EXPECT_EQ (fx.editor->getBand (6).type, (int) EqBandType::Notch);
    EXPECT_FALSE (fx.editor->getGainSlider()->isVisible());
    EXPECT_TRUE (fx.editor->getQSlider()->isVisible());
}

TEST (VisualEQ, ExpandedRowLayoutAndQSliderVisibility)
{
    DetectionFixture fx;
    fx.setCuts (true, true, 1, 1);
    const int y = viewHeight - 26, w = viewWidth;
    EXPECT_EQ (fx.view->getLowCutSlopeMenu()->getBounds(), juce::Rectangle<int> (6, y, 78, 20));
    EXPECT_EQ (fx.view->getLowCutFreqSlider()->getBounds(), juce::Rectangle<int> (96, y, 62, 20));
    EXPECT_EQ (fx.view->getLowCutQSlider()->getBounds(), juce::Rectangle<int> (164, y, 38, 20));
    EXPECT_EQ (fx.view->getHighCutSlopeMenu()->getBounds(), juce::Rectangle<int> (w - 196, y, 78, 20));
    EXPECT_EQ (fx.view->getHighCutFreqSlider()->getBounds(), juce::Rectangle<int> (w - 106, y, 62, 20));
    EXPECT_EQ (fx.view->getHighCutQSlider()->getBounds(), juce::Rectangle<int> (w - 44, y, 38, 20));
    EXPECT_TRUE (fx.view->getHighCutQSlider()->isVisible());
    EXPECT_FALSE (fx.view->getLowCutFreqSlider()->isShowingName());
    EXPECT_EQ (fx.view->getLowCutQSlider()->getParameterIndex(), (size_t) fx.idx.lowCutQ);

    fx.setCuts (true, true, 0, 9); // no Q at 6 dB/oct or Brickwall
    EXPECT_FALSE (fx.view->getLowCutQSlider()->isVisible());
    EXPECT_FALSE (fx.view->getHighCutQSlider()->isVisible());
    EXPECT_TRUE (fx.view->getLowCutFreqSlider()->isVisible());

    fx.view->setExpanded (false); // compact: no row
    for (juce::Component* c : { (juce::Component*) fx.view->getLowCutFreqSlider(), (juce::Component*) fx.view->getHighCutSlopeMenu() })
        EXPECT_FALSE (c->isVisible());
}

TEST (VisualEQ, PressingASlopeMenuSwitchesItsFilterOnInOneUndoStep)
{
    DetectionFixture fx;
    fx.setCuts (false, true, 3, 1);
    fx.clearHistory();
    fx.view->getLowCutSlopeMenu()->onInteraction();
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 1.0f);
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 1.0f);
    fx.state().undo();
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 0.0f);
    EXPECT_FALSE (fx.state().get_undo_manager().canUndo());

    // With both off, the press restores the pair by slope and then makes sure its own filter is on.
    fx.setCuts (false, false, 0, 2);
    fx.clearHistory();
    fx.view->getHighCutSlopeMenu()->onInteraction();
    EXPECT_EQ (fx.raw (fx.idx.lowCutOn), 0.0f); // 6 dB/oct is not restored
    EXPECT_EQ (fx.raw (fx.idx.highCutOn), 1.0f);
}

// Pictures of both views as a person sees them (build/artefacts), painted with their children.
TEST (EqViewPictures, BothViewsPaintTheirCurvesHandlesAndRows)
{
    LaneEditorFixture lane;
    lane.setBand (0, EqBandType::LowCut, 60.0f, 0.0f, 1.2f, 3);
    lane.setBand (2, EqBandType::Bell, 300.0f, 6.0f, 1.0f);
    lane.setBand (4, EqBandType::Notch, 2500.0f, 0.0f, 4.0f);
    lane.setBand (7, EqBandType::HighShelf, 9000.0f, -6.0f, 0.707f);
    lane.editor->selectBand (2);
    lane.editor->setSize (541, 250);

    DetectionFixture detection;
    detection.setCuts (true, true, 3, 5);
    detection.set (detection.idx.lowCutQ, 2.0f);
    detection.view->refreshFromParameters();
    detection.view->setSize (541, 250);

    const juce::File dir (VORTANE_ARTEFACTS_DIR);
    dir.createDirectory();
    for (auto [component, name] : { std::pair<juce::Component*, const char*> { lane.editor.get(), "eq-lane-editor.png" },
                                    { detection.view.get(), "eq-detection-view.png" } })
    {
        juce::Image image (juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff202020)); // the panel behind the view
            component->paintEntireComponent (g, false);
        }
        const auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        // Frame outline at the top edge's middle, over the dark panel colour.
        EXPECT_NE (image.getPixelAt (270, 0).getARGB(), 0xff202020u);
    }
}
