#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Installs the generated factory library into a user's preset folder. The preset files an install
// puts below Factory are listed in Factory/.installed-presets; the next install removes exactly
// those (and the folders they leave empty) before it copies the new ones, so a preset or folder
// dropped from the library disappears, while User, any other folder and anything the user put into
// Factory stay untouched.
namespace vortane::presets
{
inline constexpr const char* installManifestName = ".installed-presets";

// `libraryRoot` holds Factory/<folder>/...; `presetsFolder` is the Presets folder the plug-in reads.
// `installedFolders` receives the folder names now installed. `written`, when given, receives every
// folder the install created (each before what it holds) and every file it wrote, the manifest
// included: what an uninstall may take away again.
juce::Result installFactoryLibrary (const juce::File& libraryRoot, const juce::File& presetsFolder,
                                    juce::StringArray& installedFolders, juce::Array<juce::File>* written = nullptr);
} // namespace vortane::presets
