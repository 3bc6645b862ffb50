/*
 * Works out the addresses behind the editor's links and hands an opened one to a replaceable
 * launcher. Addresses::forEditors takes the test links if set, else the build's own, and passes
 * them to from, which searches the disk for a manual only when no web address is given. The opener
 * and the test links live in function-local statics. Only the test links have a mutex; the opener
 * has none, so it stays on the message thread.
 */
#include "LinkOpener.h"

#include <BuildSettings.h>

#include <mutex>

namespace LinkOpener
{
namespace
{
    Opener& currentOpener()
    {
        static Opener opener;
        return opener;
    }

    // Editors open on the message thread, but a test may set the links from its own thread first.
    std::mutex& buildLinksMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    // Read or write this only while holding buildLinksMutex().
    std::optional<BuildLinks>& testBuildLinks()
    {
        static std::optional<BuildLinks> links;
        return links;
    }
} // namespace

bool isLink (const juce::String& address)
{
    return address.trim().isNotEmpty();
}

bool open (const juce::String& address)
{
    if (! isLink (address))
        return false;

    const juce::URL url (address.trim());
    // An empty std::function tests false, which selects the browser launch.
    if (auto& opener = currentOpener())
        opener (url);
    else
        url.launchInDefaultBrowser();
    return true;
}

void setOpener (Opener opener)
{
    currentOpener() = std::move (opener);
}

BuildLinks BuildLinks::ofThisModule()
{
    // In a plug-in this is the module's own shared library: JUCE finds it from the address of its
    // own code, which is linked into the module.
    return { vortane::build::makerUrl, vortane::build::productUrl, vortane::build::manualUrl,
             juce::File::getSpecialLocation (juce::File::currentExecutableFile) };
}

juce::File findInstalledManual (const juce::File& moduleFile)
{
    if (moduleFile == juce::File())
        return {};

    const auto moduleFolder = moduleFile.getParentDirectory();
    // For Contents/x86_64-linux/a.so this tries Contents/Resources/Manual/index.html, then
    // Contents/x86_64-linux/Manual/index.html; the first that exists wins.
    for (const auto& candidate : { moduleFolder.getSiblingFile ("Resources").getChildFile ("Manual/index.html"),
                                   moduleFolder.getChildFile ("Manual/index.html") })
        if (candidate.existsAsFile())
            return candidate;
    return {};
}

juce::String fileAddress (const juce::File& file)
{
    // Replacing after the URL is built keeps the added percent sign from being escaped again.
    return juce::URL (file).toString (false).replace ("$", "%24");
}

Addresses Addresses::from (const BuildLinks& links)
{
    auto manual = links.manualUrl.trim();
    if (! isLink (manual))
    {
        const auto installed = findInstalledManual (links.moduleFile);
        manual = installed == juce::File() ? juce::String() : fileAddress (installed);
    }
    return { links.makerUrl, links.productUrl, manual };
}

Addresses Addresses::forEditors()
{
    std::optional<BuildLinks> links;
    {
        // The lock covers just the copy, so the disk search in from runs without it.
        const std::lock_guard<std::mutex> lock (buildLinksMutex());
        links = testBuildLinks();
    }
    return from (links.has_value() ? *links : BuildLinks::ofThisModule());
}

void setBuildLinksForTesting (std::optional<BuildLinks> links)
{
    const std::lock_guard<std::mutex> lock (buildLinksMutex());
    testBuildLinks() = std::move (links);
}
} // namespace LinkOpener
