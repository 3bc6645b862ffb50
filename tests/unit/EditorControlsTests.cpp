/*
 * Plays mouse events into the editor's buttons, effect selector, flow toggles and slot panels and
 * checks the resulting parameter values, undo steps, host gestures, pixels and texts. Tests that
 * need a live editor build a ControlsFixture, which starts with an empty undo history, write plain
 * values through set() and act through click() or direct mouse calls. Slot panels follow a
 * parameter change after dispatchPendingChanges() or refresh(), so one of these has to run before
 * viewOf() reads what a slot shows. Tap, selection and layout rules are also checked on their own
 * with fixed numbers. Parameters appear as raw indices: lanes repeat every 55 (solo 33, 88, 143)
 * and slots every 52 (effect 197, 249, 301).
 */
#include "EditorTestSupport.h"

#include "parameters/ParameterIndices.h"
#include "ui/SharedWidgetImages.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <shared_mutex>
#include <stdexcept>

using editor_test::EditorFixture;
using editor_test::mouseAt;
using namespace ParameterDefinitions;

namespace
{
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto right = juce::ModifierKeys::rightButtonModifier;

// Presses and releases a component at a local point, as one click.
void click (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = left)
{
    // Both events carry the same point, so the widget sees no movement and cannot take the click
    // for a drag.
    c.mouseDown (mouseAt (c, at, mods));
    c.mouseUp (mouseAt (c, at, mods));
}

// Calls paint() directly on a cleared ARGB image, so neither parent nor children contribute.
// Pixels that paint() leaves alone keep alpha 0, which the tests use to tell drawn from undrawn.
// The component needs a non-empty size first.
juce::Image paintAlone (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

// Counts host gestures per parameter, as a host would see them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Listens from construction on, so values set up earlier are not counted. The state is held by
    // reference and used again in the destructor, so it has to outlive the counter.
    explicit GestureCounter (StateManager& s, std::vector<int> indices) : state (s), watched (std::move (indices))
    {
        for (auto i : watched)
            state.get_parameter (i)->addListener (this);
    }
    ~GestureCounter() override
    {
        // Unregisters from the same list that was registered; otherwise the parameters would keep
        // pointers to a destroyed listener.
        for (auto i : watched)
            state.get_parameter (i)->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int hostIndex, bool starting) override
    {
        (starting ? begins : ends)[hostIndex]++;
    }
    // The maps are keyed by the index JUCE passes to the callback, so the plugin's own index is
    // translated first. A parameter without gestures gets a fresh map entry and reads 0.
    int beginsOf (int index) { return begins[state.get_parameter (index)->getParameterIndex()]; }
    int endsOf (int index) { return ends[state.get_parameter (index)->getParameterIndex()]; }

    StateManager& state;
    std::vector<int> watched;
    std::map<int, int> begins, ends;
};

// How many undo steps lie behind the current state: undone one by one, then redone.
int undoSteps (StateManager& state)
{
    // Values that have reached the host parameters but not yet the tree would be missing from the
    // history, so they are flushed before counting.
    state.flush_host_parameters_to_tree();
    auto& um = state.get_undo_manager();
    int steps = 0;
    // The cap ends the loop even if undoing keeps offering further steps; a result of 50 therefore
    // means 50 or more.
    while (um.canUndo() && steps < 50)
    {
        state.undo();
        ++steps;
    }
    // Redoing the same number of steps puts the state back, so a test can call undo() right after
    // counting and take back the last edit.
    for (int i = 0; i < steps; ++i)
        state.redo();
    return steps;
}

// Editor fixture for tests that count undo steps: the constructor settles, so whatever building
// the editor wrote is not counted as an edit.
struct ControlsFixture : EditorFixture
{
    ControlsFixture() { settle(); }
    // Forgets the history so far, pending host values included.
    void settle()
    {
        // The flush has to come before the clearing. The other way round, a value still pending
        // would enter the tree later and show up as an undo step the test did not make.
        state().flush_host_parameters_to_tree();
        state().get_undo_manager().clearUndoHistory();
    }
    float value (int index) { return state().get_raw_value (index); }
    // Takes the plain value, not the normalised one: effect 6 is written as 6.0f, not as 6/8.
    void set (int index, float plain) { state().set_parameter_value (index, plain); }
};
} // namespace

// ---- parameter button: performance tap ----------------------------------------------------------------

TEST (EditorSendTap, LatchWindowIsBelow150Milliseconds)
{
    // The limit is exclusive: a second press 149 ms after the first latches, one at exactly 150 ms
    // does not.
    const struct
    {
        std::int64_t gapMs;
        bool latches;
    } cases[] = { { 1, true }, { 149, true }, { 150, false }, { 151, false }, { 5000, false } };

    for (const auto& c : cases)
    {
        // Each case gets a new object, because the latch and the time of the last press carry over
        // between presses.
        SendTapLogic tap;
        // The start lies beyond the 32-bit range, so times have to stay 64-bit; a float of this
        // size could not tell gaps of a few milliseconds apart.
        const std::int64_t t0 = 1'700'000'000'000;
        EXPECT_EQ (tap.press (t0, false), SendTapLogic::Write::openLive) << "the first press is momentary";
        EXPECT_EQ (tap.release(), SendTapLogic::Write::closeLive);
        // The gap is measured from press to press, since release() takes no time. The second
        // argument says whether the send is already open when it is pressed.
        const auto second = tap.press (t0 + c.gapMs, false);
        EXPECT_EQ (tap.isLatched(), c.latches) << c.gapMs << " ms";
        // A latching press writes open and its release writes nothing, which leaves the send open.
        // Outside the window the pair is openLive and closeLive, the momentary gate that leaves no
        // undo step.
        EXPECT_EQ (second, c.latches ? SendTapLogic::Write::open : SendTapLogic::Write::openLive) << c.gapMs << " ms";
        EXPECT_EQ (tap.release(), c.latches ? SendTapLogic::Write::none : SendTapLogic::Write::closeLive) << c.gapMs;
    }
}

TEST (EditorSendTap, SlowPressUnlatchesAndClosesOnReleaseAsAnEdit)
{
    SendTapLogic tap;
    const std::int64_t t0 = 1'700'000'000'000;
    tap.press (t0, false);
    tap.release();
    tap.press (t0 + 100, false);
    tap.release();
    ASSERT_TRUE (tap.isLatched());
    // 300 ms have passed since the latching press at t0 + 100, so this press is a slow one: it
    // drops the latch without writing, and the closing write waits for the release.
    EXPECT_EQ (tap.press (t0 + 400, true), SendTapLogic::Write::none) << "stays open while held";
    EXPECT_FALSE (tap.isLatched());
    EXPECT_EQ (tap.release(), SendTapLogic::Write::close);
    // A quick second press on a latched send unlatches at once.
    tap.press (t0 + 1000, false);
    // This press and release at t0 + 1000 are only the first half of a double tap; the press 100
    // ms later latches again.
    tap.release();
    tap.press (t0 + 1100, false);
    // Just 100 ms after the latching press, so the close is written on the press itself and not on
    // the release.
    EXPECT_EQ (tap.press (t0 + 1200, true), SendTapLogic::Write::close);
    EXPECT_FALSE (tap.isLatched());
    // A hold that starts on an already open send closes it as an edit.
    EXPECT_EQ (tap.press (t0 + 5000, true), SendTapLogic::Write::open);
    // No latch is involved here: the send was open before the press, so the release writes close,
    // which counts as an edit, rather than closeLive.
    EXPECT_EQ (tap.release(), SendTapLogic::Write::close);
}

TEST (EditorSendTap, MomentaryTapGatesWithoutUndoStepAndLatchIsOneStep)
{
    ControlsFixture f;
    f.set (ParamIndex::GLOBAL_PERFORMANCE_MODE, 1.0f);
    f.editor->setActiveLaneFromEditor (2); // the press focuses lane 2: only the tap's own steps count
    f.settle();
    auto& send = *f.editor->getLane (1).sends[1]; // LANE_2_FX_B
    // The test goes on to use 91 directly, so the binding is pinned first: lane 1's sends start at
    // 90 and this is the second one.
    ASSERT_EQ (send.getParameterIndex(), 91u);
    std::int64_t now = 1'700'000'000'000;
    // The button reads this variable through the reference, so the test moves time by changing it
    // and needs no real waiting.
    send.setClock ([&now] { return now; });

    send.mouseDown (mouseAt (send, { 10, 10 }));
    EXPECT_EQ (f.value (91), 1.0f) << "open while held";
    f.state().flush_host_parameters_to_tree(); // JUCE's own timer copying values during the hold
    send.mouseUp (mouseAt (send, { 10, 10 }));
    EXPECT_EQ (f.value (91), 0.0f);
    // The flush during the hold gave the open value a chance to enter the tree; releasing must
    // still leave no step behind.
    EXPECT_EQ (undoSteps (f.state()), 0) << "a momentary tap is gating, not an edit";

    // The clock stood still during the first hold, so the second press comes 149 ms after the
    // first, just inside the latch window.
    now += 149;
    send.mouseDown (mouseAt (send, { 10, 10 }));
    send.mouseUp (mouseAt (send, { 10, 10 }));
    EXPECT_TRUE (send.getTapLogic().isLatched());
    EXPECT_EQ (f.value (91), 1.0f) << "latched open after release";
    EXPECT_EQ (undoSteps (f.state()), 1);
    // undoSteps() has redone the latch, so this single undo takes it back and closes the send.
    f.state().undo();
    EXPECT_EQ (f.value (91), 0.0f);
}

// A right click has to clear two things: the stored value and the latch. A latch left behind would
// make the next press act as an unlatch on a send that is already reset.
TEST (EditorSendTap, RightClickOnLatchedSendClearsLatchAndResets)
{
    ControlsFixture f;
    f.set (ParamIndex::GLOBAL_PERFORMANCE_MODE, 1.0f);
    auto& send = *f.editor->getLane (0).sends[0];
    std::int64_t now = 1'700'000'000'000;
    send.setClock ([&now] { return now; });
    click (send, { 5, 5 });
    now += 50;
    click (send, { 5, 5 });
    ASSERT_TRUE (send.getTapLogic().isLatched());
    click (send, { 5, 5 }, right);
    EXPECT_FALSE (send.getTapLogic().isLatched());
    EXPECT_EQ (f.value (35), PARAM_DEFAULTS[35]);
}

TEST (EditorSendTap, MidiLatchLightsSendOnlyInPerformanceModeAndOnlyTapCapable)
{
    ControlsFixture f;
    auto& send = *f.editor->getLane (1).sends[1]; // LANE_2_FX_B, latch byte 4
    // The byte number is lane times 3 plus send: 91 is lane 1, send 1, giving 4, and 147 is lane
    // 2, send 2, giving 8. Index 198 is slot A's sync switch, not a send, so it has no byte.
    EXPECT_EQ (ParameterButton::latchByteForSend (91), 4);
    EXPECT_EQ (ParameterButton::latchByteForSend (147), 8);
    EXPECT_EQ (ParameterButton::latchByteForSend (198), -1);
    f.set (91, 0.0f);
    // The parameter itself stays at 0, so a lit button can only come from the latch byte.
    f.processor->midiLaneTriggers[4] = 1;
    EXPECT_FALSE (send.isOn()) << "performance mode off";
    f.set (ParamIndex::GLOBAL_PERFORMANCE_MODE, 1.0f);
    EXPECT_TRUE (send.isOn());

    ParameterButton loose (&f.state(), 91); // no editor ancestor, not tap-capable
    // Performance mode is on and byte 4 still holds 1 at this point, so the dark button shows that
    // the latch is ignored without an editor around it.
    EXPECT_FALSE (loose.isOn());
    loose.setBounds (0, 0, 20, 20);
    click (loose, { 3, 3 });
    EXPECT_EQ (f.value (91), 1.0f) << "a plain toggle";
    f.processor->midiLaneTriggers[4] = 0;
}

TEST (EditorParameterButton, PlainToggleDrawsItsSheetHalves)
{
    ControlsFixture f;
    auto& send = *f.editor->getLane (0).sends[2]; // 37
    send.setBounds (0, 0, 120, 120);                // one frame of the half-size sheet, 1:1
    const auto sheet = SharedWidgetImages::getHalfSize (SharedWidgetImages::Id::buttonStrip);
    // The sheet holds two 120 px frames side by side, off on the left and on on the right. The
    // centre at x 60 therefore corresponds to sheet x 60 when off and 60 + 120 = 180 when on.
    ASSERT_EQ (sheet.getWidth(), 240);
    ASSERT_EQ (sheet.getHeight(), 120);

    f.set (37, 0.0f);
    f.settle();
    EXPECT_EQ (paintAlone (send).getPixelAt (60, 60), sheet.getPixelAt (60, 60));
    click (send, { 60, 60 });
    EXPECT_EQ (f.value (37), 1.0f);
    EXPECT_EQ (paintAlone (send).getPixelAt (60, 60), sheet.getPixelAt (180, 60));
    click (send, { 60, 60 });
    EXPECT_EQ (f.value (37), 0.0f);
    // Two clicks are two steps, although the value ends where it began.
    EXPECT_EQ (undoSteps (f.state()), 2);

    auto& sync = *f.editor->getSlotPanel (0)->getSyncButton();
    EXPECT_TRUE (sync.isSwitchStyle());
    EXPECT_EQ (SharedWidgetImages::getHalfSize (SharedWidgetImages::Id::switchStrip).getBounds(),
               juce::Rectangle<int> (0, 0, 200, 50));
}

// ---- mute and solo -------------------------------------------------------------------------------------

TEST (EditorMuteSolo, MuteIsStoredInvertedAndShowsTheRightHalfWhenMuted)
{
    ControlsFixture f;
    // The parameter holds 1 while the lane sounds and 0 while it is muted, so isActive() is the
    // inverse of the stored value.
    auto& mute = *f.editor->getLane (0).mute;
    ASSERT_EQ (mute.getParameterIndex(), 32u);
    EXPECT_EQ (f.value (32), 1.0f) << "default: the lane sounds";
    EXPECT_FALSE (mute.isActive());

    const auto strip = SharedWidgetImages::get (SharedWidgetImages::Id::muteStrip);
    // Two 100 px halves: widget x 50 corresponds to strip x 50 while playing and x 150 while
    // muted.
    ASSERT_EQ (strip.getWidth(), 200);
    mute.setBounds (0, 0, 100, 100);
    EXPECT_EQ (paintAlone (mute).getPixelAt (50, 50), strip.getPixelAt (50, 50));

    EXPECT_EQ (mute.helpText(), "M: silences this lane while lit; hosts show the lane as Playing or Muted (now Playing)");

    click (mute, { 50, 50 });
    EXPECT_EQ (f.value (32), 0.0f);
    EXPECT_TRUE (mute.isActive());
    EXPECT_EQ (mute.helpText(), "M: silences this lane while lit; hosts show the lane as Playing or Muted (now Muted)");
    EXPECT_EQ (paintAlone (mute).getPixelAt (50, 50), strip.getPixelAt (150, 50));

    click (mute, { 50, 50 }, right);
    EXPECT_EQ (f.value (32), 1.0f) << "reset: sounding again";
}

TEST (EditorMuteSolo, SoloIsExclusiveAndOneClickIsOneUndoStep)
{
    ControlsFixture f;
    // Lanes 0 and 2 are both soloed by direct writes, so the click on lane 1 has to clear two
    // peers at once.
    f.set (33, 1.0f);
    f.set (143, 1.0f);
    f.editor->setActiveLaneFromEditor (2); // the press focuses lane 2: only the solo's own steps count
    f.settle();
    GestureCounter gestures (f.state(), { 33, 88, 143 });

    auto& solo2 = *f.editor->getLane (1).solo;
    ASSERT_EQ (solo2.getParameterIndex(), 88u);
    click (solo2, { 5, 5 });
    EXPECT_EQ (f.value (33), 0.0f);
    EXPECT_EQ (f.value (88), 1.0f);
    EXPECT_EQ (f.value (143), 0.0f);
    // The cleared peers need a complete begin and end pair just like the clicked solo, so that a
    // host sees each change as a finished gesture.
    for (int index : { 33, 88, 143 })
    {
        EXPECT_EQ (gestures.beginsOf (index), 1) << index;
        EXPECT_EQ (gestures.endsOf (index), 1) << index;
    }

    // Three parameters change, yet a single undo has to restore all three together.
    EXPECT_EQ (undoSteps (f.state()), 1);
    f.state().undo();
    EXPECT_EQ (f.value (33), 1.0f);
    EXPECT_EQ (f.value (88), 0.0f);
    EXPECT_EQ (f.value (143), 1.0f);
    f.state().redo();
    EXPECT_EQ (f.value (88), 1.0f);
    EXPECT_EQ (f.value (33), 0.0f);

    // A lit solo switches only itself off.
    f.set (33, 1.0f);
    click (solo2, { 5, 5 });
    EXPECT_EQ (f.value (88), 0.0f);
    EXPECT_EQ (f.value (33), 1.0f);
}

// The result leaves out the pressed solo and lists the others in ascending order, which the vector
// comparison checks. An index that is not a solo, such as mute 32, gives an empty list.
TEST (EditorMuteSolo, PeersOfEachSoloInClearingOrder)
{
    EXPECT_EQ (LaneToggles::soloPeersToClear (33), (std::vector<size_t> { 88, 143 }));
    EXPECT_EQ (LaneToggles::soloPeersToClear (88), (std::vector<size_t> { 33, 143 }));
    EXPECT_EQ (LaneToggles::soloPeersToClear (143), (std::vector<size_t> { 33, 88 }));
    EXPECT_TRUE (LaneToggles::soloPeersToClear (32).empty());
}

// ---- effect selector ---------------------------------------------------------------------------------

TEST (EditorFxSelector, BandsDragWrapAndWheel)
{
    // Nine effects share the height: 115 / 9 is cut to 12. At height 5 the division gives 0, so a
    // minimum of 1 applies, which keeps later divisions by the band height valid.
    EXPECT_EQ (FxSelection::bandHeight (115), 12);
    EXPECT_EQ (FxSelection::bandHeight (5), 1);

    // Nine bands of 12 px cover 108 of the 115 px. The rest belongs to the last effect: 114 / 12
    // gives 9, limited to 8. Positions above the top give 0.
    const struct
    {
        int y, effect;
    } bands[] = { { 0, 0 }, { 11, 0 }, { 12, 1 }, { 95, 7 }, { 96, 8 }, { 114, 8 }, { -3, 0 } };
    for (const auto& b : bands)
        EXPECT_EQ (FxSelection::effectAtY (b.y, 115), b.effect) << "y " << b.y;

    // Movement is cut toward zero to whole bands, then wrapped over nine effects. -11 px is no
    // step, 108 px is nine steps and returns to 3, and -30 px from effect 2 is two steps back to
    // 0; rounding down would make it three and land on 8.
    const struct
    {
        int start, deltaY, effect;
    } drags[] = { { 0, -12, 8 }, { 0, -11, 0 }, { 0, 11, 0 }, { 0, 12, 1 }, { 8, 12, 0 }, { 3, 108, 3 }, { 2, -30, 0 } };
    for (const auto& d : drags)
        EXPECT_EQ (FxSelection::effectAfterDrag (d.start, d.deltaY, 115), d.effect) << d.start << " " << d.deltaY;

    // Only the sign of the wheel movement counts: upward is one step back, downward one step
    // forward, and both wrap at the ends.
    EXPECT_EQ (FxSelection::stepWrapped (0, FxSelection::wheelStep (1.0f)), 8) << "wheel up at bitcrush";
    EXPECT_EQ (FxSelection::stepWrapped (8, FxSelection::wheelStep (-0.5f)), 0);
    EXPECT_EQ (FxSelection::wheelStep (0.0f), 0);
    // Effects lie 1/8 apart on the normalised scale. 0.675 times 8 is 5.4, which still gives 5;
    // NaN falls back to the first effect.
    EXPECT_EQ (FxSelection::indexForNormalised (0.125f * 5.0f + 0.05f), 5);
    EXPECT_EQ (FxSelection::indexForNormalised (std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST (EditorFxSelector, ClickPicksDragScrollsWheelStepsRightResets)
{
    ControlsFixture f;
    auto& selector = *f.editor->getSlotPanel (1)->getSelector(); // slot B, 249
    ASSERT_EQ (selector.getParameterIndex(), 249u);
    ASSERT_EQ (selector.getHeight(), 115);
    f.set (249, 0.0f);

    // 4 px of movement is still a click: the release picks the band under the pointer.
    selector.mouseDown (mouseAt (selector, { 50, 50 }));
    selector.mouseDrag (mouseAt (selector, { 50, 54 }));
    // Released at y 54, and 54 / 12 gives band 4.
    selector.mouseUp (mouseAt (selector, { 50, 54 }));
    EXPECT_EQ (f.value (249), 4.0f);

    // 6 px is a drag (less than a band: nothing moves) and the release picks nothing.
    selector.mouseDown (mouseAt (selector, { 50, 100 }));
    selector.mouseDrag (mouseAt (selector, { 50, 106 }));
    // A click released at y 106 would pick band 8, so the unchanged 4 shows that the movement was
    // taken as a drag.
    selector.mouseUp (mouseAt (selector, { 50, 106 }));
    EXPECT_EQ (f.value (249), 4.0f);

    // Dragging up past the first effect wraps to the last ones.
    f.set (249, 0.0f);
    selector.mouseDown (mouseAt (selector, { 50, 60 }));
    // 12 px up is exactly one band, and the value changes during the drag, before any release.
    selector.mouseDrag (mouseAt (selector, { 50, 48 }));
    EXPECT_EQ (f.value (249), 8.0f);
    // Now 24 px above the press, two steps back from the starting effect 0, which gives 7.
    selector.mouseDrag (mouseAt (selector, { 50, 36 }));
    EXPECT_EQ (f.value (249), 7.0f);
    // Band 3 lies under the pointer here; ending a drag must not pick it.
    selector.mouseUp (mouseAt (selector, { 50, 36 }));
    EXPECT_EQ (f.value (249), 7.0f);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    f.set (249, 0.0f);
    selector.mouseWheelMove (mouseAt (selector, { 5, 5 }), wheel);
    EXPECT_EQ (f.value (249), 8.0f) << "wheel up at bitcrush wraps to waveshaper";
    wheel.deltaY = -0.2f;
    selector.mouseWheelMove (mouseAt (selector, { 5, 5 }), wheel);
    EXPECT_EQ (f.value (249), 0.0f);

    f.set (249, 3.0f);
    // The reset happens on the press itself. The drag of 70 px and the release in band 6 that
    // follow would both change the value if the right button were treated like the left.
    selector.mouseDown (mouseAt (selector, { 50, 10 }, right));
    EXPECT_EQ (f.value (249), PARAM_DEFAULTS[249]);
    selector.mouseDrag (mouseAt (selector, { 50, 80 }, right));
    selector.mouseUp (mouseAt (selector, { 50, 80 }, right));
    EXPECT_EQ (f.value (249), PARAM_DEFAULTS[249]) << "a right drag changes nothing";
}

TEST (EditorFxSelector, DrawsTheCurrentEffectsFrameIntoItsStrip)
{
    ControlsFixture f;
    auto& selector = *f.editor->getSlotPanel (0)->getSelector();
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (64, 455, 113, 115));
    // This rectangle is relative to the selector, while the bounds above are in editor
    // coordinates. The strip covers x 88 to 102, so the probes at x 40 and 110 lie to either side
    // of it.
    EXPECT_EQ (selector.getFrameArea(), juce::Rectangle<int> (88, 0, 15, 115));
    const auto strip = SharedWidgetImages::getHalfSize (SharedWidgetImages::Id::fxSelectStrip);
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 0, 234, 189));

    // Outside the strip nothing is drawn, whatever the effect.
    for (float effect : { 0.0f, 6.0f })
    {
        f.set (197, effect);
        const auto image = paintAlone (selector);
        EXPECT_EQ (image.getPixelAt (40, 60).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (110, 60).getAlpha(), 0);
    }
    // Different effects draw different frames into the strip.
    f.set (197, 0.0f);
    const auto first = paintAlone (selector);
    f.set (197, 8.0f);
    const auto last = paintAlone (selector);
    int differing = 0;
    for (int y = 0; y < 115; ++y)
        for (int x = 88; x < 103; ++x)
            differing += first.getPixelAt (x, y) != last.getPixelAt (x, y) ? 1 : 0;
    // The strip has 15 x 115 = 1725 pixels. The low floor asks for a visible difference without
    // tying the test to exact artwork.
    EXPECT_GT (differing, 20);
}

// ---- flow toggles --------------------------------------------------------------------------------------

TEST (EditorFlowToggle, BothTogglesOfAFlowLightTogetherAndOffDrawsNothing)
{
    // Toggles 0 and 2 are two widgets of different size on parameter 353, so a click on one has to
    // light both.
    ControlsFixture f;
    auto& big = *f.editor->getFlowToggle (0);
    auto& small = *f.editor->getFlowToggle (2);
    ASSERT_EQ (big.getParameterIndex(), 353u);
    ASSERT_EQ (small.getParameterIndex(), 353u);

    // Counts pixels with some alpha, so 0 means that paint() drew nothing at all.
    auto litPixels = [] (juce::Component& c)
    {
        const auto image = paintAlone (c);
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return lit;
    };

    f.set (353, 0.0f);
    EXPECT_EQ (litPixels (big), 0);
    click (big, { 12, 12 });
    EXPECT_EQ (f.value (353), 1.0f);
    // Lit means that more than half of the area is drawn: over 288 pixels for the 24 px toggle and
    // over 72 for the 12 px one.
    EXPECT_GT (litPixels (big), 24 * 24 / 2);
    EXPECT_GT (litPixels (small), 12 * 12 / 2);
    // The other flow, 354, must not follow the click.
    EXPECT_EQ (f.value (354), 0.0f);

    click (small, { 6, 6 }, right);
    EXPECT_EQ (f.value (353), PARAM_DEFAULTS[353]);
}

// ---- effect slot panels --------------------------------------------------------------------------------

TEST (EditorFxSlotPanel, SlotIndicesAndInvalidName)
{
    EXPECT_EQ (getFxSlotParameterIndices ("A").delayTime, 221u);
    EXPECT_EQ (getFxSlotParameterIndices ("B").delayTime, 273u);
    EXPECT_EQ (getFxSlotParameterIndices ("C").delayTime, 325u);
    EXPECT_EQ (getFxSlotParameterIndices ("C").reverbPredelay, 335u);
    EXPECT_EQ (getFxSlotParameterIndices ("A").sync, 198u);
    EXPECT_EQ (getFxSlotParameterIndices ("A").reverbWidth, 236u);
    EXPECT_EQ (getFxSlotParameterIndices ("B").flangerWidth, 299u);
    EXPECT_EQ (&getFxSlotParameterIndices ("B"), &getFxSlotParameterIndices ("B")) << "built once";

    // Caught by hand because the message text is checked as well; EXPECT_THROW would check only
    // the type.
    try
    {
        getFxSlotParameterIndices ("D");
        FAIL() << "no slot D";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Invalid FX slot: D");
    }
    // The slot name has to match exactly: an empty name and a lower-case one are both refused.
    EXPECT_THROW (getFxSlotParameterIndices (""), std::runtime_error);
    EXPECT_THROW (getFxSlotParameterIndices ("a"), std::runtime_error);
}

TEST (EditorFxSlotPanel, LayoutOfSlotAAtTheDefaultSize)
{
    // The last argument is the knob size, seen in the 52 x 52 knobs and 52 px wide captions. The
    // selector, knobs, captions and centre switch are in editor coordinates; frameArea alone is
    // relative to the selector.
    const auto l = FxSlotLayout::compute ({ 35, 512, 142, 130 }, 22, 52);
    EXPECT_EQ (l.selector, juce::Rectangle<int> (64, 455, 113, 115));
    EXPECT_EQ (l.frameArea, juce::Rectangle<int> (88, 0, 15, 115));
    EXPECT_EQ (l.knobs[FxSlotLayout::topLeft], juce::Rectangle<int> (52, 584, 52, 52));
    EXPECT_EQ (l.knobs[FxSlotLayout::bottomRight], juce::Rectangle<int> (119, 654, 52, 52));
    EXPECT_EQ (l.captions[FxSlotLayout::topRight], juce::Rectangle<int> (119, 567, 52, 11));
    EXPECT_EQ (l.captions[FxSlotLayout::bottomLeft], juce::Rectangle<int> (52, 637, 52, 11));
    EXPECT_EQ (l.centreSwitch, juce::Rectangle<int> (96, 638, 30, 15));
    EXPECT_EQ (l.centreSwitchCaption, juce::Rectangle<int> (96, 627, 30, 11));

    // The numbers above come from the layout function alone; this part checks that a real panel
    // puts its widgets in those places.
    ControlsFixture f;
    auto* panel = f.editor->getSlotPanel (0);
    EXPECT_EQ (panel->getSyncButton()->getBounds(), juce::Rectangle<int> (96, 638, 30, 15));
    EXPECT_EQ (panel->getSyncLabel()->getBounds(), juce::Rectangle<int> (96, 627, 30, 11));
    EXPECT_EQ (panel->getSyncLabel()->getText(), "sync");
}

namespace
{
// What one slot section shows: the bound index of the visible knob at each grid place (-1: none),
// the visible captions' texts by place, and the two centre switches.
struct SlotView
{
    std::array<int, 4> knobs { -1, -1, -1, -1 };
    std::array<juce::String, 4> captions;
    bool syncSwitch = false, modeSwitch = false;
    int visibleKnobCount = 0;
};

// Recognises widgets by position: it computes the slot's layout and matches the editor's visible
// children whose bounds are exactly equal. The 22 and 52 therefore have to agree with what the
// editor uses, or nothing matches and the view stays empty.
SlotView viewOf (AudioPluginAudioProcessorEditor& editor, int slot)
{
    auto* panel = editor.getSlotPanel (slot);
    const auto l = FxSlotLayout::compute (panel->getLayoutBounds(), 22, 52);
    SlotView v;
    for (auto* child : editor.getChildren())
    {
        if (! child->isVisible())
            continue;
        for (size_t p = 0; p < 4; ++p)
        {
            if (auto* knob = dynamic_cast<ParameterSlider*> (child); knob != nullptr && knob->getBounds() == l.knobs[p])
            {
                // Knob sets share the same four places, so a set that was not hidden shows up as a
                // second knob here.
                EXPECT_EQ (v.knobs[p], -1) << "two visible knobs in one place";
                v.knobs[p] = (int) knob->getParameterIndex();
                ++v.visibleKnobCount;
            }
            if (auto* caption = dynamic_cast<FXKnobLabel*> (child); caption != nullptr && caption->getBounds() == l.captions[p])
                v.captions[p] = caption->getText();
        }
        if (auto* button = dynamic_cast<ParameterButton*> (child); button != nullptr && button->getBounds() == l.centreSwitch)
        {
            // The sync and mode switches share the centre place, so position cannot tell them
            // apart. Taking off the slot's base index leaves the offset within the slot, and
            // anything other than SYNC counts as the mode switch.
            const auto offset = button->getParameterIndex() - (size_t) ParamIndex::slot (slot, 0);
            (offset == (size_t) ParamIndex::Slot::SYNC ? v.syncSwitch : v.modeSwitch) = true;
        }
    }
    return v;
}

// One expected picture of a slot. Knobs are given as offsets within the slot, so the same row
// serves slots A, B and C.
struct SlotCase
{
    int effect;
    bool sync;
    std::array<int, 4> knobOffsets; // slot-relative offsets at TL, TR, BL, BR
    std::array<const char*, 4> captions;
    bool syncSwitch, modeSwitch;
};

namespace S = ParamIndex::Slot;
// Effects with a sync switch have two rows: the synced one swaps the time or rate knob for its
// SYNC twin under the same caption. Rows 4 and 5 turn sync on where no sync switch is shown.
// Effect 7 has its volume decay in the last place, where the others have the mix.
const SlotCase slotCases[] = {
    { 0, false, { S::BITCRUSH_RATE, S::BITCRUSH_BITS, S::BITCRUSH_WANDER, S::DRYWET }, { "rate", "bits", "wander", "mix" }, false, false },
    { 1, false, { S::DELAY_FEEDBACK, S::DELAY_TIME, S::DELAY_WIDTH, S::DRYWET }, { "fdbk", "time", "width", "mix" }, true, false },
    { 1, true, { S::DELAY_FEEDBACK, S::DELAY_TIME_SYNC, S::DELAY_WIDTH, S::DRYWET }, { "fdbk", "time", "width", "mix" }, true, false },
    { 2, false, { S::FLANGER_RATE, S::FLANGER_FEEDBACK, S::FLANGER_AMOUNT, S::DRYWET }, { "rate", "fdbk", "depth", "mix" }, true, false },
    { 2, true, { S::FLANGER_RATE_SYNC, S::FLANGER_FEEDBACK, S::FLANGER_AMOUNT, S::DRYWET }, { "rate", "fdbk", "depth", "mix" }, true, false },
    { 3, false, { S::GRAIN_SPRAY, S::GRAIN_RATE, S::GRAIN_PITCH, S::DRYWET }, { "spray", "rate", "pitch", "mix" }, true, false },
    { 3, true, { S::GRAIN_SPRAY, S::GRAIN_RATE_SYNC, S::GRAIN_PITCH, S::DRYWET }, { "spray", "rate", "pitch", "mix" }, true, false },
    { 4, true, { S::OVERDRIVE_DRIVE, S::OVERDRIVE_FREQ, S::OVERDRIVE_TONE, S::DRYWET }, { "drive", "freq", "tone", "mix" }, false, false },
    { 5, true, { S::PITCH_FREQ_SHIFT, S::PITCH_STEREO_DETUNE, S::PITCH_RANDOM_PITCH, S::DRYWET }, { "pitch", "detune", "rand", "mix" }, false, true },
    { 6, false, { S::REVERB_PREDELAY, S::REVERB_SIZE, S::REVERB_DECAY, S::DRYWET }, { "pre", "size", "decay", "mix" }, true, false },
    { 6, true, { S::REVERB_PREDELAY_SYNC, S::REVERB_SIZE, S::REVERB_DECAY, S::DRYWET }, { "pre", "size", "decay", "mix" }, true, false },
    { 7, false, { S::CHOP_RATE, S::CHOP_NUMBER_OF_REPEATS, S::CHOP_JITTER, S::CHOP_VOLUME_DECAY }, { "rate", "reps", "jitter", "decay" }, true, false },
    { 7, true, { S::CHOP_RATE_SYNC, S::CHOP_NUMBER_OF_REPEATS, S::CHOP_JITTER, S::CHOP_VOLUME_DECAY }, { "rate", "reps", "jitter", "decay" }, true, false },
    { 8, false, { S::WAVESHAPER_GAIN, S::WAVESHAPER_FOLD, S::WAVESHAPER_ASYM, S::DRYWET }, { "drive", "fold", "asym", "mix" }, false, false },
};
} // namespace

// Runs the 14 rows on three slots in one editor, so each row also has to clear away the knob set
// left by the row before it.
TEST (EditorFxSlotPanel, EachEffectAndSyncStateShowsItsKnobSet)
{
    ControlsFixture f;
    for (int slot = 0; slot < 3; ++slot)
    {
        for (const auto& c : slotCases)
        {
            f.set (ParamIndex::slot (slot, S::EFFECT), (float) c.effect);
            f.set (ParamIndex::slot (slot, S::SYNC), c.sync ? 1.0f : 0.0f);
            f.editor->getSlotPanel (slot)->refresh();
            const auto v = viewOf (*f.editor, slot);
            const auto label = "slot " + std::to_string (slot) + " effect " + std::to_string (c.effect) + " sync "
                               + std::to_string (c.sync);
            for (size_t p = 0; p < 4; ++p)
            {
                // The slot number turns the offset into an absolute index: the delay time is 221
                // in slot A, 273 in B and 325 in C.
                EXPECT_EQ (v.knobs[p], ParamIndex::slot (slot, c.knobOffsets[p])) << label << " place " << p;
                EXPECT_EQ (v.captions[p], juce::String (c.captions[p])) << label << " place " << p;
            }
            EXPECT_EQ (v.visibleKnobCount, 4) << label;
            EXPECT_EQ (v.syncSwitch, c.syncSwitch) << label;
            EXPECT_EQ (v.modeSwitch, c.modeSwitch) << label;
        }
    }
}

TEST (EditorFxSlotPanel, SyncSwapsWithinOneTickOnlyWhileTheSetIsShown)
{
    ControlsFixture f;
    f.set (250, 0.0f);
    f.set (249, 1.0f); // slot B delay
    // Delivers the queued parameter changes as one editor tick would, so the test does not depend
    // on a running timer.
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (viewOf (*f.editor, 1).knobs[FxSlotLayout::topRight], 273) << "slot B delay time";

    f.set (250, 1.0f);
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (viewOf (*f.editor, 1).knobs[FxSlotLayout::topRight], 274) << "slot B delay time, synced";

    // Sync toggled while reverb is shown: the hidden delay set stays hidden; switching back shows the
    // knob that matches the sync value then.
    f.set (249, 6.0f);
    f.editor->dispatchPendingChanges();
    f.set (250, 0.0f);
    f.editor->dispatchPendingChanges();
    auto v = viewOf (*f.editor, 1);
    EXPECT_EQ (v.knobs[FxSlotLayout::topLeft], 283) << "reverb pre-delay, free";
    // If the sync change had brought the hidden delay knobs back, they would sit in the same
    // places and push the count past 4.
    EXPECT_EQ (v.visibleKnobCount, 4);
    f.set (249, 1.0f);
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (viewOf (*f.editor, 1).knobs[FxSlotLayout::topRight], 273);

    // Sync is set before the effect here, so the reverb set has to pick the right knob when it
    // appears and not only when sync changes.
    f.set (302, 1.0f);
    f.set (301, 6.0f);
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (viewOf (*f.editor, 2).knobs[FxSlotLayout::topLeft], 336) << "slot C pre-delay, synced";
    f.set (302, 0.0f);
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (viewOf (*f.editor, 2).knobs[FxSlotLayout::topLeft], 335) << "slot C pre-delay";
}

TEST (EditorFxSlotPanel, EffectCodeOutsideTheNineHidesEverything)
{
    ControlsFixture f;
    auto* panel = f.editor->getSlotPanel (0);
    // Stored directly into the raw value, which notifies nobody, so refresh() has to be called by
    // hand. Valid effects are 0 to 8, which makes 9 the first code past the end.
    f.state().raw_parameter_values[197]->store (9.0f); // beyond the choices, as a corrupt value would be
    panel->refresh();
    auto v = viewOf (*f.editor, 0);
    EXPECT_EQ (v.visibleKnobCount, 0);
    EXPECT_FALSE (v.syncSwitch);
    EXPECT_FALSE (v.modeSwitch);
    // NaN compares false with everything, so a check that only asks for "below 0 or above 8" would
    // let it through, and converting it to an integer is undefined.
    f.state().raw_parameter_values[197]->store (std::numeric_limits<float>::quiet_NaN());
    panel->refresh();
    EXPECT_EQ (viewOf (*f.editor, 0).visibleKnobCount, 0);
    // A valid effect has to bring the knobs back: the hidden state must not stick.
    f.set (197, 5.0f);
    panel->refresh();
    EXPECT_EQ (viewOf (*f.editor, 0).visibleKnobCount, 4);
}

// Parameter 201 chooses what the top two knobs control: 200 and 203 when it is 0, 202 and 204 when
// it is 1. The captions stay the same in both modes.
TEST (EditorFxSlotPanel, PitchHzModeRebindsPitchAndDetuneKnobs)
{
    ControlsFixture f;
    f.set (197, 5.0f);
    f.set (201, 0.0f);
    f.editor->dispatchPendingChanges();
    auto v = viewOf (*f.editor, 0);
    EXPECT_EQ (v.knobs[FxSlotLayout::topLeft], 200);
    EXPECT_EQ (v.knobs[FxSlotLayout::topRight], 203);

    f.set (201, 1.0f);
    f.editor->dispatchPendingChanges();
    v = viewOf (*f.editor, 0);
    EXPECT_EQ (v.knobs[FxSlotLayout::topLeft], 202);
    EXPECT_EQ (v.knobs[FxSlotLayout::topRight], 204);
    EXPECT_EQ (v.captions[FxSlotLayout::topLeft], "pitch");
    EXPECT_EQ (v.captions[FxSlotLayout::topRight], "detune");

    // The re-bound knob carries the new parameter's help text and is what repaints on its changes.
    const auto l = FxSlotLayout::compute (f.editor->getSlotPanel (0)->getLayoutBounds(), 22, 52);
    // The pointer is kept across the mode change below, so the later tooltip check proves that the
    // same knob was bound again and not replaced by another.
    ParameterSlider* pitch = nullptr;
    ParameterButton* modeSwitch = nullptr;
    for (auto* child : f.editor->getChildren())
    {
        if (child->isVisible() && child->getBounds() == l.knobs[FxSlotLayout::topLeft])
            pitch = dynamic_cast<ParameterSlider*> (child);
        if (child->isVisible() && child->getBounds() == l.centreSwitch)
            modeSwitch = dynamic_cast<ParameterButton*> (child);
    }
    // Both are dereferenced below, so a failed search has to end the test here.
    ASSERT_NE (pitch, nullptr);
    ASSERT_NE (modeSwitch, nullptr);
    EXPECT_EQ (pitch->getTooltip(), PARAM_DESCRIPTIONS[202]);
    EXPECT_EQ (pitch->getName(), PARAM_SHORT_NAMES[202]);

    // Clicking "st/hz" switches the mode back; one tick later the knobs follow.
    click (*modeSwitch, { 10, 5 });
    EXPECT_EQ (f.value (201), 0.0f);
    // The click has changed the value, but the knobs are bound again only when the change is
    // delivered.
    f.editor->dispatchPendingChanges();
    EXPECT_EQ (viewOf (*f.editor, 0).knobs[FxSlotLayout::topLeft], 200);
    EXPECT_EQ (pitch->getTooltip(), PARAM_DESCRIPTIONS[200]);

    // A panel built while Hz mode is on starts bound to the Hz parameters.
    f.set (201, 1.0f);
    // This panel lives on a plain parent instead of the editor. It sees no change of 201 after it
    // is built, so it has to read the current mode itself.
    auto panel = makeFXSlotPanel (&f.state(), "A", 197, 198);
    juce::Component parent;
    parent.setSize (1000, 750);
    panel->addToParent (parent);
    panel->layout ({ 35, 512, 142, 130 }, 22, 52);
    panel->refresh();
    int hzPitch = 0;
    for (auto* child : parent.getChildren())
        if (auto* knob = dynamic_cast<ParameterSlider*> (child); knob != nullptr && knob->isVisible())
            hzPitch += knob->getParameterIndex() == 202u ? 1 : 0;
    // Exactly one visible knob on 202: zero would mean the panel started in the other mode.
    EXPECT_EQ (hzPitch, 1);
}

TEST (EditorFxSlotPanel, CaptionsLetClicksThroughAndDrawInBlack)
{
    ControlsFixture f;
    f.set (197, 0.0f);
    f.editor->getSlotPanel (0)->refresh();
    const auto l = FxSlotLayout::compute ({ 35, 512, 142, 130 }, 22, 52);
    const auto captionCentre = l.captions[FxSlotLayout::topLeft].getCentre();
    // Asks JUCE which component would receive a click at the caption's centre; the caption must
    // not be the answer.
    auto* hit = f.editor->getComponentAt (captionCentre);
    EXPECT_EQ (dynamic_cast<FXKnobLabel*> (hit), nullptr) << "the caption takes no clicks";

    FXKnobLabel caption ("wander");
    caption.setSize (52, 11);
    const auto image = paintAlone (caption);
    int inked = 0, coloured = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 52; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getAlpha() == 0)
                continue;
            ++inked;
            // Smoothed text edges vary in alpha but stay black, so a non-zero red, green or blue
            // value means a different ink colour.
            coloured += (pixel.getRed() | pixel.getGreen() | pixel.getBlue()) != 0 ? 1 : 0;
        }
    EXPECT_GT (inked, 30);
    EXPECT_EQ (coloured, 0) << "black ink only";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "text centred, the corner stays clear";
}

// ---- binding: texts and hover help ----------------------------------------------------------------

TEST (EditorControlsBinding, EveryFamilyCarriesItsTextsAndFollowsTheHoverRules)
{
    ControlsFixture f;
    auto& e = *f.editor;
    // The widget classes differ, and Component and SettableTooltipClient are unrelated bases, so
    // the same object is stored once through each.
    struct Widget
    {
        juce::Component* component;
        juce::SettableTooltipClient* texts;
        size_t index;
    };
    const Widget widgets[] = {
        { e.getLane (2).mute.get(), e.getLane (2).mute.get(), 142 },
        { e.getLane (0).solo.get(), e.getLane (0).solo.get(), 33 },
        { e.getLane (1).sends[0].get(), e.getLane (1).sends[0].get(), 90 },
        { e.getSlotPanel (2)->getSelector(), e.getSlotPanel (2)->getSelector(), 301 },
        { e.getSlotPanel (1)->getSyncButton(), e.getSlotPanel (1)->getSyncButton(), 250 },
        { e.getFlowToggle (3), e.getFlowToggle (3), 354 },
    };
    EXPECT_EQ (PARAM_DESCRIPTIONS[301], "FX: the effect this slot runs; click a name beside the lights, or drag over the selector to scroll the nine effects");

    auto& tooltip = *e.popUpTooltip;
    for (const auto& w : widgets)
    {
        auto& c = *w.component;
        EXPECT_EQ (w.texts->getTooltip(), PARAM_DESCRIPTIONS[w.index]) << w.index;
        EXPECT_EQ (c.getName(), PARAM_SHORT_NAMES[w.index]) << w.index;
        EXPECT_EQ (c.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << w.index;
        EXPECT_FALSE (c.isOpaque()) << w.index;

        // The popup is shared by all the widgets, so it is hidden first; help still pending from
        // the widget before would otherwise pass the next check.
        tooltip.hide();
        // Entering only schedules the help, which is why the check asks for pending and not for
        // visible.
        c.mouseEnter (mouseAt (c, { 2, 2 }));
        EXPECT_TRUE (tooltip.isPending()) << w.index;
        // A lane's mute also names the state it is in, stored as 1 while the lane plays.
        const auto help = w.index == 142 ? PARAM_DESCRIPTIONS[w.index] + " (now Playing)" : PARAM_DESCRIPTIONS[w.index];
        EXPECT_EQ (tooltip.getText(), help) << w.index;
        c.mouseDown (mouseAt (c, { 2, 2 }));
        EXPECT_FALSE (tooltip.isPending() || tooltip.isVisible()) << "a press hides the help " << w.index;
        // (A release inside brings the help back only on screen: Component::contains asks the
        // window, which an editor off the desktop does not have.)
        c.mouseUp (mouseAt (c, { 400, 400 }));
        EXPECT_FALSE (tooltip.isPending() || tooltip.isVisible()) << "released outside " << w.index;
        // Ends the hover, so the next widget starts without one.
        c.mouseExit (mouseAt (c, { 400, 400 }));
    }
}

TEST (EditorControlsBinding, WidgetsUnregisterWhenTheEditorCloses)
{
    // The processor is created here without the fixture, because it has to stay alive after the
    // editor is gone for the registry to be checked.
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    auto& state = *processor->stateManager;
    auto registered = [&state] (int index)
    {
        // The registry is read under its shared lock, and the size is returned by value, so
        // nothing refers to the list once the lock is released.
        std::shared_lock<std::shared_mutex> lock (state.registry_lock);
        return state.component_callbacks[(size_t) index].size();
    };
    {
        // The inner scope destroys the editor at its end while the state lives on; the checks
        // after it see what the widgets left behind.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        EXPECT_EQ (registered (32), 1u) << "mute";
        EXPECT_EQ (registered (91), 1u) << "send";
        EXPECT_EQ (registered (353), 2u) << "both A>B hot spots";
        EXPECT_EQ (registered (250), 2u) << "slot B sync switch and the editor";
        // Nine effects, but the chop set shows volume decay instead of the mix, which leaves
        // eight.
        EXPECT_EQ (registered (199), 8u) << "the mix knob of each of the eight sets that have one";
        EXPECT_EQ (registered (201), 2u) << "the st/hz switch and the editor";
    }
    // 200 and 202 are the two parameters the pitch knob moves between, so both have to be free,
    // whichever one it was bound to last.
    for (int index : { 32, 91, 353, 250, 199, 201, 221, 200, 202 })
        EXPECT_EQ (registered (index), 0u) << index;
}
