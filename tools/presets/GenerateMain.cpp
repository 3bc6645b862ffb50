// Generates the factory preset library from the preset tables:
//   vortane_preset_generator <table folder> <library root>
// writes <library root>/Factory/<folder>/<name>.vortane, replacing what an earlier run wrote there.
#include "PresetGenerator.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vortane_preset_generator <table folder> <library root>\n";
        return 2;
    }

    // The plug-in's state code reads settings and creates preset folders under the user's Music
    // folder: a private HOME keeps the generator away from the real ones.
    char pattern[] = "/tmp/vortane-preset-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr)
    {
        std::cerr << "cannot create a temporary folder\n";
        return 1;
    }
    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_MUSIC_DIR");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto tables = vortane::presets::readTables (cwd.getChildFile (argv[1]));
        if (! tables.ok())
        {
            for (const auto& error : tables.errors)
                std::cerr << error << "\n";
            status = 1;
        }
        else if (const auto written = vortane::presets::writeFactoryLibrary (tables.presets, cwd.getChildFile (argv[2]));
                 written.failed())
        {
            std::cerr << written.getErrorMessage() << "\n";
            status = 1;
        }
        else
        {
            std::cout << "wrote " << tables.presets.size() << " factory presets into "
                      << cwd.getChildFile (argv[2]).getChildFile ("Factory").getFullPathName() << "\n";
        }
    }
    juce::File (home).deleteRecursively();
    return status;
}
