/*
 * Drives a draggable text control and a drop-down with synthetic mouse and wheel events and checks
 * the parameter values, texts, undo steps and pixels that result. The widgets write through the
 * StateManager of a real PluginProcessor, and the tests read the outcome back from that same
 * manager, so no window or display is involved. Fixtures build the processor first and the widget
 * on top of it, and take them down in reverse. Tables of cases cover the value formatting, the
 * small drag steps and the double-click orders, while single tests follow longer sequences in
 * which each event starts from what the one before it left. Before undo history is inspected, some
 * tests flush the host parameters to the tree.
 */
#include "EditorTestSupport.h"

#include "parameters/ParameterIndices.h"
#include "ui/controls/ParameterDropdown.h"
#include "ui/controls/TextParamSlider.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using editor_test::mouseAt;
using namespace ParameterDefinitions;

namespace
{
constexpr int inIndex = ParamIndex::GLOBAL_INPUT_GAIN;      // -15..15 dB, interval 0.1
constexpr int mixIndex = ParamIndex::GLOBAL_MIX;            // 0..100 %, interval 1
constexpr int modeIndex = ParamIndex::TD_DETECTION_MODE;    // Percussive | Sustained | Adaptive
constexpr int zoomIndex = ParamIndex::TD_ADAPTIVE_ZOOM;     // 0..1 without interval, off by default
// Plain value and list position are the same here: 0 is 6 dB/oct, 1 is 12 dB/oct, 9 is Brickwall.
constexpr int slopeIndex = ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_SLOPE); // 6 .. 96 dB/oct, Brickwall
constexpr int ampRangeIndex = ParamIndex::TD_AMPLITUDE_SCOPE; // choices with unit "dB", no interval
constexpr int bandTypeIndex = ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::TYPE); // Low Cut | Low Shelf, codes 2..3

constexpr int freqIndex = ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_FREQ); // 20..20000 Hz
constexpr int qIndex = ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_Q);       // interval 0.01

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// A processor (and so a StateManager) with no editor: the widgets stand alone.
struct StateFixture
{
    StateFixture() : processor (std::make_unique<PluginProcessor> (BuildVariant::Effect)) {}
    // Runs after the members of a derived fixture are gone, so a widget that was given the raw
    // StateManager pointer is destroyed while the manager still exists.
    ~StateFixture() { processor.reset(); }
    StateManager& state() { return *processor->stateManager; }
    std::unique_ptr<PluginProcessor> processor;
};

struct SliderFixture : StateFixture
{
    // The base is constructed first, so the processor exists when its manager is handed to the
    // slider. The 80 x 17 size puts the click position (10, 8) inside the control.
    explicit SliderFixture (int index) : slider (processor->stateManager.get(), (size_t) index) { slider.setSize (80, 17); }
    // Unbinding takes the slider out of the manager's callback registry, which is keyed by the
    // component's address. It happens here, while both the slider and the processor are alive.
    ~SliderFixture() { slider.setParameterIndex (ParameterBinding::unboundIndex); }

    // A press at y0, drag events one pixel apart up to y1, release.
    void dragVertically (int y0, int y1, juce::ModifierKeys mods)
    {
        // The press sets the point that the first drag event is measured from, so it has to come
        // before the loop.
        slider.mouseDown (mouseAt (slider, { 10, y0 }, mods));
        const int stepY = y1 > y0 ? 1 : -1;
        // The end test is one step past y1, so the last drag event lands on y1 itself. From 50 to
        // 20 the step is -1 and the events run 49, 48 .. 20, thirty in all. With y0 equal to y1
        // the loop sends no drag event, leaving a plain press and release.
        for (int y = y0 + stepY; y != y1 + stepY; y += stepY)
            slider.mouseDrag (mouseAt (slider, { 10, y }, mods));
        slider.mouseUp (mouseAt (slider, { 10, y1 }, mods));
    }

    // No drag event is sent between press and release, and both carry the same click count, as
    // JUCE does for a real click.
    void click (juce::ModifierKeys mods = left, int clicks = 1)
    {
        slider.mouseDown (mouseAt (slider, { 10, 8 }, mods, clicks));
        slider.mouseUp (mouseAt (slider, { 10, 8 }, mods, clicks));
    }

    TextParamSlider slider;
};

// Counts the host's change gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Pure virtual in the listener, so it needs a body; only gestures matter here, not the values
    // in between.
    void parameterValueChanged (int, float) override {}
    // Begins and ends are counted apart, so a gesture left open shows up as begun being larger
    // than ended.
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
    int begun = 0, ended = 0;
};
} // namespace

// ---- value texts ---------------------------------------------------------------------------------------

struct ValueTextCase
{
    int index;
    // The value in the parameter's own unit, not the host's normalised 0..1 value.
    float plain;
    const char* text;
};
void PrintTo (const ValueTextCase& c, std::ostream* os) { *os << PARAM_IDS[(size_t) c.index] << "_" << c.plain; }

// Empty on purpose: formatValue is static and works from index and number alone, so these cases
// need no processor.
class TextSliderValueText : public ::testing::TestWithParam<ValueTextCase>
{
};

TEST_P (TextSliderValueText, FormatsByChoicesOnOffOrRange)
{
    const auto& c = GetParam();
    EXPECT_EQ (TextParamSlider::formatValue ((size_t) c.index, c.plain), juce::String (c.text))
        << "index " << c.index << " value " << c.plain;
}

INSTANTIATE_TEST_SUITE_P (
    Table, TextSliderValueText,
    ::testing::Values (
        // Choices: the unit follows after a blank; "Brickwall" stands alone; no unit, the choice alone.
        ValueTextCase { slopeIndex, 0.0f, "6 dB/oct" }, ValueTextCase { slopeIndex, 3.0f, "24 dB/oct" },
        ValueTextCase { slopeIndex, 9.0f, "Brickwall" }, ValueTextCase { modeIndex, 1.0f, "Sustained" },
        ValueTextCase { ParamIndex::GLOBAL_SC_MASTER, 0.0f, "Off" },
        ValueTextCase { ParamIndex::GLOBAL_SC_MASTER, 2.0f, "Lane 2" },
        // The choice is the nearest whole number, halves away from zero.
        ValueTextCase { ampRangeIndex, 2.4f, "18 dB" }, ValueTextCase { ampRangeIndex, 2.5f, "32 dB" },
        // A value outside the choice list falls through to the number rules (span 9: one decimal).
        ValueTextCase { slopeIndex, 12.0f, "12.0 dB/oct" },
        // 0..1 ranges read On / Off, split at 0.5, whatever their interval.
        ValueTextCase { zoomIndex, 0.0f, "Off" }, ValueTextCase { zoomIndex, 0.49f, "Off" },
        ValueTextCase { zoomIndex, 0.5f, "On" }, ValueTextCase { ParamIndex::GLOBAL_BYPASS, 1.0f, "On" },
        // Interval 0.1 or 0.2: one decimal; 0.01: two; 1 with a span of 10 or more: whole numbers.
        ValueTextCase { inIndex, 0.0f, "0.0 dB" }, ValueTextCase { inIndex, -15.0f, "-15.0 dB" },
        ValueTextCase { inIndex, 7.3f, "7.3 dB" }, ValueTextCase { ParamIndex::TD_THRESHOLD_A, -6.0f, "-6.0 dB" },
        ValueTextCase { qIndex, 0.707f, "0.71" }, ValueTextCase { mixIndex, 100.0f, "100 %" },
        ValueTextCase { mixIndex, 57.5f, "58 %" }, ValueTextCase { freqIndex, 250.0f, "250 Hz" },
        ValueTextCase { ParamIndex::GLOBAL_SC_RATIO, 64.0f, "64:1" },
        ValueTextCase { ParamIndex::GLOBAL_SC_ATTACK, 10.0f, "10.0 ms" },
        // A value that rounds to zero shows no minus sign; a non-finite value shows the range start.
        ValueTextCase { inIndex, -0.00001f, "0.0 dB" }, ValueTextCase { mixIndex, -0.4f, "0 %" },
        ValueTextCase { inIndex, std::numeric_limits<float>::quiet_NaN(), "-15.0 dB" },
        // Outside the table: nothing.
        ValueTextCase { NUM_PARAMS, 1.0f, "" }));

// A value's unit as a knob shows it (the host's text, which the knob's pop-up shows while it is
// dragged) and as a text box shows it: the same blank before the unit, none before a ratio's.
struct UnitTextCase
{
    // Becomes the test's name through the generator at the end of the table, so it must be unique
    // and hold only letters, digits and underscores, or gtest rejects the suite.
    const char* label;
    int index;
    float plain;
    const char* knob;
    const char* textBox;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// UnitTextCase; otherwise failures show the struct as raw bytes.
void PrintTo (const UnitTextCase& c, std::ostream* os) { *os << c.label; }

class UnitTexts : public ::testing::TestWithParam<UnitTextCase>
{
};

TEST_P (UnitTexts, KnobAndTextBoxSpaceTheUnitAlike)
{
    const auto& c = GetParam();
    StateFixture f;
    // The knob's text is read from the live state, so the value must be stored first. The text
    // box's text is worked out from the number passed in and does not depend on this call.
    f.state().set_parameter_value (c.index, c.plain);
    EXPECT_EQ (f.state().get_parameter_text (c.index), juce::String (c.knob));
    EXPECT_EQ (TextParamSlider::formatValue ((size_t) c.index, c.plain), juce::String (c.textBox));
}

// Only the spacing of the unit has to agree; the number of decimals may differ, as with -3 dB
// against -3.0 dB, or -6.20 dB against -6.2 dB. Without a unit the knob's text keeps its trailing
// blank ("50 ") and the text box's does not ("50").
INSTANTIATE_TEST_SUITE_P (
    Table, UnitTexts,
    ::testing::Values (
        UnitTextCase { "BitcrushRateHz", ParamIndex::slot (0, ParamIndex::Slot::BITCRUSH_RATE), 20000.0f, "20000 Hz", "20000 Hz" },
        UnitTextCase { "OverdriveFreqHz", ParamIndex::slot (1, ParamIndex::Slot::OVERDRIVE_FREQ), 1000.0f, "1000 Hz", "1000 Hz" },
        UnitTextCase { "SlotMixPercent", ParamIndex::slot (2, ParamIndex::Slot::DRYWET), 100.0f, "100 %", "100 %" },
        UnitTextCase { "DelayTimeMs", ParamIndex::slot (0, ParamIndex::Slot::DELAY_TIME), 0.0f, "0 ms", "0 ms" },
        UnitTextCase { "HoldMs", ParamIndex::TD_HOLD_A, 0.0f, "0 ms", "0 ms" },
        UnitTextCase { "RatioJoinsItsNumber", ParamIndex::GLOBAL_SC_RATIO, 64.0f, "64:1", "64:1" },
        UnitTextCase { "GlobalMixPercent", mixIndex, 100.0f, "100 %", "100 %" },
        UnitTextCase { "LaneGainDb", ParamIndex::lane (0, ParamIndex::Lane::GAIN), -3.0f, "-3 dB", "-3.0 dB" },
        UnitTextCase { "ThresholdDb", ParamIndex::TD_THRESHOLD_A, -6.2f, "-6.20 dB", "-6.2 dB" },
        UnitTextCase { "SemitonesSt", ParamIndex::slot (0, ParamIndex::Slot::PITCH_FREQ_SHIFT), 12.0f, "12 st", "12 st" },
        UnitTextCase { "SlopeChoiceDbPerOctave", slopeIndex, 1.0f, "12 dB/oct", "12 dB/oct" },
        UnitTextCase { "UnitlessSens", ParamIndex::TD_SENSITIVITY_A, 50.0f, "50 ", "50" }),
    [] (const auto& info) { return std::string (info.param.label); });

// Every text control of the editor has room for its longest text, its caption with the value at
// either end of its range or with any of its choices: a text too long for its box is cut short.
TEST (TextSlider, EveryOneInTheEditorHasRoomForItsLongestText)
{
    editor_test::EditorFixture f;
    // Sliders without a width are skipped further down, so the panel is opened first to bring its
    // controls into the check.
    f.editor->getParamsPanel()->setExpanded (true);
    std::vector<TextParamSlider*> sliders;
    // A std::function rather than a plain lambda, because the body calls itself by name. It
    // captures itself by reference and so must not outlive this scope.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* slider = dynamic_cast<TextParamSlider*> (child))
                sliders.push_back (slider);
            collect (*child);
        }
    };
    collect (*f.editor);
    // Stops the test if the search found too little, since the loop below would otherwise pass
    // without checking anything.
    ASSERT_GE (sliders.size(), 10u);

    int checked = 0;
    for (auto* slider : sliders)
    {
        const auto index = (int) slider->getParameterIndex();
        // The index is tested before it is used on the parameter tables: an unbound slider has no
        // row there. A slider without a width is not laid out, so there is no room to measure.
        if (! isParameterIndex ((size_t) index) || slider->getWidth() <= 0)
            continue;
        ++checked;
        const auto& range = PARAM_RANGES[(size_t) index];
        std::vector<float> values { range.start, range.end };
        // Choices count from the start of the range, not from 0. For a range of 2..3 with two
        // choices this adds 2 and 3.
        for (int k = 0; k < PARAM_CHOICES[(size_t) index].size(); ++k)
            values.push_back (range.start + (float) k);
        // Kept so that the value can be put back below; the next slider is then measured with this
        // parameter where it was, not at its last choice.
        const auto before = f.state().get_raw_value (index);
        for (const auto value : values)
        {
            f.state().set_parameter_value (index, value);
            // A row that sizes its boxes to their texts lays them out again when a value changes.
            slider->getParentComponent()->resized();
            // Read after the new layout, so text and width belong to the same value. The font
            // comes from the slider's current height, which the layout may also have changed.
            const auto text = slider->getDisplayText();
            EXPECT_LE (slider->getFont (slider->getHeight()).getStringWidthFloat (text), (float) slider->getWidth())
                << "\"" << text << "\" in " << slider->getWidth() << " px";
        }
        f.state().set_parameter_value (index, before);
    }
    // A second guard on the count: the sliders found may be unbound or without width, and those do
    // not reach the width check.
    EXPECT_GE (checked, 10);
}

TEST (TextSlider, DisplayTextPrefixesTheShortLabelUnlessHidden)
{
    SliderFixture f (slopeIndex);
    f.state().set_parameter_value (slopeIndex, 3.0f);
    EXPECT_EQ (f.slider.getDisplayText(), PARAM_SHORT_NAMES[(size_t) slopeIndex] + ": 24 dB/oct");
    f.state().set_parameter_value (slopeIndex, 9.0f);
    EXPECT_EQ (f.slider.getDisplayText(), PARAM_SHORT_NAMES[(size_t) slopeIndex] + ": Brickwall");

    // Measured while the text is still "<short name>: Brickwall", to compare with the bare
    // "Brickwall" once the name is hidden.
    const auto widthWithName = f.slider.getTextWidth();
    f.slider.setShowName (false);
    EXPECT_EQ (f.slider.getDisplayText(), "Brickwall");
    EXPECT_LT (f.slider.getTextWidth(), widthWithName);
    // Fixed-width face: "Brickwall" is 9 cells at 0.7 x 20 px.
    EXPECT_EQ (f.slider.getTextWidth(),
               (int) std::ceil (f.slider.getFont (20).getStringWidthFloat ("Brickwall")));
    EXPECT_FLOAT_EQ (f.slider.getFont (20).getHeight(), 14.0f);
    // The scale is a share of the height passed to getFont: 0.7 x 20 = 14 before this call, 0.6 x
    // 20 = 12 after it.
    f.slider.setTextScale (0.6f);
    EXPECT_FLOAT_EQ (f.slider.getFont (20).getHeight(), 12.0f);
}

// ---- dragging ------------------------------------------------------------------------------------------

TEST (TextSlider, DragHundredPixelsCoversTheRangeAndComesBackExactly)
{
    // The range is 30 dB and 100 px cover it, so one pixel is worth 0.3 dB. Movement is taken from
    // one event to the next, not from the press.
    SliderFixture f (inIndex);
    auto& state = f.state();
    state.set_parameter_value (inIndex, 0.0f);

    f.slider.mouseDown (mouseAt (f.slider, { 10, 50 }));
    f.slider.mouseDrag (mouseAt (f.slider, { 10, 25 }));
    EXPECT_NEAR (state.get_raw_value (inIndex), 7.5f, 1.0e-4f) << "25 px up = a quarter of 30 dB";
    EXPECT_TRUE (f.slider.isShowingPressValue());
    EXPECT_EQ (f.slider.getDisplayText(), "In: 7.5 dB");
    // From y 25 to -100 is 125 px, or 37.5 dB, which would lead to 45 dB. The sideways move from x
    // 10 to 35 adds nothing.
    f.slider.mouseDrag (mouseAt (f.slider, { 35, -100 }));
    EXPECT_FLOAT_EQ (state.get_raw_value (inIndex), 15.0f) << "clamped at the top";
    // What was dragged beyond the limit is dropped. 50 px down is 15 dB, so the value leaves 15 at
    // once and reaches 0. Measured from the press at y 50, the pointer would be 100 px up and the
    // value still stuck at 15.
    f.slider.mouseDrag (mouseAt (f.slider, { 35, -50 }));
    EXPECT_NEAR (state.get_raw_value (inIndex), 0.0f, 1.0e-4f) << "50 px back down from the top";
    // 25 px down is -7.5 dB and the next event adds the same amount again, so rounding must not
    // build up over a change of direction.
    f.slider.mouseDrag (mouseAt (f.slider, { 35, -25 }));
    f.slider.mouseDrag (mouseAt (f.slider, { 35, -50 }));
    EXPECT_NEAR (state.get_raw_value (inIndex), 0.0f, 1.0e-4f) << "down and up again: exactly back";
    f.slider.mouseUp (mouseAt (f.slider, { 35, -50 }));
    // The release ends both the display of the pressed value and the gesture; either one left on
    // would carry over into the next press.
    EXPECT_FALSE (f.slider.isShowingPressValue());
    EXPECT_FALSE (f.slider.isGestureOpen());
}

// On a parameter with an interval, steps smaller than the interval must add up rather than vanish
// against the snapped stored value.
struct SmallStepCase
{
    int index;
    float start;
    juce::ModifierKeys mods;
    // Counts upwards on the screen, where y gets smaller; a negative number drags down.
    int pixelsUp;
    float expected;
    const char* what;
};
void PrintTo (const SmallStepCase& c, std::ostream* os) { *os << PARAM_IDS[(size_t) c.index] << (c.mods.isShiftDown() ? "_shift_" : "_") << c.pixelsUp << "px"; }

class TextSliderSmallSteps : public ::testing::TestWithParam<SmallStepCase>
{
};

TEST_P (TextSliderSmallSteps, OnePixelEventsAccumulateWithinTheGesture)
{
    const auto& c = GetParam();
    SliderFixture f (c.index);
    f.state().set_parameter_value (c.index, c.start);
    // Y runs against the pixel count: 14 px up goes from 100 to 86, and -40 goes from 100 to 140.
    // With Shift on the 0..100 % range one event is worth 0.05 %. Added to the stored value, each
    // would snap straight back to 50; summed up, 14 of them make 0.7 %, which snaps to 51.
    f.dragVertically (100, 100 - c.pixelsUp, c.mods);
    EXPECT_NEAR (f.state().get_raw_value (c.index), c.expected, 1.0e-4f) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Table, TextSliderSmallSteps,
    ::testing::Values (
        // Shift: 1 px = 1/2000 of the range.
        SmallStepCase { mixIndex, 50.0f, shiftLeft, 6, 50.0f, "0.3 % is still below the 1 % interval" },
        SmallStepCase { mixIndex, 50.0f, shiftLeft, 14, 51.0f, "0.7 % snaps to 51 %" },
        SmallStepCase { mixIndex, 50.0f, shiftLeft, 40, 52.0f, "2 %" },
        SmallStepCase { mixIndex, 50.0f, shiftLeft, -40, 48.0f, "down 2 %" },
        SmallStepCase { inIndex, 0.0f, shiftLeft, 7, 0.1f, "7 x 0.015 dB = 0.105 dB" },
        SmallStepCase { inIndex, 0.0f, shiftLeft, 100, 1.5f, "100 x 0.015 dB" },
        // Without Shift: 1 px = 1/100 of the range.
        SmallStepCase { mixIndex, 50.0f, left, 13, 63.0f, "13 %" },
        SmallStepCase { inIndex, 0.0f, left, 10, 3.0f, "10 x 0.3 dB" }));

TEST (TextSlider, OneDragIsOneUndoStepAndOneHostGesture)
{
    SliderFixture f (mixIndex);
    auto& state = f.state();
    auto* parameter = state.get_parameter (mixIndex);
    ASSERT_NE (parameter, nullptr);
    GestureCounter gestures;
    // The parameter keeps a plain pointer to the counter, so the counter is removed again at the
    // end of the test, before it goes out of scope.
    parameter->addListener (&gestures);

    state.set_parameter_value (mixIndex, 40.0f);
    // Flushed before the drag starts, so that 40 is already in the tree as the value the undo
    // should return to.
    state.flush_host_parameters_to_tree();
    // 30 px up at 1 % a pixel leads from 40 to 70. It arrives as 30 separate drag events, yet must
    // count as one gesture and one undo step.
    f.dragVertically (50, 20, left);
    state.flush_host_parameters_to_tree();
    EXPECT_FLOAT_EQ (state.get_raw_value (mixIndex), 70.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    state.undo();
    EXPECT_FLOAT_EQ (state.get_raw_value (mixIndex), 40.0f) << "one undo step for the whole drag";
    parameter->removeListener (&gestures);
}

TEST (TextSlider, ThresholdTwoStopsAtThresholdOne)
{
    SliderFixture f (ParamIndex::TD_THRESHOLD_B);
    auto& state = f.state();
    state.set_parameter_value (ParamIndex::TD_THRESHOLD_A, -10.0f);
    state.set_parameter_value (ParamIndex::TD_THRESHOLD_B, -30.0f);
    f.slider.mouseDown (mouseAt (f.slider, { 0, 0 }));
    // A single event of 80 px, four fifths of the range, so the limit has to hold against one
    // large jump and not just against small steps. The value ends exactly on the first threshold.
    f.slider.mouseDrag (mouseAt (f.slider, { 0, -80 }));
    EXPECT_FLOAT_EQ (state.get_raw_value (ParamIndex::TD_THRESHOLD_B), -10.0f);
    f.slider.mouseUp (mouseAt (f.slider, { 0, -80 }));
}

// ---- clicks, resets --------------------------------------------------------------------------------------

TEST (TextSlider, ClickStepsChoicesWithWrapFlipsOnOffAndLeavesOthers)
{
    {
        SliderFixture f (modeIndex);
        f.state().set_parameter_value (modeIndex, 1.0f);
        f.click();
        EXPECT_FLOAT_EQ (f.state().get_raw_value (modeIndex), 2.0f);
        f.click();
        EXPECT_FLOAT_EQ (f.state().get_raw_value (modeIndex), 0.0f) << "the last choice wraps to the first";
    }
    {
        SliderFixture f (zoomIndex);
        // Starts from the default, Off, so the first click must give 1. The blocks of this test
        // each build their own fixture, and no value carries over between them.
        f.click();
        EXPECT_FLOAT_EQ (f.state().get_raw_value (zoomIndex), 1.0f);
        EXPECT_EQ (f.slider.getDisplayText(), "AutoZoom: On");
        // A press and a drag event at the same spot moves nothing: still a click.
        f.slider.mouseDown (mouseAt (f.slider, { 10, 8 }));
        // A drag event alone does not make a drag; the pointer has to move. The release therefore
        // flips the value from 1 back to 0.
        f.slider.mouseDrag (mouseAt (f.slider, { 10, 8 }));
        f.slider.mouseUp (mouseAt (f.slider, { 10, 8 }));
        EXPECT_FLOAT_EQ (f.state().get_raw_value (zoomIndex), 0.0f);
        // After a real drag the release adds no click.
        f.dragVertically (50, 30, left);
        // 20 px up is 20/100 of the 0..1 range. The parameter has no interval, so 0.2 is kept as
        // it is; a click on release would have replaced it by a flipped On or Off value.
        EXPECT_FLOAT_EQ (f.state().get_raw_value (zoomIndex), 0.2f);
    }
    {
        SliderFixture f (mixIndex);
        f.state().set_parameter_value (mixIndex, 30.0f);
        f.click();
        EXPECT_FLOAT_EQ (f.state().get_raw_value (mixIndex), 30.0f) << "numbers have no click action";
    }
}

TEST (TextSlider, RightPressResetsAndItsReleaseStepsNothing)
{
    SliderFixture f (modeIndex);
    f.state().set_parameter_value (modeIndex, 2.0f);
    // The reset belongs to the press. The 68 px of movement that follow with the right button held
    // must not turn into a drag, nor the release into a step to the next choice.
    f.slider.mouseDown (mouseAt (f.slider, { 10, 8 }, right));
    f.slider.mouseDrag (mouseAt (f.slider, { 10, -60 }, right));
    f.slider.mouseUp (mouseAt (f.slider, { 10, -60 }, right));
    // The undo description is read from the history, so the reset is flushed to the tree first.
    f.state().flush_host_parameters_to_tree();
    EXPECT_FLOAT_EQ (f.state().get_raw_value (modeIndex), PARAM_DEFAULTS[(size_t) modeIndex]);
    EXPECT_EQ (f.state().get_undo_manager().getUndoDescription(), "Reset Parameter");
}

// A double-click must end at the default. JUCE sends mouseUp and then mouseDoubleClick for the
// second release; a host may also see the double-click before that release. Either way the second
// release must not step the value again.
struct DoubleClickCase
{
    int index;
    float start;
    bool doubleClickBeforeRelease;
};
void PrintTo (const DoubleClickCase& c, std::ostream* os) { *os << PARAM_IDS[(size_t) c.index] << "_from" << c.start << (c.doubleClickBeforeRelease ? "_doubleClickBeforeRelease" : "_doubleClickAfterRelease"); }

class TextSliderDoubleClick : public ::testing::TestWithParam<DoubleClickCase>
{
};

TEST_P (TextSliderDoubleClick, EndsAtTheDefaultWithGesturesBalanced)
{
    const auto& c = GetParam();
    SliderFixture f (c.index);
    auto& state = f.state();
    state.set_parameter_value (c.index, c.start);
    state.flush_host_parameters_to_tree();

    GestureCounter gestures;
    auto* parameter = state.get_parameter (c.index);
    // A parameter may have no host object. The gesture count is then left out, while value,
    // gesture state and undo name are still checked.
    if (parameter != nullptr)
        parameter->addListener (&gestures);

    auto& s = f.slider;
    // The first click has its normal effect before anything is known of a second one: On/Off goes
    // from 0 to 1, the detection mode from 0 to 1 or from 1 to 2, and the mix stays at 40.
    s.mouseDown (mouseAt (s, { 10, 8 }, left, 1));
    s.mouseUp (mouseAt (s, { 10, 8 }, left, 1));
    s.mouseDown (mouseAt (s, { 10, 8 }, left, 2));
    if (c.doubleClickBeforeRelease)
    {
        // The reset comes while the button is still down. A release treated as a click would then
        // move the value off the default again, for instance AutoZoom from 0 to 1.
        s.mouseDoubleClick (mouseAt (s, { 10, 8 }, left, 2));
        s.mouseUp (mouseAt (s, { 10, 8 }, left, 2));
    }
    else
    {
        s.mouseUp (mouseAt (s, { 10, 8 }, left, 2));
        // Here the second release has already passed when the reset arrives, so the reset has to
        // work with no press active.
        s.mouseDoubleClick (mouseAt (s, { 10, 8 }, left, 2));
    }
    state.flush_host_parameters_to_tree();

    EXPECT_FLOAT_EQ (state.get_raw_value (c.index), PARAM_DEFAULTS[(size_t) c.index]);
    EXPECT_FALSE (s.isGestureOpen());
    EXPECT_FALSE (s.isShowingPressValue());
    EXPECT_EQ (state.get_undo_manager().getUndoDescription(), "Reset Parameter");
    if (parameter != nullptr)
    {
        // Compared with each other rather than with a fixed number, because the first click may
        // open a gesture of its own, depending on the parameter.
        EXPECT_EQ (gestures.ended, gestures.begun) << "no host gesture left open";
        parameter->removeListener (&gestures);
    }
}

INSTANTIATE_TEST_SUITE_P (Orders, TextSliderDoubleClick,
                          ::testing::Values (DoubleClickCase { zoomIndex, 0.0f, false },
                                             DoubleClickCase { zoomIndex, 0.0f, true },
                                             DoubleClickCase { modeIndex, 0.0f, false },
                                             DoubleClickCase { modeIndex, 1.0f, true },
                                             DoubleClickCase { ParamIndex::GLOBAL_BYPASS, 0.0f, false },
                                             DoubleClickCase { mixIndex, 40.0f, false },
                                             DoubleClickCase { mixIndex, 40.0f, true }));

TEST (TextSlider, RebindingMovesRegistrationTextsAndValue)
{
    SliderFixture f (inIndex);
    auto registered = [&f] (int index)
    {
        // The registry is guarded by a shared mutex; a shared lock is enough for reading. It is
        // released when the lambda returns, before the slider is bound again.
        std::shared_lock<std::shared_mutex> lock (f.state().registry_lock);
        return f.state().component_callbacks[(size_t) index].count (&f.slider);
    };
    EXPECT_EQ (registered (inIndex), 1u);
    f.slider.setParameterIndex ((size_t) mixIndex);
    // The old entry must go as well as the new one arrive; otherwise changes of the input gain
    // would still be reported to a slider that now shows the mix.
    EXPECT_EQ (registered (inIndex), 0u);
    EXPECT_EQ (registered (mixIndex), 1u);
    EXPECT_EQ (f.slider.getTooltip(), PARAM_DESCRIPTIONS[(size_t) mixIndex]);
    EXPECT_EQ (f.slider.getName(), "Mix");
    // The mix is not written in this test, so 100 % is its default, read at the moment of binding.
    EXPECT_EQ (f.slider.getDisplayText(), "Mix: 100 %");
}

TEST (TextSlider, PaintsWhiteTextAndUnderlinesWhileHovered)
{
    SliderFixture f (mixIndex);
    f.slider.setSize (120, 20);
    auto render = [&f]
    {
        // Each call starts with a cleared image, so a pixel's alpha shows whether this one paint
        // touched it.
        juce::Image image (juce::Image::ARGB, 120, 20, true);
        juce::Graphics g (image);
        f.slider.paintEntireComponent (g, false);
        return image;
    };
    auto brightPixelsInRow = [] (const juce::Image& image, int y)
    {
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
        return n;
    };

    const auto plain = render();
    // Underline row: 10 + 0.45 x 0.7 x 20 = 16.3.
    EXPECT_EQ (brightPixelsInRow (plain, 16), 0);
    // Called directly, as no real pointer is over the component; hovering depends on this event
    // alone.
    f.slider.mouseEnter (mouseAt (f.slider, { 5, 5 }));
    EXPECT_TRUE (f.slider.isHovered());
    const auto hovered = render();
    const auto textWidth = (int) f.slider.getFont (20).getStringWidthFloat ("Mix: 100 %");
    // Two pixels of tolerance allow for the cut to whole pixels and for soft ends. The check three
    // pixels past the text then makes sure the line does not run across the full 120 px box.
    EXPECT_NEAR (brightPixelsInRow (hovered, 16), textWidth, 2) << "underline as long as the text, from x 0";
    EXPECT_EQ (hovered.getPixelAt (textWidth + 3, 16).getAlpha(), 0);
    f.slider.mouseExit (mouseAt (f.slider, { 5, 5 }));
    EXPECT_FALSE (f.slider.isHovered());
}

// ---- drop-down -----------------------------------------------------------------------------------------

namespace
{
struct DropdownFixture : StateFixture
{
    explicit DropdownFixture (int index) : dropdown (processor->stateManager.get(), (size_t) index)
    {
        dropdown.setSize (90, 20);
    }
    void wheel (float deltaY)
    {
        // The braces set the remaining wheel fields to zero or false, so deltaY is the only input
        // that differs between calls.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        dropdown.mouseWheelMove (mouseAt (dropdown, { 5, 5 }, {}), details);
    }
    ParameterDropdown dropdown;
};
} // namespace

TEST (Dropdown, BoxAndMenuTextsPutABlankBeforeTheUnit)
{
    DropdownFixture f (slopeIndex);
    EXPECT_EQ (f.dropdown.getNumChoices(), 10);
    EXPECT_EQ (f.dropdown.getChoiceIndex(), 1) << "default 12 dB/oct";
    EXPECT_EQ (f.dropdown.getBoxText(), "12 dB/oct");
    f.state().set_parameter_value (slopeIndex, 9.0f);
    EXPECT_EQ (f.dropdown.getBoxText(), "Brickwall");

    auto menu = f.dropdown.buildMenu();
    juce::StringArray texts;
    juce::Array<int> ids, ticked;
    // The iterator stands before the first item, so next() has to succeed before getItem() may be
    // used.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
        if (it.getItem().isTicked)
            ticked.add (it.getItem().itemID);
    }
    EXPECT_EQ (texts.joinIntoString ("|"),
               "6 dB/oct|12 dB/oct|18 dB/oct|24 dB/oct|30 dB/oct|36 dB/oct|48 dB/oct|72 dB/oct|96 dB/oct|Brickwall");
    // Ids are the list position plus one, because JUCE's popup menu reports 0 when it is
    // dismissed. Ten choices therefore use 1..10.
    EXPECT_EQ (ids.getFirst(), 1);
    EXPECT_EQ (ids.getLast(), 10);
    ASSERT_EQ (ticked.size(), 1);
    // Choice 9 was stored before the menu was built, so its id 10 carries the tick rather than the
    // default's id 2.
    EXPECT_EQ (ticked[0], 10);
}

TEST (Dropdown, ChoiceIndexComesFromTheNormalisedValue)
{
    // The band type holds its code (2 Low Cut, 3 Low Shelf): the menu index is the position in the range.
    DropdownFixture f (bandTypeIndex);
    // In the range 2..3 the value 3 is normalised to 1, which is the last of two choices, position
    // 1. Taken as a position directly, 3 would lie past the end of the list.
    f.state().set_parameter_value (bandTypeIndex, 3.0f);
    EXPECT_EQ (f.dropdown.getChoiceIndex(), 1);
    EXPECT_EQ (f.dropdown.getBoxText(), "Low Shelf");
    // The way back: id 1 is position 0, and that is stored as the start of the range, 2.
    f.dropdown.menuItemChosen (1);
    EXPECT_FLOAT_EQ (f.state().get_raw_value (bandTypeIndex), 2.0f);
    EXPECT_EQ (f.dropdown.getBoxText(), "Low Cut");
}

TEST (Dropdown, PickWritesInOneStepAndDismissChangesNothing)
{
    DropdownFixture f (slopeIndex);
    auto& state = f.state();
    f.dropdown.menuItemChosen (4);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 3.0f);
    f.dropdown.menuItemChosen (0);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 3.0f) << "dismissed";
    // Ten choices give 10 as the highest id, so 11 is the first one that must be refused.
    f.dropdown.menuItemChosen (11);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 3.0f) << "an id past the list";
    f.dropdown.menuItemChosen (4);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 3.0f) << "the ticked item writes the same value again";
    // One undo leads from 3 straight to the default, so neither the ignored ids nor picking the
    // same item again left a step of their own in the history.
    state.undo();
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), PARAM_DEFAULTS[(size_t) slopeIndex]);
}

TEST (Dropdown, WheelStepsOnceAQuarterNotchAndClampsAtBothEnds)
{
    DropdownFixture f (slopeIndex);
    auto& state = f.state();
    int interactions = 0;
    f.dropdown.onInteraction = [&interactions] { ++interactions; };
    state.set_parameter_value (slopeIndex, 5.0f);

    // Wheel movement is summed until it is enough for a step. Turning up moves towards the top of
    // the list, so the index gets smaller.
    f.wheel (0.1f);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 5.0f) << "0.1 is not a step yet";
    f.wheel (0.1f);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 4.0f) << "0.2 in sum: one step up the list";
    f.wheel (0.1f);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 4.0f) << "the sum started again from 0";
    // The 0.1 left over from the event before still counts: 0.1 - 0.5 = -0.4. However large the
    // sum, one event moves by one choice at most.
    f.wheel (-0.5f);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 5.0f) << "-0.4 in sum: one step down, not three";
    // Four wheel events so far but two changes of the value, and the callback follows the changes.
    EXPECT_EQ (interactions, 2);

    state.set_parameter_value (slopeIndex, 9.0f);
    f.wheel (-1.0f);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 9.0f) << "no wrap past the last choice";
    state.set_parameter_value (slopeIndex, 0.0f);
    f.wheel (1.0f);
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 0.0f) << "no wrap before the first";
    EXPECT_EQ (interactions, 2) << "a clamped step is no interaction";
}

TEST (Dropdown, ParameterWithoutChoicesShowsNaAndIgnoresMenuAndWheel)
{
    DropdownFixture f (mixIndex);
    EXPECT_EQ (f.dropdown.getChoiceIndex(), -1);
    EXPECT_EQ (f.dropdown.getBoxText(), "N/A");
    // Without choices there is nothing to list, so the call must return with no menu open. The
    // wheel and the menu id that follow meet the same condition and leave the mix at its default
    // of 100.
    f.dropdown.show_popup_menu ({});
    EXPECT_FALSE (f.dropdown.isMenuOpen());
    f.wheel (1.0f);
    f.wheel (-1.0f);
    f.dropdown.menuItemChosen (1);
    EXPECT_FLOAT_EQ (f.state().get_raw_value (mixIndex), 100.0f);
}

TEST (Dropdown, RightPressResetsInOneNamedStep)
{
    DropdownFixture f (slopeIndex);
    auto& state = f.state();
    state.set_parameter_value (slopeIndex, 7.0f);
    f.dropdown.mouseDown (mouseAt (f.dropdown, { 5, 5 }, right));
    f.dropdown.mouseUp (mouseAt (f.dropdown, { 5, 5 }, right));
    EXPECT_FALSE (f.dropdown.isMenuOpen()) << "a right press opens no menu";
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), PARAM_DEFAULTS[(size_t) slopeIndex]);
    EXPECT_EQ (state.get_undo_manager().getUndoDescription(), "Reset Parameter");
    // The reset is a single step of its own, so one undo brings back 7.
    state.undo();
    EXPECT_FLOAT_EQ (state.get_raw_value (slopeIndex), 7.0f);
}

TEST (Dropdown, PaintsBoxArrowAndText)
{
    DropdownFixture f (slopeIndex);
    juce::Image image (juce::Image::ARGB, 90, 20, true);
    {
        // The inner scope destroys the Graphics before the image is read, so drawing is finished
        // by then.
        juce::Graphics g (image);
        f.dropdown.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (12, 9).getARGB(), 0xff000000u) << "inside the arrow";
    EXPECT_EQ (image.getPixelAt (5, 10).getARGB(), 0xffffffffu) << "box left of the arrow";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    int dark = 0;
    // Counting starts at x 20, so that the black arrow, probed at x 12 above, does not pass for
    // text.
    for (int x = 20; x < 90; ++x)
        for (int y = 0; y < 20; ++y)
            dark += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT (dark, 40) << "the choice text in black";
}

TEST (Dropdown, MenuLookDrawsTickTextAndHighlight)
{
    ParameterDropdown::MenuLookAndFeel look;
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);

    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (image);
        // The flags after the area are separator, active, highlighted, ticked and submenu: an
        // active, highlighted and ticked item without a submenu.
        look.drawPopupMenuItem (g, { 0, 0, 120, 24 }, false, true, true, true, false, "12 dB/oct", {}, nullptr, nullptr);
    }
    // The highlight: white at alpha 26 from x 2 to 118.
    EXPECT_EQ (image.getPixelAt (3, 1).getARGB(), 0x1affffffu);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    int tickPixels = 0, textPixels = 0;
    for (int y = 0; y < 24; ++y)
    {
        // The tick is looked for in x 8..23 and the text in x 24..111. An alpha above 128 leaves
        // out the highlight, which lies under both with an alpha of only 26.
        for (int x = 8; x < 24; ++x)
            tickPixels += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        for (int x = 24; x < 112; ++x)
            textPixels += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    }
    EXPECT_GT (tickPixels, 5) << "check mark in the tick column";
    EXPECT_GT (textPixels, 40);

    juce::Image separator (juce::Image::ARGB, 120, 8, true);
    {
        juce::Graphics g (separator);
        // With the separator flag set, only a line is expected: one pixel high, in the top row,
        // starting at x 4, in the same faint white as the highlight.
        look.drawPopupMenuItem (g, { 0, 0, 120, 8 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    EXPECT_EQ (separator.getPixelAt (4, 0).getARGB(), 0x1affffffu);
    EXPECT_EQ (separator.getPixelAt (3, 0).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (4, 1).getAlpha(), 0);
}
