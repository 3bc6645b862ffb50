#include "LinkOpener.h"

#include <BuildSettings.h>

namespace LinkOpener
{
namespace
{
    Opener& currentOpener()
    {
        static Opener opener;
        return opener;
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

Addresses Addresses::fromBuild()
{
    return { vortane::build::makerUrl, vortane::build::productUrl, vortane::build::manualUrl };
}
} // namespace LinkOpener
