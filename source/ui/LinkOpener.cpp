#include "LinkOpener.h"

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

bool open (const juce::String& address)
{
    if (address.trim().isEmpty())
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
} // namespace LinkOpener
