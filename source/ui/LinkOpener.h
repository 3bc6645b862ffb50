#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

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

// What the build knows about the editor's links: the three web addresses it was configured with
// (empty unless set) and the plug-in module the editor runs in, beside which the installed manual lies.
struct BuildLinks
{
    juce::String makerUrl, productUrl, manualUrl;
    juce::File moduleFile;

    // This build's addresses and the module (shared library) this code is part of.
    static BuildLinks ofThisModule();
};

// Where the manual installed with a module lies: inside its bundle, in Contents/Resources/Manual of a
// VST3 bundle (the module sits in Contents/<architecture>/) or in Manual beside the module of a
// bundle that keeps it at its top (LV2). A file that does not exist there is no manual.
juce::File findInstalledManual (const juce::File& moduleFile);

// The address that opens a local manual file. `$` is escaped too: the default opener hands the
// address to a shell in double quotes, where a folder named like a variable would be expanded.
juce::String fileAddress (const juce::File& file);

// The editor's three addresses. The editor takes them from the build and hands them to the
// controls that open them, so a test can give one editor others.
struct Addresses
{
    juce::String makerSite;   // the logo
    juce::String productPage; // the help card's update button
    juce::String manualPage;  // the help card's manual button

    // A web address for the manual set at build time wins; without one, the manual installed in
    // the module's bundle opens as a local file; without either, the manual has no address.
    static Addresses from (const BuildLinks& links);

    // What every editor of this process takes when it opens: the build's addresses, unless a test
    // set others (below).
    static Addresses forEditors();
};

// Tests: the build's links that forEditors() resolves from now on, as if the plug-in had been
// configured with these addresses and installed as this module; std::nullopt restores the build's own.
void setBuildLinksForTesting (std::optional<BuildLinks> links);
} // namespace LinkOpener
