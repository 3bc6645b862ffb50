#include "fuzz/FuzzTargets.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

// Every input the fuzzers once found a fault with (tests/fixtures/fuzz/<target>/) and every seed
// they start from (tests/fuzz/seeds/<target>/) goes through the same entry point again, in the
// ordinary build: each must keep every promise the target checks.
namespace
{
juce::Array<juce::File> inputsOf (const std::string& target)
{
    juce::Array<juce::File> files;
    const juce::File testsFolder = juce::File (VORTANE_FIXTURES_DIR).getParentDirectory();
    for (const auto& folder : { testsFolder.getChildFile ("fixtures/fuzz").getChildFile (target),
                                testsFolder.getChildFile ("fuzz/seeds").getChildFile (target) })
        if (folder.isDirectory())
            files.addArray (folder.findChildFiles (juce::File::findFiles, false));
    files.sort();
    return files;
}

class FuzzRegression : public ::testing::TestWithParam<std::string>
{
};
} // namespace

TEST_P (FuzzRegression, EveryFindingAndSeedKeepsThePromises)
{
    const auto inputs = inputsOf (GetParam());
    ASSERT_GT (inputs.size(), 0) << "the target has no seeds";

    fuzz_targets::PreparedProcessor rig;
    for (const auto& file : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        EXPECT_TRUE (fuzz_targets::run (GetParam().c_str(), rig, static_cast<const std::uint8_t*> (bytes.getData()),
                                        bytes.getSize()))
            << file.getFullPathName();
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, FuzzRegression, ::testing::Values ("state_chunk", "preset_file", "settings_file", "parameter_text", "version_answer"),
                          [] (const auto& info) { return info.param; });
