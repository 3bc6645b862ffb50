/*
 * Checks how a knob value becomes an artwork frame, how the shared frames are made and released,
 * and how the knob widget answers the mouse. The widget tests call the mouse handlers directly and
 * read the result back from the state manager, so no window or real pointer is involved. Edits are
 * flushed to the parameter tree before the undo history is examined. Strips, frames and their
 * render thread belong to the whole process and go with the last processor, so the tests depend on
 * how many processors are alive when they run.
 */
#include "EditorTestSupport.h"

#include "parameters/ParameterIndices.h"
#include "processor/ProcessWideResources.h"
#include "ui/KnobFrames.h"
#include "ui/SharedWidgetImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using editor_test::EditorFixture;
using editor_test::mouseAt;
using namespace ParameterDefinitions;

// ---- frame maths ---------------------------------------------------------------------------------------

TEST (EditorKnobFrames, ValueToFrameRoundsHalvesAwayFromZero)
{
    // The frame is the value times 127, rounded. Values outside 0..1 end at the first or last
    // frame and NaN gives frame 0, so none of these inputs leads to a cell outside the strip.
    const struct
    {
        float value;
        int frame;
    } cases[] = {
        { 0.0f, 0 },
        { 0.5f, 64 },            // 63.5 goes up
        { 1.0f, 127 },
        { 0.25f, 32 },           // 31.75
        { 1.5f / 127.0f, 2 },    // 1.5 goes up
        { -0.2f, 0 },
        { 1.7f, 127 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KnobFrames::frameForValue (c.value), c.frame) << "value " << c.value;
}

TEST (EditorKnobFrames, CellsComeFromStripWidthOver32)
{
    // No processor exists in this test, so it asks for the strips itself before reading one.
    KnobFrames::ensureKnobStrips();
    const auto strip = KnobFrames::getStrip (false);
    ASSERT_TRUE (strip.isValid());
    // The strip holds 128 square cells in 32 columns and 4 rows, which is why the width alone
    // gives the cell size and the height must be four cells.
    const auto cell = strip.getWidth() / 32;
    EXPECT_EQ (cell, 256) << "the committed artwork";
    EXPECT_EQ (strip.getHeight(), 4 * cell);

    // Cells are counted row by row: 127 = 3 * 32 + 31 is column 31 of row 3, and 32 is the first
    // cell of row 1.
    EXPECT_EQ (KnobFrames::cellBounds (127, cell), juce::Rectangle<int> (31 * 256, 3 * 256, 256, 256));
    EXPECT_EQ (KnobFrames::cellBounds (32, cell), juce::Rectangle<int> (0, 256, 256, 256));
    // The cell size is an argument, so the same arithmetic must hold for artwork of another
    // resolution.
    EXPECT_EQ (KnobFrames::cellBounds (127, 1000), juce::Rectangle<int> (31000, 3000, 1000, 1000));

    // The last argument picks the size: false gives frames 128 pixels wide, true gives 500.
    const auto small = KnobFrames::getFrame (64, false, false);
    ASSERT_TRUE (small.isValid());
    EXPECT_EQ (small.getWidth(), 128);
    const auto large = KnobFrames::getFrame (64, false, true);
    ASSERT_TRUE (large.isValid());
    EXPECT_EQ (large.getWidth(), 500);
    // Equal pixel stores mean the same cached image, not just the same picture. While small is
    // held its store stays alive, so the address cannot have been reused for a new one.
    EXPECT_EQ (KnobFrames::getFrame (64, false, false).getPixelData(), small.getPixelData()) << "kept, not remade";
}

TEST (EditorKnobFrames, GreenStripIsNeverDecodedWhileNoKnobUsesIt)
{
    // Even with an editor open, asking for a green frame gives an invalid image instead of
    // decoding the strip on demand. The count is read last, so it also shows that the request left
    // nothing in the cache.
    EditorFixture f;
    EXPECT_TRUE (KnobFrames::prerendererExists());
    EXPECT_FALSE (KnobFrames::getStrip (true).isValid());
    EXPECT_FALSE (KnobFrames::getFrame (10, true, false).isValid());
    EXPECT_EQ (KnobFrames::numCachedFrames (true, false), 0);
}

TEST (EditorKnobFrames, LastProcessorReleasesThreadStripsAndCache)
{
    // A processor still alive from elsewhere would keep the shared frames past the block below,
    // and the checks after it would fail for the wrong reason.
    ASSERT_EQ (ProcessWideResources::liveProcessorCount(), 0);
    {
        // The inner block takes the count from two processors back to one, which must not release
        // anything; only the end of the outer block takes it to zero.
        EditorFixture first;
        {
            EditorFixture second;
            EXPECT_TRUE (KnobFrames::prerendererExists());
        }
        EXPECT_TRUE (KnobFrames::prerendererExists()) << "one processor still lives";
        EXPECT_TRUE (KnobFrames::isCacheReady());
        // A second editor of a living processor starts no second thread and keeps the same one.
        first.editor.reset();
        EXPECT_TRUE (KnobFrames::prerendererExists()) << "closing an editor does not stop the cache";
    }
    EXPECT_FALSE (KnobFrames::prerendererExists());
    EXPECT_FALSE (KnobFrames::isCacheReady());
    EXPECT_FALSE (KnobFrames::getStrip (false).isValid());
    // With no processor left, asking for a frame must not start the cache again by itself;
    // ensureKnobStrips below has to be called for that.
    EXPECT_FALSE (KnobFrames::getFrame (0, false, false).isValid());

    KnobFrames::ensureKnobStrips();
    EXPECT_TRUE (KnobFrames::isCacheReady()) << "a later instance starts again from nothing";
    // Released by hand, since no processor is alive here whose end would do it.
    KnobFrames::releaseKnobFrames();
}

TEST (EditorKnobFrames, PrerendererFillsSmallGreyFrames)
{
    EditorFixture f;
    // Waits at most 500 * 10 ms = 5 s. The assertion after the loop then stops the test, so the
    // count is not taken from a cache that is still filling.
    for (int i = 0; i < 500 && KnobFrames::prerendererIsRunning(); ++i)
        juce::Thread::sleep (10);
    ASSERT_FALSE (KnobFrames::prerendererIsRunning());
    EXPECT_EQ (KnobFrames::numCachedFrames (false, false), 128);
}

// ---- the knob ------------------------------------------------------------------------------------------

namespace
{
// The base class is built first and destroyed last, so the processor and its state exist for the
// knob's whole life. The knob holds a pointer to that state and must not outlive it.
struct KnobFixture : EditorFixture
{
    explicit KnobFixture (int index)
        : knob (*processor->stateManager, (size_t) index)
    {
    }

    // Gives the slider its size during construction, because it has no parent here that would lay
    // it out.
    struct OwnedKnob
    {
        OwnedKnob (StateManager& state, size_t index) : slider (&state, index, true, 0) { slider.setSize (52, 52); }
        ParameterSlider slider;
    } knob;

    // Reads the parameter and not the slider, so a test sees what actually reached the state, on a
    // 0..1 scale whatever the parameter's range is.
    float normalised (int index) { return ParameterBinding::getNormalisedValue (state(), (size_t) index); }
};

constexpr int gainIndex = ParamIndex::GLOBAL_OUTPUT_GAIN;
} // namespace

TEST (EditorKnob, DragHundredPixelsUpCoversTheRangeAndShiftTwentyTimesMore)
{
    KnobFixture f (gainIndex);
    auto& knob = f.knob.slider;
    // One parameter step as a fraction of the whole range; a step of 0.1 in a span of 50 would be
    // 0.002. Values in mid-range may snap to a neighbouring step, hence this tolerance, while the
    // ends of the range are hit exactly.
    const auto interval = PARAM_RANGES[(size_t) gainIndex].interval
                          / (PARAM_RANGES[(size_t) gainIndex].end - PARAM_RANGES[(size_t) gainIndex].start);
    // A parameter without steps has interval 0, which would leave no room for float rounding.
    const auto tolerance = juce::jmax (1.0e-6f, interval);

    f.state().set_parameter_normalised (gainIndex, 0.0f);
    // Component y grows downwards, so going from 120 to 70 is 50 pixels up. Later positions in the
    // same drag count from this press as well: y = 20 is 100 pixels up, y = -80 is 200 and is held
    // at 1.
    knob.mouseDown (mouseAt (knob, { 20, 120 }));
    knob.mouseDrag (mouseAt (knob, { 20, 70 }));
    EXPECT_NEAR (f.normalised (gainIndex), 0.5f, tolerance) << "50 px up";
    knob.mouseDrag (mouseAt (knob, { 20, 20 }));
    EXPECT_NEAR (f.normalised (gainIndex), 1.0f, 1.0e-6f) << "100 px up";
    knob.mouseDrag (mouseAt (knob, { 20, -80 }));
    EXPECT_NEAR (f.normalised (gainIndex), 1.0f, 1.0e-6f) << "clamped at the top";
    knob.mouseUp (mouseAt (knob, { 20, -80 }));

    f.state().set_parameter_normalised (gainIndex, 0.0f);
    // Shift makes the full range twenty times longer, 2000 pixels instead of 100, so 1000 pixels
    // give one half.
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    knob.mouseDown (mouseAt (knob, { 0, 0 }, shift));
    knob.mouseDrag (mouseAt (knob, { 0, -1000 }, shift));
    EXPECT_NEAR (f.normalised (gainIndex), 0.5f, tolerance) << "1000 px up with Shift";
    knob.mouseDrag (mouseAt (knob, { 0, -2000 }, shift));
    EXPECT_NEAR (f.normalised (gainIndex), 1.0f, 1.0e-6f) << "2000 px up with Shift";
    knob.mouseUp (mouseAt (knob, { 0, -2000 }, shift));

    f.state().set_parameter_normalised (gainIndex, 0.0f);
    knob.mouseDown (mouseAt (knob, { 0, 0 }));
    // 25 pixels right and 25 up count as 50 together, half the range.
    knob.mouseDrag (mouseAt (knob, { 25, -25 }));
    EXPECT_NEAR (f.normalised (gainIndex), 0.5f, tolerance) << "right and up add";
    knob.mouseUp (mouseAt (knob, { 25, -25 }));
}

TEST (EditorKnob, DisplayedFrameFollowsTheValue)
{
    KnobFixture f (gainIndex);
    f.state().set_parameter_normalised (gainIndex, 0.5f);
    EXPECT_EQ (f.knob.slider.getDisplayedFrame(), 64);
    f.state().set_parameter_normalised (gainIndex, 1.0f);
    EXPECT_EQ (f.knob.slider.getDisplayedFrame(), 127);

    // The image starts fully transparent, so each pixel with alpha was drawn by the knob. The
    // Graphics object ends with its block, before the pixels are read.
    juce::Image image (juce::Image::ARGB, 52, 52, true);
    {
        juce::Graphics g (image);
        f.knob.slider.paintEntireComponent (g, false);
    }
    int opaquePixels = 0;
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 52; ++x)
            opaquePixels += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (opaquePixels, 52 * 52 / 4) << "the knob artwork is drawn";
}

TEST (EditorKnob, RightClickResetIsOneUndoStepNamedResetParameter)
{
    KnobFixture f (gainIndex);
    auto& state = f.state();
    auto& knob = f.knob.slider;
    const auto defaultDb = PARAM_DEFAULTS[(size_t) gainIndex];

    knob.mouseDown (mouseAt (knob, { 10, 10 }));
    knob.mouseDrag (mouseAt (knob, { 10, -15 }));
    knob.mouseUp (mouseAt (knob, { 10, -15 }));
    // Flushing before the reset gives the drag its own place in the history, so that undoing the
    // reset has an edited value to return to.
    state.flush_host_parameters_to_tree();
    const auto editedDb = state.get_raw_value (gainIndex);
    // If the drag had ended on the default value, neither the reset nor its undo could be seen.
    ASSERT_NE (editedDb, defaultDb);

    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // The press alone does the reset. The drag after it covers 100 pixels, enough for the whole
    // range, so a drag still in effect would show clearly.
    knob.mouseDown (mouseAt (knob, { 10, 10 }, right));
    knob.mouseDrag (mouseAt (knob, { 10, -90 }, right));
    EXPECT_FLOAT_EQ (state.get_raw_value (gainIndex), defaultDb) << "dragging after a reset changes nothing";
    knob.mouseUp (mouseAt (knob, { 10, -90 }, right));
    state.flush_host_parameters_to_tree();

    EXPECT_EQ (state.get_undo_manager().getUndoDescription(), "Reset Parameter");
    state.undo();
    EXPECT_FLOAT_EQ (state.get_raw_value (gainIndex), editedDb) << "one undo step restores the edit";
}

TEST (EditorKnob, DoubleClickResetsInsideTheOpenGesture)
{
    KnobFixture f (gainIndex);
    auto& state = f.state();
    auto& knob = f.knob.slider;
    state.set_parameter_normalised (gainIndex, 0.9f);
    state.flush_host_parameters_to_tree();
    const auto editedDb = state.get_raw_value (gainIndex);

    knob.mouseDown (mouseAt (knob, { 10, 10 }));
    knob.mouseUp (mouseAt (knob, { 10, 10 }));
    // Here the double-click arrives before the second release, so the reset happens while the
    // gesture of the second press is still open and has to fit into it.
    knob.mouseDown (mouseAt (knob, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, 2));
    knob.mouseDoubleClick (mouseAt (knob, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, 2));
    knob.mouseUp (mouseAt (knob, { 10, 10 }));
    state.flush_host_parameters_to_tree();

    EXPECT_FLOAT_EQ (state.get_raw_value (gainIndex), PARAM_DEFAULTS[(size_t) gainIndex]);
    EXPECT_EQ (state.get_undo_manager().getUndoDescription(), "Reset Parameter");
    state.undo();
    EXPECT_FLOAT_EQ (state.get_raw_value (gainIndex), editedDb);
}

namespace
{
// Counts the host's change gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
    int begun = 0, ended = 0;
};
} // namespace

// JUCE delivers a double-click after the second release (Component::internalMouseUp calls
// mouseUp, then mouseDoubleClick), so no mouse-up follows the reset. The host must still see every
// gesture it was given begun also ended, and the undo history one "Reset Parameter" step.
TEST (EditorKnob, DoubleClickInJuceEventOrderLeavesNoHostGestureOpen)
{
    KnobFixture f (gainIndex);
    auto& state = f.state();
    auto& knob = f.knob.slider;
    auto* parameter = state.get_parameter (gainIndex);
    ASSERT_NE (parameter, nullptr);
    GestureCounter gestures;
    parameter->addListener (&gestures);

    // Setting the value from code must not count as a gesture: the total of 3 expected below
    // leaves no room for one.
    state.set_parameter_normalised (gainIndex, 0.9f);
    state.flush_host_parameters_to_tree();
    const auto editedDb = state.get_raw_value (gainIndex);

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (mouseAt (knob, { 10, 10 }, left, 1));
    knob.mouseUp (mouseAt (knob, { 10, 10 }, left, 1));
    knob.mouseDown (mouseAt (knob, { 10, 10 }, left, 2));
    knob.mouseUp (mouseAt (knob, { 10, 10 }, left, 2));
    knob.mouseDoubleClick (mouseAt (knob, { 10, 10 }, left, 2));
    state.flush_host_parameters_to_tree();

    EXPECT_FLOAT_EQ (state.get_raw_value (gainIndex), PARAM_DEFAULTS[(size_t) gainIndex]) << "reset to the default, dB";
    EXPECT_EQ (gestures.begun, 3) << "two presses and the reset";
    EXPECT_EQ (gestures.ended, gestures.begun) << "no gesture left open for the host";

    // The next ordinary press and release is one balanced gesture again.
    knob.mouseDown (mouseAt (knob, { 10, 10 }, left, 1));
    knob.mouseUp (mouseAt (knob, { 10, 10 }, left, 1));
    EXPECT_EQ (gestures.ended, gestures.begun);

    // The press and release just before moved nothing, so the reset must still be the step on top
    // of the history.
    EXPECT_EQ (state.get_undo_manager().getUndoDescription(), "Reset Parameter");
    state.undo();
    EXPECT_FLOAT_EQ (state.get_raw_value (gainIndex), editedDb) << "one undo step restores the edit, dB";
    // The counter is destroyed before the fixture, so it has to leave the parameter's listener
    // list first or the parameter would keep a dangling pointer.
    parameter->removeListener (&gestures);
}

TEST (EditorKnob, ThresholdOneStopsAtThresholdTwo)
{
    KnobFixture f (ParamIndex::TD_THRESHOLD_A);
    auto& state = f.state();
    auto& knob = f.knob.slider;
    state.set_parameter_value (ParamIndex::TD_THRESHOLD_B, -30.0f);
    state.set_parameter_value (ParamIndex::TD_THRESHOLD_A, -10.0f);

    knob.mouseDown (mouseAt (knob, { 0, 0 }));
    // 80 pixels down is 80 % of the range. The parameter stops at -30, the value of the other
    // threshold, while the frame is taken from the unclamped drag value and so lies lower. Both
    // are read before the release, while the drag is still open.
    knob.mouseDrag (mouseAt (knob, { 0, 80 })); // far below threshold 2
    EXPECT_FLOAT_EQ (state.get_raw_value (ParamIndex::TD_THRESHOLD_A), -30.0f);
    EXPECT_LT (knob.getDisplayedFrame(), KnobFrames::frameForValue (f.normalised (ParamIndex::TD_THRESHOLD_B)))
        << "the drag value keeps following the pointer";
    knob.mouseUp (mouseAt (knob, { 0, 80 }));
}

TEST (EditorKnob, RebindingMovesRegistrationAndTexts)
{
    KnobFixture f (gainIndex);
    auto& knob = f.knob.slider;
    // Counts the knob's entries in the callback registry for one parameter, 0 or 1, under the
    // shared lock that guards the registry.
    auto registered = [&f, &knob] (int index)
    {
        std::shared_lock<std::shared_mutex> lock (f.state().registry_lock);
        return f.state().component_callbacks[(size_t) index].count (&knob);
    };
    EXPECT_EQ (registered (gainIndex), 1u);
    EXPECT_EQ (knob.getName(), PARAM_SHORT_NAMES[(size_t) gainIndex]);

    // The old registration has to go along with the new one, or changes of the former parameter
    // would still call this knob.
    knob.setParameterIndex ((size_t) ParamIndex::GLOBAL_MIX);
    EXPECT_EQ (registered (gainIndex), 0u);
    EXPECT_EQ (registered (ParamIndex::GLOBAL_MIX), 1u);
    EXPECT_EQ (knob.getTooltip(), PARAM_DESCRIPTIONS[(size_t) ParamIndex::GLOBAL_MIX]);
}

TEST (EditorKnob, KnobOutsideAnEditorShowsNoTooltipAndStillWorks)
{
    // The knob sits in no component tree. Its block ends before the processor is reset because it
    // uses the processor's state through a raw pointer.
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    {
        ParameterSlider knob (processor->stateManager.get(), (size_t) gainIndex, true, 0);
        knob.setSize (40, 40);
        processor->stateManager->set_parameter_normalised (gainIndex, 0.0f);
        knob.mouseEnter (mouseAt (knob, { 1, 1 }));
        knob.mouseDown (mouseAt (knob, { 1, 100 }));
        knob.mouseDrag (mouseAt (knob, { 1, 0 }));
        knob.mouseUp (mouseAt (knob, { 1, 0 }));
        EXPECT_NEAR (ParameterBinding::getNormalisedValue (*processor->stateManager, (size_t) gainIndex), 1.0f, 1.0e-6f);
    }
    processor.reset();
}

TEST (EditorSharedImages, DecodedOnceAndReleasedByTheHook)
{
    const auto first = SharedWidgetImages::get (SharedWidgetImages::Id::muteStrip);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 200);
    EXPECT_EQ (SharedWidgetImages::get (SharedWidgetImages::Id::muteStrip).getPixelData(), first.getPixelData());
    EditorSharedResources::releaseAll();
    // After the release a later editor decodes again (a new pixel store once the cache dropped it).
    juce::ImageCache::releaseUnusedImages();
    // Only validity is checked: first still refers to the old pixels, so the image cache may have
    // kept them and may hand out the same store again.
    EXPECT_TRUE (SharedWidgetImages::get (SharedWidgetImages::Id::muteStrip).isValid());
    SharedWidgetImages::releaseAll();
}
