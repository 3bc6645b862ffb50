/*
 * Builds every control of the panel once, then shows, hides and places them according to three
 * pieces of state: the active lane, the input or output EQ mode, and whether the panel is
 * expanded. Clicks on the children arrive as callbacks, which change that state and write
 * parameters through the state manager. Changes to the EQ switches come back through registered
 * callbacks and refresh the button looks. updateChildVisibility turns the state into visible
 * children, while resized gives them their bounds. While expanded, the panel also listens to its
 * top-level component so that a press elsewhere closes it.
 */
#include "VisualizerParamsPanel.h"

#include "DetectionEQView.h"
#include "LaneEQEditor.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/controls/TextParamSlider.h"

using namespace VisualizerPanelRules;

namespace
{
constexpr float panelSliderTextScale = 0.45f;

// Takes the lane counted from 1, as activeLane holds it.
int laneEqSwitchIndex (int lane)
{
    return ParamIndex::lane (lane - 1, ParamIndex::Lane::OUT_EQ_ENABLE);
}
} // namespace

// Lane and mode are restored by setting the fields directly. setActiveLane and setInputEqMode
// would write parameters, and merely opening the editor must not count as an edit. All children
// except the handle start hidden.
VisualizerParamsPanel::VisualizerParamsPanel (StateManager* state, PluginProcessor* owner)
    : stateManager (state), processor (owner)
{
    for (int lane = 1; lane <= 3; ++lane)
    {
        auto& chip = laneButtons[(size_t) (lane - 1)];
        chip = std::make_unique<LaneSelectorButton> (lane);
        chip->onClick = [this] (int chosen) { setActiveLane (chosen); };
        addChildComponent (*chip);
    }

    // The stored float is validated, so activeLane is within 1 to 3 before anything derives an
    // index from it.
    if (stateManager != nullptr)
        activeLane = laneFromStoredValue (stateManager->get_raw_value (ParamIndex::TD_UI_ACTIVE_LANE));
    for (auto& chip : laneButtons)
        chip->setSelected (chip->getLane() == activeLane);

    // Adding a slider as a child does not hand over ownership; the returned pointer has to be kept
    // in a member.
    const auto makeSlider = [this] (int index, std::function<void()> onInteraction)
    {
        auto slider = std::make_unique<TextParamSlider> (stateManager, (size_t) index);
        slider->setTextScale (panelSliderTextScale);
        slider->onInteraction = std::move (onInteraction);
        addChildComponent (*slider);
        return slider;
    };
    // The threshold sliders get an empty callback, so using them does not select a lane. The
    // sensitivity and hold sliders below select their own.
    thresholdSliderA = makeSlider (ParamIndex::TD_THRESHOLD_A, {});
    thresholdSliderB = makeSlider (ParamIndex::TD_THRESHOLD_B, {});
    sensitivitySliderA = makeSlider (ParamIndex::TD_SENSITIVITY_A, [this] { setActiveLane (1); });
    sensitivitySliderB = makeSlider (ParamIndex::TD_SENSITIVITY_B, [this] { setActiveLane (2); });
    holdSliderA = makeSlider (ParamIndex::TD_HOLD_A, [this] { setActiveLane (1); });
    holdSliderB = makeSlider (ParamIndex::TD_HOLD_B, [this] { setActiveLane (2); });

    detectionEqA = std::make_unique<VisualEQ> (stateManager, VisualEQ::thresholdA);
    detectionEqB = std::make_unique<VisualEQ> (stateManager, VisualEQ::thresholdB);
    for (int lane = 0; lane < 3; ++lane)
        laneEqEditors[(size_t) lane] = std::make_unique<LaneEQEditor> (stateManager, lane);
    // A rate of zero means the processor has none yet, and the views then keep their initial
    // value.
    if (processor != nullptr && processor->getSampleRate() > 0.0)
    {
        const auto rate = processor->getSampleRate();
        detectionEqA->sampleRate = (float) rate;
        detectionEqB->sampleRate = (float) rate;
        for (auto& editor : laneEqEditors)
            editor->setSampleRate (rate);
    }
    // The views also follow the processor's live rate when they draw, so a rate change by the host
    // after the panel was built still gives curves that match what is heard.
    if (processor != nullptr)
    {
        // The views receive the address of the rate, not a copy, so the processor must outlive
        // them.
        detectionEqA->setSampleRateSource (&processor->currentSampleRate);
        detectionEqB->setSampleRateSource (&processor->currentSampleRate);
        for (auto& editor : laneEqEditors)
            editor->setSampleRateSource (&processor->currentSampleRate);
    }
    detectionEqA->onInteraction = [this] { setActiveLane (1); };
    detectionEqB->onInteraction = [this] { setActiveLane (2); };
    addChildComponent (*detectionEqA);
    addChildComponent (*detectionEqB);
    for (int lane = 0; lane < 3; ++lane)
    {
        // The loop variable is captured by value, otherwise all three callbacks would refer to a
        // variable that is gone. It counts from 0, hence the + 1.
        laneEqEditors[(size_t) lane]->onInteraction = [this, lane] { setActiveLane (lane + 1); };
        addChildComponent (*laneEqEditors[(size_t) lane]);
    }

    soloButtonA = std::make_unique<HeadphoneButton> (stateManager, (size_t) ParamIndex::tdFilter (0, ParamIndex::TdFilter::MONITOR));
    soloButtonB = std::make_unique<HeadphoneButton> (stateManager, (size_t) ParamIndex::tdFilter (1, ParamIndex::TdFilter::MONITOR));
    addChildComponent (*soloButtonA);
    addChildComponent (*soloButtonB);

    inputEqButton = std::make_unique<EqModeButton> ("InputEQ", true);
    outputEqButton = std::make_unique<EqModeButton> ("OutputEQ", false);
    addChildComponent (*inputEqButton);
    addChildComponent (*outputEqButton);
    if (stateManager != nullptr)
        inputEqMode = stateManager->get_raw_value (ParamIndex::TD_UI_EQ_MODE) > 0.5f;
    // Lane 3 has no detection EQ. The stored mode stays as it is until the mode is next changed.
    if (activeLane == 3)
        inputEqMode = false;
    inputEqButton->setSelected (inputEqMode);
    outputEqButton->setSelected (! inputEqMode);
    // Both buttons share the same handlers; the mode they pass, true for input, tells them apart.
    for (auto* button : { inputEqButton.get(), outputEqButton.get() })
    {
        button->onSelect = [this] (bool mode)
        {
            // The undo transaction is opened before the change, so the writes that follow are
            // grouped under this name.
            beginClickTransaction ("EQ Mode");
            setInputEqMode (mode);
        };
        button->onToggle = [this] (bool mode)
        {
            beginClickTransaction ("EQ On/Off");
            toggleEqEnabled (mode);
        };
    }

    resetEqButton = std::make_unique<ResetEqButton>();
    resetEqButton->onClick = [this]
    {
        beginClickTransaction ("Init EQ");
        // The mode is read at the moment of the click, so the button resets the EQ currently on
        // show.
        resetEqToDefaults (inputEqMode);
    };
    addChildComponent (*resetEqButton);

    arrowButton = std::make_unique<ArrowButton> (this);
    addAndMakeVisible (*arrowButton);

    // Registered last, when the buttons and views used by the callback exist.
    if (stateManager != nullptr)
        for (auto index : indicatorIndices())
            stateManager->register_component (index, this, [this] { refreshEqIndicators(); });
}

// Everything that holds a pointer to this panel has to let go first: the mouse listener, then the
// same list of indices the constructor registered. The state manager is left alone if it is being
// destroyed itself.
VisualizerParamsPanel::~VisualizerParamsPanel()
{
    detachOutsideClickListener();
    if (stateManager != nullptr && ! stateManager->destroying)
        for (auto index : indicatorIndices())
            stateManager->unregister_component (index, this);

    // The children go after this, in reverse order of declaration, with the members that own them.
}

// Without a state manager every value reads as 0, so switches appear off.
float VisualizerParamsPanel::readValue (int index) const
{
    return stateManager != nullptr ? stateManager->get_raw_value (index) : 0.0f;
}

void VisualizerParamsPanel::beginClickTransaction (const juce::String& name)
{
    if (stateManager != nullptr)
        stateManager->begin_undo_transaction (name);
}

// ---- state changes -------------------------------------------------------------------------------------

void VisualizerParamsPanel::setActiveLane (int lane)
{
    // Other methods use lane - 1 as an index without checking, so the range is enforced here.
    lane = juce::jlimit (1, 3, lane);
    activeLane = lane;
    // Written on every selection, also of the lane already active: the stored lane is what the next
    // editor opens on, and the write marks the preset modified like any other edit.
    if (stateManager != nullptr)
        stateManager->set_parameter_value (ParamIndex::TD_UI_ACTIVE_LANE, (float) lane);

    for (auto& chip : laneButtons)
        chip->setSelected (chip->getLane() == lane);

    // Lane 3 has no input EQ, so the mode moves to output and is stored. Going back to lane 1 or 2
    // afterwards stays in output mode.
    if (lane == 3 && inputEqMode)
        setInputEqMode (false);

    // While collapsed both views remain collapsed; setExpanded opens the one for the active lane
    // later.
    if (expanded)
    {
        detectionEqA->setExpanded (lane == 1);
        detectionEqB->setExpanded (lane == 2);
    }
    // Needed even after a mode change above, since in the usual case only the lane has changed.
    updateChildVisibility();
}

void VisualizerParamsPanel::setExpanded (bool value)
{
    if (value == expanded)
        return;
    // Set before the calls below, as the listener, visibility and layout code all read it.
    expanded = value;
    detectionEqA->setExpanded (value && activeLane == 1);
    detectionEqB->setExpanded (value && activeLane == 2);
    // Despite its name this also removes the listener when the panel has just collapsed.
    attachOutsideClickListener();
    updateChildVisibility();
    // Called directly because the panel's own size may be unchanged, and the collapsed layout
    // never placed the other children.
    resized();
    repaint();
    // Comes last, so the receiver sees a panel that is already in its new state.
    if (onExpandedChanged)
        onExpandedChanged (value);
}

void VisualizerParamsPanel::setInputEqMode (bool input)
{
    // Ends here when nothing changes, so the parameter is not written again. setActiveLane, by
    // contrast, writes every time.
    if (input == inputEqMode)
        return;
    inputEqMode = input;
    if (stateManager != nullptr)
        stateManager->set_parameter_value (ParamIndex::TD_UI_EQ_MODE, input ? 1.0f : 0.0f);
    inputEqButton->setSelected (input);
    outputEqButton->setSelected (! input);
    updateChildVisibility();
}

// Input mode switches the two detection cuts as a pair, output mode the lane's single EQ switch.
void VisualizerParamsPanel::toggleEqEnabled (bool input)
{
    if (stateManager == nullptr)
        return;

    if (input)
    {
        if (activeLane != 1 && activeLane != 2)
            return;
        const int set = activeLane - 1;
        const auto lowIndex = ParamIndex::tdFilter (set, ParamIndex::TdFilter::LOW_CUT_ON);
        const auto highIndex = ParamIndex::tdFilter (set, ParamIndex::TdFilter::HIGH_CUT_ON);
        // Both cuts are read before either is written, so the first write cannot influence the
        // decision.
        const CutPair current { readValue (lowIndex) > 0.5f, readValue (highIndex) > 0.5f };
        const auto result = toggleCuts (current, rememberedCuts[(size_t) set]);
        // Each detection set has its own memory, so switching lane 1 off and on does not disturb
        // what lane 2 had. With just the high cut on, one click writes 0 and 0, the next 0 and 1.
        rememberedCuts[(size_t) set] = result.remembered;
        stateManager->set_parameter_value (lowIndex, result.write.low ? 1.0f : 0.0f);
        stateManager->set_parameter_value (highIndex, result.write.high ? 1.0f : 0.0f);
        refreshDetectionEqCutsOff();
        return;
    }

    // The band switches are not touched, so nothing needs remembering: turning the lane's EQ on
    // again brings back the same bands.
    const auto index = laneEqSwitchIndex (activeLane);
    stateManager->set_parameter_value (index, readValue (index) > 0.5f ? 0.0f : 1.0f);
}

void VisualizerParamsPanel::resetEqToDefaults (bool input)
{
    if (stateManager == nullptr)
        return;
    // The list is empty for input mode on lane 3, and then nothing is written.
    for (const auto& [index, value] : initEqWrites (input, activeLane))
        stateManager->set_parameter_value (index, value);
}

// Sets every child on each call instead of tracking differences, so it can follow any change of
// lane, mode or expansion. Lane 3 shows no sliders, no solo button and no "InputEQ". Its lane
// editor, "OutputEQ" and "Init EQ" remain, along with the chips.
void VisualizerParamsPanel::updateChildVisibility()
{
    const bool lane1 = activeLane == 1, lane2 = activeLane == 2, lane3 = activeLane == 3;
    const bool e = expanded;

    for (auto& chip : laneButtons)
        chip->setVisible (e);
    detectionEqA->setVisible (e && inputEqMode && lane1);
    detectionEqB->setVisible (e && inputEqMode && lane2);
    for (int k = 0; k < 3; ++k)
        laneEqEditors[(size_t) k]->setVisible (e && ! inputEqMode && activeLane == k + 1);
    for (auto* slider : { thresholdSliderA.get(), sensitivitySliderA.get(), holdSliderA.get() })
        slider->setVisible (e && lane1);
    for (auto* slider : { thresholdSliderB.get(), sensitivitySliderB.get(), holdSliderB.get() })
        slider->setVisible (e && lane2);
    soloButtonA->setVisible (e && lane1);
    soloButtonB->setVisible (e && lane2);
    inputEqButton->setVisible (e && ! lane3);
    outputEqButton->setVisible (e);
    // Output is the only mode lane 3 has, so its button is drawn as selected.
    if (e && lane3)
        outputEqButton->setSelected (true);
    resetEqButton->setVisible (e);
    // The handle stays visible in both states because it is what opens the panel.
    arrowButton->setVisible (true);

    // refreshEqIndicators ignores changes while collapsed, so the looks are brought up to date on
    // opening, and also after a change of lane.
    if (e)
        refreshEqIndicators();
}

// Runs for each indicator parameter that changes. It recomputes both buttons from the current
// values, so the order of the notifications does not matter.
void VisualizerParamsPanel::refreshEqIndicators()
{
    if (stateManager == nullptr || ! expanded)
        return;
    const ValueReader read = [this] (int index) { return readValue (index); };
    inputEqButton->setEngaged (inputEqEngaged (activeLane, read));
    outputEqButton->setEngaged (outputEqEngaged (activeLane, read));
    refreshDetectionEqCutsOff();
}

void VisualizerParamsPanel::refreshDetectionEqCutsOff()
{
    if (stateManager == nullptr)
        return;
    const ValueReader read = [this] (int index) { return readValue (index); };
    // Both sets are updated whichever lane is active, so the hidden view is already right when its
    // lane is chosen.
    detectionEqA->setCutsOff (detectionCutsOff (0, read));
    detectionEqB->setCutsOff (detectionCutsOff (1, read));
}

// ---- outside clicks ------------------------------------------------------------------------------------

void VisualizerParamsPanel::attachOutsideClickListener()
{
    // Climbs to the outermost component, since presses outside the panel are delivered to others.
    // Without a parent this is the panel itself.
    juce::Component* top = this;
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();

    // If the panel now sits under another top-level component, the old one must drop its listener
    // first.
    if (top != outsideClickSource.getComponent())
    {
        detachOutsideClickListener();
        outsideClickSource = top;
    }
    if (auto* source = outsideClickSource.getComponent())
    {
        // Removing before adding lets this run any number of times: there is one registration
        // while expanded and none while collapsed. The true argument includes events of all nested
        // children.
        source->removeMouseListener (this);
        if (expanded)
            source->addMouseListener (this, true);
    }
}

void VisualizerParamsPanel::detachOutsideClickListener()
{
    if (auto* source = outsideClickSource.getComponent())
        source->removeMouseListener (this);
    outsideClickSource = nullptr;
}

// The top-level component may be different now, so the listener has to move with it.
void VisualizerParamsPanel::parentHierarchyChanged()
{
    attachOutsideClickListener();
}

// Receives presses on the panel itself and, through the listener, on everything else under the
// top-level component.
void VisualizerParamsPanel::mouseDown (const juce::MouseEvent& event)
{
    if (! expanded)
        return;
    // Presses on the panel's own children are left to them. Otherwise a press on the handle would
    // collapse the panel both here and through its own toggle.
    if (event.eventComponent == this || isParentOf (event.eventComponent))
        return;
    // The position is relative to the component that was hit, so it is converted first. A
    // component that lies over the panel without being its child does not close it; a local x of
    // -5 does.
    const auto local = getLocalPoint (event.eventComponent, event.getPosition());
    if (! getLocalBounds().contains (local))
        setExpanded (false);
}

// While collapsed, only the handle takes the mouse, and presses on the rest of the area go to what
// lies behind. The null test covers calls made before the handle exists.
bool VisualizerParamsPanel::hitTest (int x, int y)
{
    if (expanded)
        return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
    return arrowButton != nullptr && arrowButton->getBounds().contains (x, y);
}

// ---- drawing and layout ----------------------------------------------------------------------------------

void VisualizerParamsPanel::paint (juce::Graphics& g)
{
    // Nothing is drawn while collapsed, so the display behind remains visible.
    if (! expanded)
        return;
    constexpr float corner = 8.0f;
    g.setColour (juce::Colour (0xff1e1e1e).withAlpha (0.78f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
    g.setColour (white (0.2f));
    // The half-pixel inset keeps the one-pixel outline fully inside the bounds.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), corner, 1.0f);
}

void VisualizerParamsPanel::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight(), expanded);
    // The collapsed layout has empty rectangles for everything but the handle, so the hidden
    // children simply keep their old bounds.
    if (expanded)
    {
        for (size_t k = 0; k < 3; ++k)
            laneButtons[k]->setBounds (layout.laneChips[k]);
        inputEqButton->setBounds (layout.inputEq);
        outputEqButton->setBounds (layout.outputEq);
        // The A and B controls share one rectangle each, which works because only the active
        // lane's set is visible.
        soloButtonA->setBounds (layout.solo);
        soloButtonB->setBounds (layout.solo);
        resetEqButton->setBounds (layout.initEq);
        thresholdSliderA->setBounds (layout.threshold);
        thresholdSliderB->setBounds (layout.threshold);
        holdSliderA->setBounds (layout.hold);
        holdSliderB->setBounds (layout.hold);
        sensitivitySliderA->setBounds (layout.sensitivity);
        sensitivitySliderB->setBounds (layout.sensitivity);
        detectionEqA->setBounds (layout.eqView);
        detectionEqB->setBounds (layout.eqView);
        for (auto& editor : laneEqEditors)
            editor->setBounds (layout.eqView);
        arrowButton->setVisible (true);
    }
    arrowButton->setBounds (layout.handle);
    // The handle overlaps the bottom of the EQ view and would be covered by it. False means it
    // does not take the keyboard focus.
    arrowButton->toFront (false);
}
