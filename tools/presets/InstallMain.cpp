// Installs the generated factory presets where the plug-in looks for them:
//   vortane_preset_installer <library root> [presets folder]
// The presets folder defaults to the plug-in's own, …/Brackenfold/VORTANE/Presets under the user's
// Music folder as the plug-in finds it (XDG_MUSIC_DIR of ~/.config/user-dirs.dirs, else ~/Music).
#include "PresetInstall.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: vortane_preset_installer <library root> [presets folder]\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto presets = argc == 3 ? cwd.getChildFile (argv[2])
                                   : juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                                         .getChildFile ("Brackenfold")
                                         .getChildFile ("VORTANE")
                                         .getChildFile ("Presets");
    juce::StringArray folders;
    const auto result = vortane::presets::installFactoryLibrary (cwd.getChildFile (argv[1]), presets, folders);
    if (result.failed())
    {
        std::cerr << "factory presets not installed: " << result.getErrorMessage() << "\n";
        return 1;
    }
    int count = 0;
    for (const auto& folder : folders)
        count += presets.getChildFile ("Factory").getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.vortane").size();
    std::cout << "Installed " << count << " factory presets in " << folders.size() << " folders into "
              << presets.getChildFile ("Factory").getFullPathName() << "\n";
    return 0;
}
