/*
 * Builds the plugin window, lays it out and keeps its widgets in step with the parameter state.
 * The constructor creates the children and registers callbacks for some parameters; the frame tick
 * then calls dispatchPendingChanges, which passes on what has changed. A hidden window holds that
 * work back, and viewabilityChanged catches up when it shows again. The expanded parameter panel
 * and the help panel cover the display rectangle that resized computes. The state manager is
 * borrowed from the processor, so teardown stops the tick first and touches the state only while
 * the processor is alive.
 */
#include "PluginEditor.h"
#include "KnobFrames.h"
#include "LinkOpener.h"
#include "SharedWidgetImages.h"


#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "state/ChangeDispatch.h"
#include "state/UpdateChecker.h"

#include <BinaryData.h>

namespace
{
// Layout products: single precision, halves to even, as the artwork was measured.
int R (float value) noexcept { return juce::roundToInt (value); }

// Entry i belongs to lane i, and the lanes lie 55 apart: solo is 33, 88, 143. The tables must
// follow the parameter numbering, because a wrong entry binds a control to some other parameter.
constexpr int laneGainIndex[3] = { 34, 89, 144 };
constexpr int laneMuteIndex[3] = { 32, 87, 142 };
constexpr int laneSoloIndex[3] = { 33, 88, 143 };
constexpr int laneSendIndex[3][3] = { { 35, 36, 37 }, { 90, 91, 92 }, { 145, 146, 147 } };

// The effect slots lie 52 apart in the same way: the second slot has its effect at 197 + 52 = 249
// and its sync at 198 + 52 = 250.
constexpr int slotEffectIndex[3] = { 197, 249, 301 };
constexpr int slotSyncIndex[3] = { 198, 250, 302 };
constexpr int slotPitchModeIndex[3] = { 201, 253, 305 };
// Toggles 0 and 2 share parameter 353 and toggles 1 and 3 share 354. Each setting thus appears
// twice: between the effect slots, and as a small toggle above the global knobs.
constexpr int flowToggleIndex[4] = { 353, 354, 353, 354 };

constexpr int visualizerThresholdIndices[2] = { ParamIndex::TD_THRESHOLD_A, ParamIndex::TD_THRESHOLD_B };
} // namespace

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (PluginProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    // A borrowed pointer that may be null. The editor then still builds all its widgets but
    // registers no callbacks, which is why uses of it are guarded.
    stateManager = processor.stateManager.get();
    if (stateManager != nullptr)
        stateManager->start_watching_user_presets();

    EditorSharedResources::installReleaseHook();

    presetHeader = std::make_unique<PresetHeader> (stateManager);
    addAndMakeVisible (*presetHeader);

    inputGainKnob = std::make_unique<ParameterSlider> (stateManager, (size_t) ParamIndex::GLOBAL_INPUT_GAIN, true, 0);
    addAndMakeVisible (*inputGainKnob);
    outputGainKnob = std::make_unique<ParameterSlider> (stateManager, (size_t) ParamIndex::GLOBAL_OUTPUT_GAIN, true, 0);
    addAndMakeVisible (*outputGainKnob);
    mixKnob = std::make_unique<ParameterSlider> (stateManager, (size_t) ParamIndex::GLOBAL_MIX, true, 0);
    addAndMakeVisible (*mixKnob);
    // Large knobs ask the cache for the large frames, which the prerenderer does not fill ahead of
    // time.
    inputGainKnob->setLarge();
    outputGainKnob->setLarge();
    mixKnob->setLarge();

    for (size_t lane = 0; lane < 3; ++lane)
    {
        auto& controls = lanes[lane];
        controls.gain = std::make_unique<ParameterSlider> (stateManager, (size_t) laneGainIndex[lane], true, 0);
        addAndMakeVisible (*controls.gain);
        controls.mute = makeMuteButton (stateManager, (size_t) laneMuteIndex[lane]);
        addAndMakeVisible (*controls.mute);
        controls.solo = makeSoloButton (stateManager, (size_t) laneSoloIndex[lane]);
        addAndMakeVisible (*controls.solo);
        for (size_t slot = 0; slot < 3; ++slot)
        {
            controls.sends[slot] = std::make_unique<ParameterButton> (stateManager, (size_t) laneSendIndex[lane][slot]);
            addAndMakeVisible (*controls.sends[slot]);
        }
    }

    tapModeButton = std::make_unique<TapModeButton> (stateManager);
    tapModeButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (*tapModeButton);
    // Registered under the button rather than the editor. The destructor has to unregister with
    // the same index and component pair, as the callback captures this.
    if (stateManager != nullptr)
        stateManager->register_component (ParamIndex::GLOBAL_PERFORMANCE_MODE, tapModeButton.get(),
                                           [this]
                                           {
                                               if (tapModeButton != nullptr)
                                                   tapModeButton->refresh();
                                               // A send held open by a MIDI note is lit only in performance
                                               // mode, and the timer's latch step looks at the latches only
                                               // while the mode is on: leaving it must clear their look here.
                                               for (auto& lane : lanes)
                                                   for (auto& send : lane.sends)
                                                       if (send != nullptr)
                                                           send->repaint();
                                           });

    for (auto& lane : lanes)
        for (auto& send : lane.sends)
            send->tapCapable = true;

    const char* slotNames[3] = { "A", "B", "C" };
    for (size_t slot = 0; slot < 3; ++slot)
    {
        // A panel is not added as a single child: addToParent puts it into the editor, and resized
        // places it through layout instead of setBounds.
        fxSlotPanels[slot] = makeFXSlotPanel (stateManager, slotNames[slot], (size_t) slotEffectIndex[slot],
                                              (size_t) slotSyncIndex[slot]);
        fxSlotPanels[slot]->addToParent (*this);
    }

    for (size_t i = 0; i < flowToggles.size(); ++i)
    {
        flowToggles[i] = makeFlowToggle (stateManager, (size_t) flowToggleIndex[i]);
        addAndMakeVisible (*flowToggles[i]);
    }

    visualizer = std::make_unique<TransientVisualizer> (stateManager, &processor);
    addAndMakeVisible (*visualizer);
    // The visualizer is registered with an empty callback, so there is no editor code to run when
    // a threshold changes.
    if (stateManager != nullptr)
        for (auto index : visualizerThresholdIndices)
            stateManager->register_component (index, visualizer.get(), {});

    paramsPanel = std::make_unique<VisualizerParamsPanel> (stateManager, &processor);
    addAndMakeVisible (*paramsPanel);

    // Grabbing a threshold also selects its lane in the parameter panel: the first threshold picks
    // lane 1, the second lane 2. Lane numbers start at 1 here, while the lanes array starts at 0.
    visualizer->onThresholdGrabbed = [this] (bool thresholdOneGrabbed)
    {
        if (paramsPanel != nullptr)
            paramsPanel->setActiveLane (thresholdOneGrabbed ? 1 : 2);
    };
    // These three callbacks keep one popup open at a time. Each collapses the parameter panel and
    // hides the other two popups, passing false for the one that has just opened.
    visualizer->onSettingsPopupOpened = [this]
    {
        if (paramsPanel != nullptr)
            paramsPanel->setExpanded (false);
        hideVisualizerPopups (false, true, true);
    };
    visualizer->onSidechainPopupOpened = [this]
    {
        if (paramsPanel != nullptr)
            paramsPanel->setExpanded (false);
        hideVisualizerPopups (true, false, true);
    };
    visualizer->onAmpRangePopupOpened = [this]
    {
        if (paramsPanel != nullptr)
            paramsPanel->setExpanded (false);
        hideVisualizerPopups (true, true, false);
    };
    paramsPanel->onExpandedChanged = [this] (bool expanded)
    {
        // Collapsing reuses resized, which puts the panel back as the 20 px strip at the bottom of
        // the display.
        if (! expanded)
        {
            resized();
            return;
        }
        hideVisualizerPopups (true, true, true);
        if (paramsPanel != nullptr)
        {
            // The expanded panel covers the whole display area, so it uses the rectangle that
            // resized saved last and must come in front of the visualizer. Passing false to
            // toFront leaves the keyboard focus where it is.
            paramsPanel->setBounds (visualizerBounds);
            paramsPanel->toFront (false);
        }
    };

    popupDismissListener.editor = this;
    // The true asks for events from nested children as well; without it, clicks on the widgets
    // would not reach the listener and the popups would stay open.
    addMouseListener (&popupDismissListener, true);

    // Must run after the lane loop above, because installLaneSelectCallback uses the controls
    // without null checks.
    for (size_t lane = 0; lane < 3; ++lane)
        installLaneSelectCallback (lanes[lane], (int) lane + 1);

    helpButton = std::make_unique<HelpButtonComponent>();
    addAndMakeVisible (*helpButton);
    // The help panel becomes a child of the editor, not of the small button, so it can cover the
    // display area. It starts hidden, as addChildComponent does not show what it adds.
    addChildComponent (helpButton->getHelpPanel());

    undoRedoButtons = std::make_unique<UndoRedoButtons> (stateManager);
    addAndMakeVisible (*undoRedoButtons);

    popUpTooltip = std::make_unique<PopUpTooltip>();
    addChildComponent (*popUpTooltip);

    stereoMeter = std::make_unique<StereoMeter> (&processor);
    addAndMakeVisible (*stereoMeter);
    globalControlPanel = std::make_unique<GlobalControlPanel> (stateManager);
    addAndMakeVisible (*globalControlPanel);

    if (stateManager != nullptr)
    {
        // A new effect needs a full refresh of its panel. A change of sync or pitch mode takes the
        // lighter updateSyncMode path below, which both tables share.
        for (size_t slot = 0; slot < 3; ++slot)
            stateManager->register_component (slotEffectIndex[slot], this,
                                               [this, slot]
                                               {
                                                   if (fxSlotPanels[slot] != nullptr)
                                                       fxSlotPanels[slot]->refresh();
                                               });
        for (const auto* indices : { slotSyncIndex, slotPitchModeIndex })
            for (size_t slot = 0; slot < 3; ++slot)
                stateManager->register_component (indices[slot], this,
                                                   [this, slot]
                                                   {
                                                       if (fxSlotPanels[slot] != nullptr)
                                                           fxSlotPanels[slot]->updateSyncMode();
                                                   });
    }

    // Runs in the background. Until the cache is ready, knobs paint from the filmstrip, so the
    // window need not wait for it.
    KnobFrames::startKnobFramePrerenderer();

    setOpaque (true);
    // setSize calls resized at once, so the children that it places have to exist by now.
    setSize (editorWidth, editorHeight);
    setColour (0, juce::Colour (0xffc6c6c6));
    setResizable (false, false);

    // Created after the widgets, because its callback reaches into them. The destructor drops it
    // before anything else is taken down.
    frameTick = std::make_unique<FrameTick> (*this, [this] { dispatchPendingChanges(); });
    viewabilityWatch = std::make_unique<ViewabilityWatch> ([this] { return ViewVisibility::isWindowViewable (*this); },
                                                           [this] (bool viewable) { viewabilityChanged (viewable); });

    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::bg_png, BinaryData::bg_pngSize);

    addAndMakeVisible (logoComponent);
    // The false limits the listener to clicks on the logo itself.
    logoComponent.addMouseListener (&logoMouseListener, false);
    // Also hands addresses to the help button, so it has to follow the creation of that button.
    setLinkAddresses (LinkOpener::Addresses::forEditors());

    refreshUpdateNotice();
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Set first, so that a tick or viewability callback arriving during teardown returns without
    // touching widgets.
    isClosing = true;
    removeMouseListener (&popupDismissListener);
    frameTick.reset();
    viewabilityWatch.reset();

    // Read once and used for both blocks below. When the processor is already being destroyed, the
    // state manager is left alone, since it belongs to the processor.
    const bool processorAlive = ! processorIsGone();

    if (stateManager != nullptr && processorAlive)
        stateManager->stop_watching_user_presets();

    // Rendering and metering stop even when the processor is going away, and before the visualizer
    // is unregistered and destroyed.
    if (visualizer != nullptr)
        visualizer->stopRendering();

    if (stereoMeter != nullptr)
        stereoMeter->stop();

    if (processorAlive && stateManager != nullptr)
    {
        // Mirrors the registrations in the constructor, pair by pair. A new register_component
        // call there needs its counterpart here, or the state manager keeps a callback into a
        // deleted editor.
        if (visualizer != nullptr)
            for (auto index : visualizerThresholdIndices)
                stateManager->unregister_component (index, visualizer.get());
        if (tapModeButton != nullptr)
            stateManager->unregister_component (ParamIndex::GLOBAL_PERFORMANCE_MODE, tapModeButton.get());
        for (const auto* indices : { slotEffectIndex, slotSyncIndex, slotPitchModeIndex })
            for (size_t slot = 0; slot < 3; ++slot)
                stateManager->unregister_component (indices[slot], this);
    }

    // The listener is a member too, so it is detached while both it and the logo still exist.
    logoComponent.removeMouseListener (&logoMouseListener);

    juce::ImageCache::releaseUnusedImages();
}

bool AudioPluginAudioProcessorEditor::processorIsGone() const
{
    return processor.isBeingDestroyed.load();
}

void AudioPluginAudioProcessorEditor::installLaneSelectCallback (LaneControls& lane, int laneNumber)
{
    // Each control gets its own copy of the callback, with the lane number captured by value.
    // ParameterSlider passes it to beginPress, so touching a knob also brings its lane up in the
    // parameter panel.
    auto select = [this, laneNumber] { setActiveLaneFromEditor (laneNumber); };
    lane.gain->onInteraction = select;
    lane.mute->onInteraction = select;
    lane.solo->onInteraction = select;
    for (auto& send : lane.sends)
        send->onInteraction = select;
}

void AudioPluginAudioProcessorEditor::setActiveLaneFromEditor (int lane)
{
    if (paramsPanel != nullptr)
        paramsPanel->setActiveLane (lane);
}

// Each flag means hide this popup; a false leaves that popup as it is and does not open it.
void AudioPluginAudioProcessorEditor::hideVisualizerPopups (bool settings, bool sidechain, bool ampRange)
{
    if (visualizer == nullptr)
        return;
    if (settings)
        visualizer->hideSettingsPopup();
    if (sidechain)
        visualizer->hideSidechainPopup();
    if (ampRange)
        visualizer->hideAmpRangePopup();
}

void AudioPluginAudioProcessorEditor::refreshUpdateNotice()
{
    // Called once at construction and again whenever the state raises refresh_requested, so the
    // answer of a check that finishes later still reaches the button.
    if (stateManager != nullptr && stateManager->update_checker != nullptr && helpButton != nullptr)
        helpButton->setUpdateAvailable (stateManager->update_checker->getLatestVersion());
}

void AudioPluginAudioProcessorEditor::setViewabilitySourceForTesting (ViewabilityWatch::Source source)
{
    if (viewabilityWatch != nullptr)
        viewabilityWatch->setSource (std::move (source));
}

void AudioPluginAudioProcessorEditor::viewabilityChanged (bool viewable)
{
    if (isClosing)
        return;
    // The visualizer and the meter are told on both changes, so they can pause when hidden. They
    // are told before the catch-up below runs.
    if (visualizer != nullptr)
        visualizer->setViewable (viewable);
    if (stereoMeter != nullptr)
        stereoMeter->setViewable (viewable);
    if (viewable)
    {
        // What changed while hidden shows at once, not on the next tick.
        dispatchPendingChanges();
        repaint();
    }
}

// ---- layout and painting --------------------------------------------------------------------------

juce::Rectangle<int> AudioPluginAudioProcessorEditor::getMeterBoxBounds() const
{
    // The frame that paint draws around the meter and the strip under it, slightly larger than the
    // meter itself: at a width of 1000 it spans 615 to 980, while the meter spans 621 to 973.
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    return { R (0.615f * W), R (0.856f * H), R (0.365f * W), R (0.105f * H) };
}

void AudioPluginAudioProcessorEditor::resized()
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    // The header sits just above the display. At 1000 x 700, hb is max(21, 24) = 24 and headerY is
    // 97 - 24 - 1 = 72, so the header ends at 96, one pixel above the display top at 97.
    const auto hb = juce::jmax (R (0.03f * H), 24);
    const auto headerY = R (0.138f * H) - hb - R (0.001f * H);

    // Centred over the display: at a width of 1000 this is (541 - 400) / 2 + 41 = 111, with the
    // half pixel dropped.
    if (presetHeader != nullptr)
        presetHeader->setBounds ((R (0.541f * W) - R (0.4f * W)) / 2 + R (0.041f * W), headerY, R (0.4f * W), hb);

    logoComponent.setBounds (R (0.06f * W), R (0.042f * H), R (0.12f * W), R (0.05f * H));

    const auto s = (int) (0.7f * (float) hb);
    const auto helpX = R (0.041f * W);
    const auto helpY = headerY + (hb - s) / 2;
    if (helpButton != nullptr)
        helpButton->setBounds (helpX, helpY, s, s);
    if (undoRedoButtons != nullptr)
        undoRedoButtons->setBounds (helpX + s + R (0.005f * W), helpY, 2 * s, s);

    const auto t = R (0.065f * W);
    // Aligned to the right edge of the display: 41 + 541 - 65 = 517 at a width of 1000, which
    // makes it end at 582.
    if (tapModeButton != nullptr)
        tapModeButton->setBounds (R (0.041f * W) + R (0.541f * W) - t, helpY, t, hb - R (0.0085f * H));

    // Lane strips.
    const auto A = R (0.17f * H);
    const auto B = R (0.055f * W);
    const auto C = R (0.052f * W);
    const auto D = (int) (0.5f * (float) C);
    const auto u = R (0.001f * H);
    // Centres the stacked solo and mute buttons in a row of height B. At 1000 x 700, B is 55 and D
    // is 26, so 3 px are left over and E is 1.
    const auto E = (B - 2 * D - R (0.0005f * H)) / 2;
    // The two gaps between rows differ, so the row tops are summed instead of multiplied. At 1000
    // x 700 they are 119, 119 + 55 + 22 = 196 and 119 + 110 + 22 + 24 = 275.
    const int rows[3] = { A, A + B + R (0.032f * H), A + 2 * B + R (0.032f * H) + R (0.034f * H) };
    for (size_t lane = 0; lane < 3; ++lane)
    {
        auto& controls = lanes[lane];
        const auto row = rows[lane];
        const auto soloX = R (0.612f * W);
        // The first lane is nudged up by u and the others down by u. At 1000 x 700 that gives 119
        // + 1 - 1 = 119 and 196 + 1 + 1 = 198.
        const auto soloY = lane == 0 ? row + E - u : row + E + u;
        if (controls.solo != nullptr)
            controls.solo->setBounds (soloX, soloY, D, D);
        if (controls.mute != nullptr)
            controls.mute->setBounds (soloX, soloY + D + R (0.0005f * H), D, D);
        const auto gainX = soloX + D + R (0.0134f * W);
        if (controls.gain != nullptr)
            controls.gain->setBounds (gainX, row + (B - C) / 2, C, C);
        const auto xA = gainX + C + R (0.015f * W);
        // Sends are one button width plus a fixed gap apart: 31 + 55 = 86 at a width of 1000.
        const int sendX[3] = { xA, xA + R (0.031f * W) + B, xA + 2 * (R (0.031f * W) + B) };
        for (size_t slot = 0; slot < 3; ++slot)
            if (controls.sends[slot] != nullptr)
                controls.sends[slot]->setBounds (sendX[slot], row, B, B);
    }

    const juce::Rectangle<int> displayArea (R (0.041f * W), R (0.138f * H), R (0.541f * W),
                                            3 * R (0.022f * H) + R (0.01f * H) + R (0.311f * H) + 4);
    if (visualizer != nullptr)
        visualizer->setBounds (displayArea);
    if (paramsPanel != nullptr)
    {
        // The collapsed panel overlaps the bottom 20 px of the visualizer, so it has to be moved
        // in front to be seen and clicked.
        paramsPanel->setBounds (displayArea.getX(), displayArea.getBottom() - 20, displayArea.getWidth(), 20);
        paramsPanel->toFront (false);
    }
    // Kept for onExpandedChanged, which stretches the panel over this rectangle.
    visualizerBounds = displayArea;
    if (helpButton != nullptr)
        helpButton->getHelpPanel().setBounds (displayArea);
    if (presetHeader != nullptr)
        presetHeader->setOverlayBounds (displayArea);

    // Effect slots and the flows between them.
    const auto slotX = R (0.035f * W);
    const auto slotY = R (0.683f * H);
    const auto slotW = R (0.142f * W);
    // Taken from the width, not the height, so a slot keeps its proportions when only the window
    // height differs.
    const auto slotH = R (0.13f * W);
    const int slotXs[3] = { slotX, slotX + R (0.2034f * W), slotX + R (0.2034f * W) + R (0.2035f * W) };
    for (size_t slot = 0; slot < 3; ++slot)
        if (fxSlotPanels[slot] != nullptr)
            fxSlotPanels[slot]->layout ({ slotXs[slot], slotY, slotW, slotH }, R (0.03f * H), C);

    const auto z = R (0.0241f * W);
    const auto flowY = slotY + R (0.011f * H) + slotH / 2 - z / 2;
    // The middle of the gap between two neighbouring slots, found as the mean of the left slot's
    // left edge and the right slot's right edge, then a small nudge. At a width of 1000 the first
    // is (70 + 203 + 142) / 2 - 12 + 4 = 199.
    const int flowX[2] = { (2 * slotX + R (0.2034f * W) + slotW) / 2 - z / 2 + R (0.004f * W),
                           (2 * slotX + 2 * R (0.2034f * W) + R (0.2035f * W) + slotW) / 2 - z / 2 + R (0.005f * W) };
    if (flowToggles[0] != nullptr)
        flowToggles[0]->setBounds (flowX[0], flowY, z, z);
    if (flowToggles[1] != nullptr)
        flowToggles[1]->setBounds (flowX[1], flowY, z, z);
    const auto smallFlowX = R (0.7687f * W);
    const auto smallFlowSize = R (0.012f * W);
    if (flowToggles[2] != nullptr)
        flowToggles[2]->setBounds (smallFlowX, R (0.5562f * H), smallFlowSize, smallFlowSize);
    if (flowToggles[3] != nullptr)
        flowToggles[3]->setBounds (smallFlowX + R (0.0496f * W), R (0.5562f * H), smallFlowSize, smallFlowSize);

    for (auto& panel : fxSlotPanels)
        if (panel != nullptr)
            panel->refresh();

    // Global knobs, meter and the strip under it.
    const auto k = R (0.123f * W);
    const auto inputX = R (0.6385f * W);
    const auto inputY = R (0.6157f * H);
    if (inputGainKnob != nullptr)
        inputGainKnob->setBounds (inputX, inputY, k, k);
    if (outputGainKnob != nullptr)
        outputGainKnob->setBounds (inputX + k / 2 + R (0.13551f * W), inputY, k, k);
    const auto m = R (0.1f * H);
    // The horizontal centre is the mean of the centres of the input and output knobs, hence the
    // three half widths. Changing the spacing of those two means changing the same term here.
    if (mixKnob != nullptr)
        mixKnob->setBounds ((2 * inputX + 3 * (k / 2) + R (0.13551f * W)) / 2 - m / 2,
                            inputY + k / 2 + R (0.09f * H) - m / 2, m, m);

    const juce::Rectangle<int> meterArea (R (0.621f * W), R (0.866f * H), R (0.352f * W), R (0.058f * H));
    if (stereoMeter != nullptr)
        stereoMeter->setBounds (meterArea);
    if (globalControlPanel != nullptr)
        globalControlPanel->setBounds (meterArea.getX() - 4, meterArea.getBottom() + R (0.004f * H),
                                       meterArea.getWidth() + 4, R (0.028f * H));
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The window system paints a window that is mapped again (its exposure): the surest early sign
    // that a hidden editor is back, well before the next poll.
    if (viewabilityWatch != nullptr && ! viewabilityWatch->isViewable())
        viewabilityWatch->pollSoon();

    const auto W = getWidth();
    const auto H = getHeight();

    if (backgroundImage.isValid())
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto pw = R ((float) W * scale);
        const auto ph = R ((float) H * scale);
        // Scaling the artwork is costly, so the result is kept and rebuilt only when its size in
        // physical pixels changes, for instance when the window moves to a screen with another
        // scale.
        if (! scaledBackground.isValid() || scaledBackground.getWidth() != pw || scaledBackground.getHeight() != ph)
        {
            // Left uncleared because the draw below covers every pixel: fillDestination keeps the
            // proportions and crops what overflows.
            scaledBackground = juce::Image (juce::Image::RGB, juce::jmax (1, pw), juce::jmax (1, ph), false);
            juce::Graphics sg (scaledBackground);
            sg.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            sg.drawImage (backgroundImage, juce::Rectangle<float> (0.0f, 0.0f, (float) pw, (float) ph),
                          juce::RectanglePlacement::fillDestination);
        }
        juce::Graphics::ScopedSaveState saved (g);
        // The image is already in physical pixels, so the display scale is cancelled: at a scale
        // of 1.5, a 1500 px image covers a width of 1000. The saved state undoes this before the
        // meter box is drawn.
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        g.drawImageAt (scaledBackground, 0, 0);
    }
    else
    {
        g.fillAll (findColour (0));
    }

    const auto box = getMeterBoxBounds().toFloat();
    constexpr float cornerRadius = 6.0f;
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRoundedRectangle (box, cornerRadius);
    g.setColour (juce::Colour (0xff2a2a2a));
    // A 1 px line is centred on its path, so the half pixel inset keeps it on whole pixels and
    // inside the box.
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                            juce::jmax (0.0f, box.getHeight() - 1.0f), cornerRadius, 1.0f);
}

void AudioPluginAudioProcessorEditor::paintOverChildren (juce::Graphics&)
{
    // Every paint of the window passes here, whichever children it covers.
    EditorActivity::add (processor.editorActivity.windowPaints);
}

// ---- change dispatch ------------------------------------------------------------------------------

void AudioPluginAudioProcessorEditor::dispatchPendingChanges()
{
    if (isClosing || processorIsGone() || stateManager == nullptr)
        return;

    // While hidden, changes stay flagged and reach the widgets when the window shows again; only
    // the preset's modified mark (part of the saved state) is published regardless.
    if (! isViewable())
    {
        if (stateManager->preset_modified_pending.load())
            stateManager->publish_preset_modified();
        return;
    }

    vortane::dispatchChangedParameters (*stateManager, changeCursor);

    // exchange reads and clears the flag in one step, so a request that arrives during the refresh
    // stays set for the next tick.
    if (stateManager->preset_header_refresh.exchange (false) && presetHeader != nullptr)
        presetHeader->refreshPresetName();

    if (stateManager->get_raw_value (ParamIndex::GLOBAL_PERFORMANCE_MODE) > 0.5f)
    {
        // One bit per trigger: triggers 0 and 4 held give 1 + 16 = 17. The mask has room for 16
        // triggers. Relaxed loads are enough, because the values only decide when to repaint.
        std::uint16_t mask = 0;
        for (size_t k = 0; k < processor.midiLaneTriggers.size(); ++k)
            if (processor.midiLaneTriggers[k].load (std::memory_order_relaxed) != 0)
                mask = (std::uint16_t) (mask | (1u << k));
        // Compared with the last mask, so a held note does not repaint the sends on each tick. Any
        // difference repaints all of them, not just the one that changed.
        if (mask != sendLatchMask)
        {
            for (auto& lane : lanes)
                for (auto& send : lane.sends)
                    if (send != nullptr)
                        send->repaint();
            sendLatchMask = mask;
        }
    }

    if (stateManager->refresh_requested.exchange (false))
        refreshUpdateNotice();

    // Only a pending mark needs the exclusive tree lock; an idle tick takes no lock at all.
    if (stateManager->preset_modified_pending.load())
        stateManager->publish_preset_modified();
}

// ---- mouse listeners ------------------------------------------------------------------------------

void AudioPluginAudioProcessorEditor::setLinkAddresses (const LinkOpener::Addresses& addresses)
{
    // A logo that opens nothing keeps the plain cursor.
    logoMouseListener.address = addresses.makerSite;
    logoComponent.setMouseCursor (LinkOpener::isLink (addresses.makerSite) ? juce::MouseCursor::PointingHandCursor
                                                                           : juce::MouseCursor::NormalCursor);
    if (helpButton != nullptr)
        helpButton->setLinkAddresses (addresses.productPage, addresses.manualPage);
}

void AudioPluginAudioProcessorEditor::LogoMouseListener::mouseDown (const juce::MouseEvent&)
{
    LinkOpener::open (address);
}

void AudioPluginAudioProcessorEditor::PopupDismissListener::mouseDown (const juce::MouseEvent& event)
{
    if (editor == nullptr || editor->visualizer == nullptr || editor->paramsPanel == nullptr)
        return;

    // Walks up from the clicked component, so a click on anything nested in the visualizer or the
    // panel keeps the popups open. A click elsewhere in the editor closes them.
    for (auto* c = event.eventComponent; c != nullptr; c = c->getParentComponent())
        if (c == editor->visualizer.get() || c == editor->paramsPanel.get())
            return;

    editor->hideVisualizerPopups (true, true, true);
    editor->paramsPanel->setExpanded (false);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // Ownership passes to the caller, which deletes the editor when its window closes.
    return new AudioPluginAudioProcessorEditor (*this);
}
