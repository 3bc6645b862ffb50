#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every web link of the editor (logo, product page, manual) opens through here, so that tests can
// replace the browser launch. The addresses are build settings and empty by default.
namespace LinkOpener
{
using Opener = std::function<void (const juce::URL&)>;

// True when the address leads somewhere: not empty and not only blanks. A control whose address
// does not is left out, or shows no link look.
bool isLink (const juce::String& address);

// Message thread. Does nothing and returns false for an address that is no link; otherwise hands
// the address to the current opener and returns true.
bool open (const juce::String& address);

// Message thread. Replaces the opener (tests); an empty function restores the default browser launch.
void setOpener (Opener opener);

// The editor's three addresses. The editor takes them from the build and hands them to the
// controls that open them, so a test can give one editor others.
struct Addresses
{
    juce::String makerSite;   // the logo
    juce::String productPage; // the help card's update button
    juce::String manualPage;  // the help card's manual button

    // The addresses this build was configured with (empty unless set).
    static Addresses fromBuild();
};
} // namespace LinkOpener
