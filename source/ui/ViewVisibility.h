#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Whether the editor's window can be seen at all. Hosts hide a plug-in window instead of deleting
// the editor, and JUCE 7 on X11 drops the unmap events, so nothing in JUCE stops painting: the
// editor asks the window system itself, at a low rate, and pauses its drawing while hidden.
namespace ViewVisibility
{
// The X map state of the window that shows the component: false while the window or any of its
// ancestors is unmapped (a host hiding its own window hides ours). True whenever that cannot be
// known (no window yet, no X display): a wrong "hidden" would freeze a visible editor.
// Message thread.
bool isWindowViewable (const juce::Component& component);

// What the component at the top of a view (the editor) tells the widgets inside it.
class Host
{
public:
    virtual ~Host() = default;
    // Whether the window showing the view can be seen. Message thread.
    virtual bool isViewable() const noexcept = 0;
};

// A widget's way to the Host it sits in, for widgets with timers of their own that ask on every
// tick whether to repaint. The Host is looked up when the widget moves in the component tree, not
// on each tick. Message thread only.
class HostLink : private juce::ComponentListener
{
public:
    explicit HostLink (juce::Component& widget);
    ~HostLink() override;

    // Whether the widget sits in a view whose window is hidden (false outside any view).
    bool isInHiddenView() const noexcept;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void find();

    juce::Component& widget;
    juce::Component::SafePointer<juce::Component> hostComponent;
    const Host* host = nullptr;
};
} // namespace ViewVisibility

// Moving pixels of a window on the window server, where painting them again would cost more.
namespace WindowPixels
{
// Copies the physical pixels in `source` of the window that shows the component to `destination`
// in the same window. Parts whose source is covered come back as repaints of the destination.
// False when nothing was copied (no window, no X display). Message thread.
bool copyWithin (const juce::Component& component, juce::Rectangle<int> source, juce::Point<int> destination);
} // namespace WindowPixels

// Polls a viewability source at a low rate (it costs a round trip to the X server) and reports each
// change. Message thread only.
class ViewabilityWatch : private juce::Timer
{
public:
    using Source = std::function<bool()>; // true while the view can be seen
    static constexpr int pollIntervalMs = 250;

    ViewabilityWatch (Source source, std::function<void (bool viewable)> onChange);
    ~ViewabilityWatch() override;

    bool isViewable() const noexcept { return viewable; }
    void setSource (Source newSource);
    // Asks the source now and reports a change at once.
    void poll();
    // Asks the source on the next turn of the message loop (safe from inside paint()).
    void pollSoon();

private:
    void timerCallback() override;

    Source source;
    std::function<void (bool)> onChange;
    bool viewable = true;
};
