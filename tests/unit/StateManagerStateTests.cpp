/*
 * Saves whole plug-in states through the processor, feeds states back intact, damaged or in an
 * older layout, and compares what the StateManager then holds. A chunk carries host parameters
 * under PARAMETERS, the others under PROPERTIES and the preset's name and folder under PRESET;
 * chunkFromXmlText wraps hand-written XML in the same binary frame. The tests on damaged chunks
 * seed known values first, because a refused chunk is recognized by those values staying put.
 * Toward the end, load_state and the migration are called directly, to tell the preset path from
 * the host path.
 */
#include "StateManagerTestSupport.h"

#include "support/TestHelpers.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace ParameterDefinitions;

namespace
{
// These two watch both halves of a state: the gain travels as a PARAM element under PARAMETERS,
// the frequency as an attribute of PROPERTIES.
constexpr int hostGain = ParamIndex::lane (0, ParamIndex::Lane::GAIN);                      // dB, default 0
constexpr int nonHostFreq = ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::FREQ); // Hz, default 30

// Builds the frame that a saved chunk has: four magic bytes, the length of the text as a
// little-endian int, the text and a zero byte, so 9 bytes more than the text.
juce::MemoryBlock chunkFromXmlText (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    // Converted first, because the length field counts UTF-8 bytes and not characters.
    const auto utf8 = xmlText.toStdString();
    out.writeInt ((int) utf8.size());
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    // The stream grows the block ahead of need. Flushing trims it to the bytes written, which has
    // to happen before the block is returned, or unused bytes could trail the chunk.
    out.flush();
    return block;
}

// Every file below a folder with its size, to prove that nothing was written.
std::map<juce::String, juce::int64> listFiles (const juce::File& folder)
{
    // Keyed by full path, so comparing two maps reveals entries that were added, removed or
    // resized. Folders are listed too, hidden files are not.
    std::map<juce::String, juce::int64> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        files[entry.getFile().getFullPathName()] = entry.getFile().getSize();
    return files;
}

juce::File homeFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
} // namespace

// ---- the chunk's bytes ----------------------------------------------------------------------------

TEST_F (StateManagerTest, ChunkIsBinaryXmlWithDeclarationOnOneLine)
{
    juce::MemoryBlock chunk;
    chunk.append ("stale", 5); // the block's old content is replaced
    processor->getStateInformation (chunk);

    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    const auto size = chunk.getSize();
    // Eight header bytes and the terminating zero make 9; with fewer, the reads and the size - 9
    // below would go wrong.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // Put together byte by byte, so the check does not depend on the byte order of the machine: 2C
    // 01 00 00 gives 0x2C + 0x100 = 300.
    const auto length = (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    EXPECT_EQ (length, size - 9) << "bytes 4-7: little-endian length of the XML text";
    EXPECT_EQ (bytes[size - 1], 0) << "terminating zero";

    const juce::String text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    // JUCE's single-line format separates the declaration from the root by one blank.
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <STATE stateVersion="1">)")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "single line";
    EXPECT_FALSE (text.containsChar (0));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 158);
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "PROPERTIES");
    const auto* properties = xml->getChildElement (1);
    // With the 158 entries of PARAMETERS these make up all 364 parameters.
    ASSERT_EQ (properties->getNumAttributes(), 206);
    // Two counters: i walks all parameters, while a moves on only at a non-host one, so attribute
    // a must be the a-th non-host parameter. EXPECT_EQ evaluates its arguments once, so a++ steps
    // by one.
    for (int a = 0, i = 0; i < NUM_PARAMS; ++i)
    {
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i])
        {
            EXPECT_EQ (properties->getAttributeName (a++), PARAM_IDS[(size_t) i]) << "index order";
        }
    }
    EXPECT_EQ (xml->getChildElement (2)->getTagName(), "PRESET");
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("PRESET_NAME"), "INIT");
}

// ---- round trip -------------------------------------------------------------------------------------

TEST_F (StateManagerTest, ChunkRoundTripRestoresAll364ValuesExactly)
{
    // Odd positions in each range so that no value is a default or a range end.
    for (int i = 0; i < NUM_PARAMS; ++i)
        sm->set_parameter_normalised (i, 0.37f + 0.001f * (float) (i % 50));
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_NAME, "Saved", nullptr);
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_FOLDER, "Factory/Bass", nullptr);
    // The edits above leave the modified mark merely pending. Publishing puts it into the preset's
    // name, which is why "Saved*" is expected after loading.
    sm->publish_preset_modified();

    // Read back from the manager and not computed, so that any rounding done by the setter does
    // not count as a difference.
    std::vector<float> saved;
    for (int i = 0; i < NUM_PARAMS; ++i)
        saved.push_back (sm->get_raw_value (i));

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);

    // 0.81 lies outside the saved positions of 0.37 to 0.419, so that a value skipped by the load
    // can show up.
    for (int i = 0; i < NUM_PARAMS; ++i)
        sm->set_parameter_normalised (i, 0.81f);
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_NAME, "Changed", nullptr);
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_FOLDER, "User", nullptr);
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_MODIFIED, false, nullptr);

    // Into this instance and into a fresh one.
    PluginProcessor other (BuildVariant::Effect);
    // The first target must overwrite changed values, the second one its defaults; both have to
    // end up with the same state.
    for (auto* target : { processor.get(), &other })
    {
        target->setStateInformation (chunk.getData(), (int) chunk.getSize());
        auto& m = *target->stateManager;
        int mismatches = 0;
        for (int i = 0; i < NUM_PARAMS; ++i)
        {
            if (m.get_raw_value (i) != saved[(size_t) i])
                ++mismatches;
            EXPECT_EQ (m.get_raw_value (i), saved[(size_t) i]) << PARAM_IDS[(size_t) i];
        }
        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (m.get_preset_name (true), "Saved*");
        EXPECT_EQ (m.get_preset_folder(), "Factory/Bass");
        EXPECT_FALSE (m.preset_modified_pending.load()) << "the load's own changes do not mark the preset";
    }
}

TEST_F (StateManagerTest, AnyStateVersionAndALowerCaseRootLoad)
{
    for (const char* root : { R"(STATE stateVersion="7")", R"(state)" })
    {
        // The closing tag is the root text up to its first blank: STATE stateVersion="7" closes as
        // STATE. Where there is no blank, as in state, the whole text is used.
        const auto text = juce::String ("<") + root + R"(><PARAMETERS><PARAM id="LANE_1_GAIN" value="-7.5"/></PARAMETERS>)"
                          + R"(<PROPERTIES/><PRESET PRESET_NAME="V"/></)" + juce::String (root).upToFirstOccurrenceOf (" ", false, false) + ">";
        // Put back to 0 each round, or the second root could pass on the -7.5 left by the first.
        sm->set_parameter_value (hostGain, 0.0f);
        const auto chunk = chunkFromXmlText (text);
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), -7.5f) << root;
        EXPECT_EQ (sm->get_preset_name(), "V") << root;
    }
}

// ---- broken and hostile chunks ----------------------------------------------------------------------

namespace
{
struct BrokenChunkCase
{
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Called inside the test, so each run builds its own chunk and nothing is built while the
    // table is initialized.
    std::function<juce::MemoryBlock()> make;
    float gainDb;                // LANE_1_GAIN afterwards (before: 4 dB)
    float freqHz;                // LANE_1_OUT_EQ_1_FREQ afterwards (before: 500 Hz)
    const char* presetName;      // before: "Before"
    const char* presetFolder;    // before: "User"
};

// Its -2 dB and 250 Hz differ from the defaults (0 and 30) and from the seeded values (4 and 500),
// so a result tells whether the chunk was loaded, refused or replaced by defaults.
const juce::String validBody = R"(<PARAMETERS><PARAM id="LANE_1_GAIN" value="-2"/></PARAMETERS>)"
                               R"(<PROPERTIES LANE_1_OUT_EQ_1_FREQ="250"/>)";

juce::MemoryBlock validChunk()
{
    return chunkFromXmlText (R"(<?xml version="1.0" encoding="UTF-8"?><STATE stateVersion="1">)" + validBody
                             + R"(<PRESET PRESET_NAME="Loaded" PRESET_FOLDER="Factory/Keys"/></STATE>)");
}

// The parameters stay valid, so a refused folder can be seen to cost only the folder and not the
// rest of the chunk.
juce::MemoryBlock withPresetFolder (const juce::String& folder)
{
    return chunkFromXmlText (R"(<STATE stateVersion="1">)" + validBody + R"(<PRESET PRESET_NAME="Loaded" PRESET_FOLDER=")"
                             + folder + R"("/></STATE>)");
}

// Expected results fall into two groups. A fault in the frame, the encoding or the XML, or a root
// that is no state, refuses the whole chunk, so 4, 500, Before and User all stay. A bad value
// inside readable XML is handled alone: a number that is not finite or has an absurd exponent
// keeps the current value, 99 dB is limited to 15, and a folder leading out of Presets becomes
// Factory while the gain still loads as -2. Without a PRESET_NAME the name reads INIT, and without
// a PRESET_FOLDER the folder reads Factory.
const BrokenChunkCase brokenChunkCases[] = {
    { "Empty", [] { return juce::MemoryBlock(); }, 4, 500, "Before", "User" },
    { "EightBytes", [] { auto b = validChunk(); b.setSize (8); return b; }, 4, 500, "Before", "User" },
    { "WrongMagic", [] { auto b = validChunk(); static_cast<char*> (b.getData())[2] = '3'; return b; }, 4, 500, "Before", "User" },
    { "LengthZero", [] { auto b = validChunk(); std::memset (static_cast<char*> (b.getData()) + 4, 0, 4); return b; }, 4, 500, "Before", "User" },
    { "NegativeLength", [] { auto b = validChunk(); std::memset (static_cast<char*> (b.getData()) + 4, 0xff, 4); return b; }, 4, 500, "Before", "User" },
    { "Truncated", [] { auto b = validChunk(); b.setSize (b.getSize() / 2); return b; }, 4, 500, "Before", "User" },
    // The whole text is there, but the chunk claims more: it was cut, so none of it is trusted.
    { "DeclaredLengthBeyondData", [] { auto b = validChunk(); static_cast<char*> (b.getData())[4] += 16; return b; }, 4, 500, "Before", "User" },
    // JUCE's parser carries on past an unknown entity; the chunk still does not parse to its end.
    { "ParseErrorMidText",
      [] { return chunkFromXmlText (R"(<STATE>)" + validBody + R"(<PRESET PRESET_NAME="Lo&zz;aded"/></STATE>)"); },
      4, 500, "Before", "User" },
    { "InvalidUtf8",
      [] {
          auto b = validChunk();
          auto* bytes = static_cast<char*> (b.getData());
          // The size is passed along because the length field contains zero bytes, at which a
          // plain C string would end before the text.
          const auto text = std::string (bytes, b.getSize());
          // Replaces the o of Loaded; the a after it (0x61) is outside 0x80 to 0xBF and so no
          // continuation byte. The length stays right, which leaves the encoding as the only
          // fault.
          bytes[text.find ("Loaded") + 1] = (char) 0xC3; // a lead byte followed by no continuation
          return b;
      },
      4, 500, "Before", "User" },
    { "ZeroByteInsideText", [] { auto b = validChunk(); static_cast<char*> (b.getData())[60] = 0; return b; }, 4, 500, "Before", "User" },
    // A host may hand back the chunk with bytes after it; the declared text alone is read.
    { "PaddedAfterText", [] { auto b = validChunk(); b.append ("\0\0\0junk", 7); return b; }, -2, 250, "Loaded", "Factory/Keys" },
    { "GarbageXml", [] { return chunkFromXmlText ("<<STATE>>\x01 not xml at all"); }, 4, 500, "Before", "User" },
    { "RandomBytes", [] { juce::MemoryBlock b; juce::Random r (1234); for (int i = 0; i < 400; ++i) b.append (&i, 1); for (size_t i = 0; i < b.getSize(); ++i) static_cast<char*> (b.getData())[i] = (char) r.nextInt (256); return b; }, 4, 500, "Before", "User" },
    { "RootPreset", [] { return chunkFromXmlText (R"(<PRESET PRESET_NAME="X">)" + validBody + "</PRESET>"); }, 4, 500, "Before", "User" },
    { "Valid", validChunk, -2, 250, "Loaded", "Factory/Keys" },
    { "NonFiniteValuesKeepTheCurrentOnes",
      [] { return chunkFromXmlText (R"(<STATE><PARAMETERS><PARAM id="LANE_1_GAIN" value="nan"/></PARAMETERS>)"
                                    R"(<PROPERTIES LANE_1_OUT_EQ_1_FREQ="inf"/><PRESET PRESET_NAME="Loaded"/></STATE>)"); },
      4, 500, "Loaded", "Factory" },
    { "HugeExponentIsNonFinite",
      [] { return chunkFromXmlText (R"(<STATE><PARAMETERS><PARAM id="LANE_1_GAIN" value="1e999"/></PARAMETERS>)"
                                    R"(<PROPERTIES LANE_1_OUT_EQ_1_FREQ="-1e999"/><PRESET/></STATE>)"); },
      4, 500, "INIT", "Factory" },
    // JUCE's own number reader overflows on an exponent this long (and wraps it to 1 here).
    { "AbsurdExponentKeepsTheCurrentValues",
      [] { return chunkFromXmlText (R"(<STATE><PARAMETERS><PARAM id="LANE_1_GAIN" value="1e4294967297"/></PARAMETERS>)"
                                    R"(<PROPERTIES LANE_1_OUT_EQ_1_FREQ="2e4294967297"/><PRESET/></STATE>)"); },
      4, 500, "INIT", "Factory" },
    { "OutOfRangeHostValueIsLimited",
      [] { return chunkFromXmlText (R"(<STATE><PARAMETERS><PARAM id="LANE_1_GAIN" value="99"/></PARAMETERS><PRESET/></STATE>)"); },
      15, 500, "INIT", "Factory" },
    { "ParentFolderEscape", [] { return withPresetFolder ("../../etc"); }, -2, 250, "Loaded", "Factory" },
    { "NestedParentFolderEscape", [] { return withPresetFolder ("Factory/../../../x"); }, -2, 250, "Loaded", "Factory" },
    { "BackslashEscape", [] { return withPresetFolder ("Factory\\..\\..\\x"); }, -2, 250, "Loaded", "Factory" },
    { "AbsoluteFolder", [] { return withPresetFolder ("/etc"); }, -2, 250, "Loaded", "Factory" },
    { "HomeFolder", [] { return withPresetFolder ("~/Music"); }, -2, 250, "Loaded", "Factory" },
    { "DriveFolder", [] { return withPresetFolder ("C:\\Windows"); }, -2, 250, "Loaded", "Factory" },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would print the case as raw bytes.
void PrintTo (const BrokenChunkCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only GetParam. TestWithParam would bring in ::testing::Test a second
// time, next to the one StateManagerTest is used through.
class StateManagerBrokenChunk : public StateManagerTest,
                                public ::testing::WithParamInterface<BrokenChunkCase>
{
};
} // namespace

TEST_P (StateManagerBrokenChunk, LoadsQuietlyKeepsWhatIsValidAndWritesNothing)
{
    const auto& c = GetParam();
    sm->set_parameter_value (hostGain, 4.0f);
    sm->set_parameter_value (nonHostFreq, 500.0f);
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_NAME, "Before", nullptr);
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_FOLDER, "User", nullptr);
    // Taken after the seeding and directly before the load, so that a difference can only come
    // from the load.
    const auto filesBefore = listFiles (homeFolder());

    const auto chunk = c.make();
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), c.gainDb) << "LANE_1_GAIN in dB";
    EXPECT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), c.freqHz) << "LANE_1_OUT_EQ_1_FREQ in Hz";
    EXPECT_EQ (sm->get_preset_name(), c.presetName);
    EXPECT_EQ (sm->get_preset_folder(), c.presetFolder);
    EXPECT_EQ (listFiles (homeFolder()), filesBefore) << "a load writes no file";

    // Nothing refused may come back through the one resolver either.
    EXPECT_TRUE (sm->resolve_preset_folder (sm->get_preset_folder()).has_value());
}

// The generator names each instance after its case, so a failure shows Truncated instead of a
// position in the table.
INSTANTIATE_TEST_SUITE_P (Cases, StateManagerBrokenChunk, ::testing::ValuesIn (brokenChunkCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A chunk cut short anywhere, as a damaged project file hands it over, loads nothing at all: no
// parameter, property or preset name of the part that survived.
TEST_F (StateManagerTest, ChunkCutAtAnyByteLoadsNothing)
{
    const auto full = validChunk();
    // The last cut tried is size - 2. Losing just the terminating zero, at size - 1, is the
    // allowed case checked after the loop. Written as cut + 1 < size, the bound cannot wrap around
    // in unsigned arithmetic.
    for (size_t cut = 0; cut + 1 < full.getSize(); ++cut)
    {
        // Seeded again for every cut, so each length is judged by itself.
        sm->set_parameter_value (hostGain, 4.0f);
        sm->set_parameter_value (nonHostFreq, 500.0f);
        sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_NAME, "Before", nullptr);

        processor->setStateInformation (full.getData(), (int) cut);

        ASSERT_FLOAT_EQ (sm->get_raw_value (hostGain), 4.0f) << "cut after " << cut << " bytes";
        ASSERT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), 500.0f) << "cut after " << cut << " bytes";
        ASSERT_EQ (sm->get_preset_name(), "Before") << "cut after " << cut << " bytes";
    }

    // The whole chunk (its terminating zero may go) still loads.
    processor->setStateInformation (full.getData(), (int) full.getSize() - 1);
    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), -2.0f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), 250.0f);
    EXPECT_EQ (sm->get_preset_name(), "Loaded");
}

// ---- the preset folder resolver ---------------------------------------------------------------------

namespace
{
struct FolderCase
{
    const char* folder;
    const char* expectedRelative; // to the Presets folder; nullptr = refused
};
} // namespace

TEST_F (StateManagerTest, PresetFolderResolverAcceptsOnlyRelativePathsInsidePresets)
{
    // An empty name means User, and a single dot between two names drops out, so A/./B gives A/B.
    // Refusal does not depend on where a path ends up: Factory/.. would lead back to Presets
    // itself and is still refused, as is a lone dot. Parts made of dots and blanks, a leading
    // slash or tilde and a drive letter, even without a slash as in C:x, are refused too.
    const FolderCase cases[] = {
        { "", "User" }, { "User", "User" }, { "Factory", "Factory" }, { "Factory/Drums", "Factory/Drums" },
        { "user", "user" }, { "A/./B", "A/B" },
        { "..", nullptr }, { "../Presets2", nullptr }, { "Factory/../../etc", nullptr }, { "Factory/..", nullptr },
        { "..\\x", nullptr }, { "...", nullptr }, { ". .", nullptr }, { "/etc", nullptr }, { "\\\\server\\share", nullptr },
        { "~", nullptr }, { "~/x", nullptr }, { "C:\\x", nullptr }, { "C:x", nullptr }, { ".", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto resolved = sm->resolve_preset_folder (c.folder);
        if (c.expectedRelative == nullptr)
        {
            EXPECT_FALSE (resolved.has_value()) << "'" << c.folder << "' -> " << (resolved ? resolved->getFullPathName() : juce::String());
            continue;
        }
        // Must stop the test here, since the next line dereferences the optional.
        ASSERT_TRUE (resolved.has_value()) << c.folder;
        EXPECT_EQ (*resolved, sm->presets_folder.getChildFile (c.expectedRelative)) << c.folder;
    }
}

// ---- the old output EQ layout -----------------------------------------------------------------------

TEST_F (StateManagerTest, OldOutputEqChunkFromFixtureIsMigrated)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (testing_support::fixturesFolder().getChildFile ("legacy_output_eq_state.chunk").loadFileAsData (chunk));
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

    using namespace ParamIndex::Lane::Band;
    for (int lane = 0; lane < 3; ++lane)
    {
        // The expected values are computed from n so that swapped lanes show up. For lane 2 they
        // are a low cut at 80 Hz with Q 0.7 and slope 2, and a high cut at 12000 Hz with Q 0.8 and
        // slope 5.
        const int n = lane + 1;
        SCOPED_TRACE ("lane " + std::to_string (n));
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::lane (lane, ParamIndex::Lane::OUT_EQ_ENABLE)), 1.0f);
        // Band 1 from the old low cut, band 8 from the old high cut.
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 0, TYPE)), 2.0f) << "Low Cut";
        // On for lanes 1 and 3, off for lane 2, so a switch that is simply forced on would be
        // noticed.
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 0, ON)), (float) (n % 2));
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 0, FREQ)), 40.0f * (float) n) << "Hz";
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 0, Q)), 0.5f + 0.1f * (float) n);
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 0, SLOPE)), (float) n);
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 7, TYPE)), 4.0f) << "High Cut";
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 7, ON)), 1.0f);
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 7, FREQ)), 10000.0f + 1000.0f * (float) n) << "Hz";
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 7, Q)), 0.6f + 0.1f * (float) n);
        EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (lane, 7, SLOPE)), (float) (n + 3));
        // Bands 2 to 7 were not in the old layout: defaults.
        for (int band = 1; band < 7; ++band)
            for (int field : { ON, TYPE, FREQ, GAIN, Q, SLOPE })
            {
                const int index = ParamIndex::laneEqBand (lane, band, field);
                EXPECT_EQ (sm->get_raw_value (index), PARAM_DEFAULTS[(size_t) index]) << PARAM_IDS[(size_t) index];
            }
    }
    // Values outside the output EQ have to load alongside the migration, unchanged by it.
    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), 2.5f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::TD_THRESHOLD_A), -12.0f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::TD_UI_ACTIVE_LANE), 2.0f);
    EXPECT_EQ (sm->get_preset_name (true), "Old Song*");
    EXPECT_EQ (sm->get_preset_folder(), "Factory/Drums");
    EXPECT_FALSE (sm->properties_tree.hasProperty ("TD_OUT_EQ_LOWCUT_A")) << "old names are no parameters";
}

TEST_F (StateManagerTest, CurrentLayoutIsNotMigrated)
{
    auto properties = juce::ValueTree (StateTreeIds::PROPERTIES);
    properties.setProperty ("TD_OUT_EQ_LOWCUT_A", 1, nullptr);
    properties.setProperty ("TD_OUT_EQ_LOWCUT_FREQ_B", 80, nullptr);
    // A single current name is enough to mark the tree as the new layout, even with the value 0:
    // its presence counts, not its content.
    properties.setProperty ("LANE_1_OUT_EQ_1_ON", 0, nullptr);
    // ValueTree copies share their data, so a plain assignment would compare the tree with itself.
    // createCopy keeps a separate one.
    const auto before = properties.createCopy();
    StateManager::migrate_legacy_eq_properties (properties);
    EXPECT_TRUE (properties.isEquivalentTo (before));

    // Without the current name the same old values do get migrated.
    properties.removeProperty ("LANE_1_OUT_EQ_1_ON", nullptr);
    StateManager::migrate_legacy_eq_properties (properties);
    // The suffix picks the lane: the 80 of LOWCUT_FREQ_B arrives in lane 2, band 1. Lane 3 gets
    // its band 8 type although the tree held no old value for that lane.
    EXPECT_EQ ((double) properties.getProperty ("LANE_2_OUT_EQ_1_FREQ"), 80.0);
    EXPECT_EQ ((double) properties.getProperty ("LANE_3_OUT_EQ_8_TYPE"), 4.0);
    EXPECT_FALSE (properties.hasProperty ("LANE_1_OUT_EQ_1_FREQ")) << "absent old values are not invented";
}

// ---- the two load paths -----------------------------------------------------------------------------

TEST_F (StateManagerTest, PresetDocumentTakesOnlyPresetParametersAndEqOnlyWhenAsked)
{
    // Indices count from 0 and the names from 1: lane 0, band 2 is LANE_1_OUT_EQ_3_GAIN.
    const int eqGain = ParamIndex::laneEqBand (0, 2, ParamIndex::Lane::Band::GAIN); // LANE_1_OUT_EQ_3_GAIN, dB
    const int drywet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);               // saved in presets
    // Holds one value of each kind: FX_A_DRYWET belongs in a preset, LANE_1_GAIN does not, and the
    // EQ gain depends on the setting. The second argument of load_state chooses the path, true for
    // a preset and false for the host.
    const auto document = juce::parseXML (
        R"(<STATE><PARAMETERS><PARAM id="FX_A_DRYWET" value="25"/><PARAM id="LANE_1_GAIN" value="-9"/></PARAMETERS>)"
        R"(<PROPERTIES LANE_1_OUT_EQ_3_GAIN="6" FX_A_PITCH_HZ_MODE="1"/><PRESET PRESET_NAME="P"/></STATE>)");

    sm->load_state (document.get(), true);
    EXPECT_FLOAT_EQ (sm->get_raw_value (drywet), 25.0f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), 0.0f) << "lane gain is not stored in presets";
    EXPECT_FLOAT_EQ (sm->get_raw_value (eqGain), PARAM_DEFAULTS[(size_t) eqGain]) << "EQ ignored while the setting is off";

    // The same document is loaded again, so the setting alone accounts for the different EQ gain.
    sm->set_save_eq_to_preset (true);
    sm->load_state (document.get(), true);
    EXPECT_FLOAT_EQ (sm->get_raw_value (eqGain), 6.0f) << "dB";

    // The host path takes everything, and a state without PARAMETERS leaves the host values alone.
    const auto noParameters = juce::parseXML (R"(<STATE><PROPERTIES LANE_1_OUT_EQ_3_GAIN="-3"/></STATE>)");
    // 5 dB is not the default, so a load that reset absent host values to 0 would be noticed.
    sm->set_parameter_value (hostGain, 5.0f);
    sm->load_state (noParameters.get(), false);
    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), 5.0f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (eqGain), -3.0f);
    EXPECT_EQ (sm->get_preset_name(), "INIT") << "no PRESET element empties the preset tree";
    // The tree is really empty: INIT above is what the getter answers without a stored name.
    EXPECT_EQ (sm->preset_tree.getNumProperties(), 0);
}
