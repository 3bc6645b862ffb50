#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The browser's "Open Folder" shows the presets folder in the system's file browser through here,
// so that tests can replace the launch.
namespace FolderOpener
{
using Opener = std::function<void (const juce::File&)>;

// Message thread. Hands the folder to the current opener (by default File::revealToUser).
void reveal (const juce::File& folder);

// Message thread. Replaces the opener (tests); an empty function restores the default.
void setOpener (Opener opener);
} // namespace FolderOpener
