#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StateManager;

// Two small square chips next to the help button that step the StateManager's undo history back
// and forward. Their icons are cut at run time from the embedded "undoredo.png" (undo in the left
// half, redo in the right, dark strokes on white) and turned into white masks. The buttons do not
// follow the history: they look the same whether or not a step exists. Message thread only.
class UndoRedoButtons : public juce::Component
{
public:
    // One button of the pair; the two differ only in the step they take on a press.
    class StepButton : public juce::Component
    {
    public:
        explicit StepButton (StateManager* state) : stateManager (state) {}
        ~StepButton() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        bool isPressed() const noexcept { return pressed; }
        bool isHovered() const noexcept { return hovered; }
        const juce::Image& getNormalIcon() const noexcept { return normalIcon; }
        const juce::Image& getHoverIcon() const noexcept { return hoverIcon; }

    protected:
        virtual void takeStep() = 0;

        StateManager* stateManager = nullptr;

    private:
        friend class UndoRedoButtons;
        juce::Image normalIcon, hoverIcon;
        bool pressed = false;
        bool hovered = false;
    };

    class UndoButton : public StepButton
    {
    public:
        using StepButton::StepButton;

    protected:
        void takeStep() override { undoStep (stateManager); }
    };

    class RedoButton : public StepButton
    {
    public:
        using StepButton::StepButton;

    protected:
        void takeStep() override { redoStep (stateManager); }
    };

    explicit UndoRedoButtons (StateManager* state);
    ~UndoRedoButtons() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Cuts both icons from the embedded sheet once; a sheet that does not decode leaves them null
    // and the next paint tries again.
    void buildIcons();
    // The same from a given sheet (tests).
    void buildIconsFrom (const juce::Image& sheet);

    UndoButton& getUndoButton() noexcept { return undoButton; }
    RedoButton& getRedoButton() noexcept { return redoButton; }

    // ---- decisions, callable without a component ------------------------------------------------
    // Message thread. Reverts / re-applies one transaction when there is one; returns whether it did.
    // Host edits still waiting to be copied into the history are copied first, so a click right
    // after a knob drag undoes that drag.
    static bool undoStep (StateManager* state);
    static bool redoStep (StateManager* state);

    // Size of one icon for a sheet of sheetW x sheetH: a twentieth of a half in each direction,
    // (sheetW / 40, sheetH / 20); a value below 2 becomes 1.
    static juce::Point<int> iconSizeFor (int sheetW, int sheetH) noexcept;
    // The half scaled into a cleared ARGB image of w x h with high resampling quality.
    static juce::Image scaleIcon (const juce::Image& half, int w, int h);
    // Pixel by pixel: largest channel m above 0.9 of full scale (230 and up) becomes transparent,
    // any other pixel white with alpha 255 - m. Dark strokes turn into an opaque white mask.
    static juce::Image makeIconMask (const juce::Image& scaled);

private:
    UndoButton undoButton;
    RedoButton redoButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoRedoButtons)
};
