#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every web link of the editor (logo, product page, manual) opens through here, so that tests can
// replace the browser launch. The addresses are build settings and empty by default.
namespace LinkOpener
{
using Opener = std::function<void (const juce::URL&)>;

// Message thread. Does nothing and returns false for an empty address; otherwise hands the
// address to the current opener and returns true.
bool open (const juce::String& address);

// Message thread. Replaces the opener (tests); an empty function restores the default browser launch.
void setOpener (Opener opener);
} // namespace LinkOpener
