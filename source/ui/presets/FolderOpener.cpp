/*
 * Keeps one opener in a function-local static; reveal calls it when set and otherwise uses
 * File::revealToUser.
 */
#include "FolderOpener.h"

namespace
{
FolderOpener::Opener& currentOpener()
{
    static FolderOpener::Opener opener;
    return opener;
}
} // namespace

void FolderOpener::reveal (const juce::File& folder)
{
    if (auto& opener = currentOpener())
        opener (folder);
    else
        folder.revealToUser();
}

void FolderOpener::setOpener (Opener opener)
{
    currentOpener() = std::move (opener);
}
