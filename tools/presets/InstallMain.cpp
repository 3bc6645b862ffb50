// Installs the generated factory presets where the plug-in looks for them:
//   vortane_preset_installer <library root> [presets folder] [--record FILE]
// The presets folder defaults to the plug-in's own, …/Brackenfold/VORTANE/Presets under the user's
// Music folder as the plug-in finds it (XDG_MUSIC_DIR of ~/.config/user-dirs.dirs, else ~/Music).
// --record appends to FILE a line "d <path>" for each folder the install created and "f <path>" for
// each file it wrote (scripts/build.sh keeps them in the manifest that scripts/uninstall.sh reads).
#include "PresetInstall.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::StringArray positional;
    juce::String recordPath;
    bool usage = false;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String (juce::CharPointer_UTF8 (argv[i]));
        if (arg == "--record" && i + 1 < argc && recordPath.isEmpty())
            recordPath = juce::CharPointer_UTF8 (argv[++i]);
        else if (arg.startsWith ("--"))
            usage = true;
        else
            positional.add (arg);
    }
    if (usage || positional.size() < 1 || positional.size() > 2)
    {
        std::cerr << "usage: vortane_preset_installer <library root> [presets folder] [--record FILE]\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto presets = positional.size() == 2 ? cwd.getChildFile (positional[1])
                                                : juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                                                      .getChildFile ("Brackenfold")
                                                      .getChildFile ("VORTANE")
                                                      .getChildFile ("Presets");
    juce::StringArray folders;
    juce::Array<juce::File> written;
    const auto result = vortane::presets::installFactoryLibrary (cwd.getChildFile (positional[0]), presets, folders, &written);

    // What was written is recorded also when the install stopped half way: it is on disk.
    if (recordPath.isNotEmpty())
    {
        juce::String lines;
        for (const auto& item : written)
            lines << (item.isDirectory() ? "d " : "f ") << item.getFullPathName() << "\n";
        if (! cwd.getChildFile (recordPath).appendText (lines, false, false, "\n"))
        {
            std::cerr << "cannot record the installed files in " << recordPath << "\n";
            return 1;
        }
    }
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
