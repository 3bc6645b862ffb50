// The X declarations are needed here only: this file alone asks the window system directly. JUCE
// loads libX11 at run time, so the call goes through JUCE's own table of loaded X functions.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ViewVisibility.h"

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// In our patched JUCE (patches/juce/gui-basics-x-errors-trapped.patch): asks for the window's map
// state under JUCE's X error trap. The host can destroy the window ours lives in at any moment, and a
// BadWindow raised outside a trap reaches the host's handler, which in a GTK host ends the process.
// -1 when the window is gone.
int juce_getWindowMapStateTrapped (::Window window);
// In our patched JUCE (patches/juce/gui-basics-x-window-area-copy.patch): XCopyArea within the window,
// under the error trap; covered sources are repainted on the GraphicsExpose that follows.
bool juce_copyWindowArea (::Window window, int sourceX, int sourceY, int width, int height, int destX, int destY);
} // namespace juce
#endif

bool ViewVisibility::isWindowViewable (const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return true;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || ! windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
        return true;
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (window == 0)
        return true;

    // A window that is gone (the host destroyed it, and ours with it) shows nothing.
    // IsUnmapped: our own window is unmapped; IsUnviewable: mapped, but an ancestor is not.
    return juce::juce_getWindowMapStateTrapped (window) == IsViewable;
#else
    juce::ignoreUnused (component);
    return true;
#endif
}

bool WindowPixels::copyWithin (const juce::Component& component, juce::Rectangle<int> source, juce::Point<int> destination)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    if (peer == nullptr || source.isEmpty())
        return false;
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    return window != 0
           && juce::juce_copyWindowArea (window, source.getX(), source.getY(), source.getWidth(), source.getHeight(),
                                         destination.x, destination.y);
#else
    juce::ignoreUnused (component, source, destination);
    return false;
#endif
}

ViewVisibility::HostLink::HostLink (juce::Component& widgetIn) : widget (widgetIn)
{
    widget.addComponentListener (this);
    find();
}

ViewVisibility::HostLink::~HostLink()
{
    widget.removeComponentListener (this);
}

bool ViewVisibility::HostLink::isInHiddenView() const noexcept
{
    // The safe pointer clears itself if the host goes first.
    return hostComponent != nullptr && host != nullptr && ! host->isViewable();
}

void ViewVisibility::HostLink::componentParentHierarchyChanged (juce::Component&)
{
    find();
}

void ViewVisibility::HostLink::find()
{
    host = dynamic_cast<const Host*> (&widget);
    hostComponent = &widget;
    for (auto* parent = widget.getParentComponent(); host == nullptr && parent != nullptr; parent = parent->getParentComponent())
    {
        host = dynamic_cast<const Host*> (parent);
        hostComponent = parent;
    }
    if (host == nullptr)
        hostComponent = nullptr;
}

ViewabilityWatch::ViewabilityWatch (Source sourceIn, std::function<void (bool)> onChangeIn)
    : source (std::move (sourceIn)), onChange (std::move (onChangeIn))
{
    startTimer (pollIntervalMs);
}

ViewabilityWatch::~ViewabilityWatch()
{
    stopTimer();
}

void ViewabilityWatch::setSource (Source newSource)
{
    source = std::move (newSource);
    poll();
}

void ViewabilityWatch::pollSoon()
{
    if (getTimerInterval() != 1)
        startTimer (1);
}

void ViewabilityWatch::timerCallback()
{
    if (getTimerInterval() != pollIntervalMs)
        startTimer (pollIntervalMs);
    poll();
}

void ViewabilityWatch::poll()
{
    const bool now = ! source || source();
    if (now == viewable)
        return;
    viewable = now;
    if (onChange)
        onChange (viewable);
}
