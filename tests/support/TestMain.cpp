#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

// Every test process gets a fresh HOME so nothing is ever written into a real user's Music folder.
static std::string makeTemporaryHome()
{
    char pattern[] = "/tmp/vortane-test-home-XXXXXX";
    const char* dir = ::mkdtemp (pattern);
    return dir != nullptr ? std::string (dir) : std::string ("/tmp");
}

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    ::setenv ("HOME", home.c_str(), 1);
    ::unsetenv ("XDG_MUSIC_DIR");

    // With an application factory set, JUCE installs its X error handlers instead of
    // exiting on the first harmless X error of a bare Xvfb server.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
