#include "state/StateFiles.h"
#include "state/UpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string>

// Documents from outside nested far deeper than any of ours: JUCE's XML and JSON parsers recurse
// once per level, so such a document would overflow the stack of whichever thread reads it (the
// host's, the message thread, the version check's). They are refused before parsing, as are JSON
// numbers JUCE's parser would overflow on.
namespace
{
std::string nestedXml (int depth)
{
    std::string text = "<STATE>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</STATE>";
}

juce::MemoryBlock chunkOf (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}
} // namespace

TEST (NestedInput, DeepXmlIsRefusedShallowXmlIsRead)
{
    // <STATE> is one level of its own.
    for (const int depth : { 2, vortane::maxXmlDepth - 1, vortane::maxXmlDepth, 300000 })
    {
        const auto text = nestedXml (depth);
        const bool expectRead = depth + 1 <= vortane::maxXmlDepth;

        const auto chunk = chunkOf (text);
        EXPECT_EQ (vortane::readXmlChunk (chunk.getData(), (int) chunk.getSize()) != nullptr, expectRead) << depth;

        const auto file = juce::File::createTempFile (".xml");
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (vortane::readXmlFile (file) != nullptr, expectRead) << depth;
        file.deleteFile();
    }
}

TEST (NestedInput, DeepOrOverflowingJsonAnswerIsNoVersion)
{
    for (const int depth : { vortane::UpdateChecker::maxJsonDepth, 60000 })
    {
        std::string body;
        for (int i = 0; i < depth; ++i)
            body += "[";
        body += R"({"latestVersion":"2.0.0"})"; // one level more than the brackets
        juce::MemoryInputStream stream (body.data(), body.size(), false);
        EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "") << depth;
    }

    // Numbers JUCE's parser would overflow on make the answer no answer; long fractions are fine.
    for (const char* body : { R"({"latestVersion":"2.0.0","n":12345678901234567890})", "{\"latestVersion\":\"2.0.0\",\"n\":\xb4\xb4}",
                              R"({"latestVersion":"2.0.0","n":1e4294967297})", R"({"latestVersion":"2.0.0","n":-1E+9999999999})" })
    {
        juce::MemoryInputStream stream (body, std::strlen (body), false);
        EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "") << body;
    }
    for (const char* body : { R"({"latestVersion":"2.0.0","n":123456789012345678})",
                              R"({"latestVersion":"2.0.0","n":0.12345678901234567890123,"m":1e000000000000012})" })
    {
        juce::MemoryInputStream stream (body, std::strlen (body), false);
        EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "2.0.0") << body;
    }

    // Brackets inside strings do not hide deeper nesting, and a shallow answer with them is read.
    const std::string shallow = R"({"latestVersion":"2.0.0","notes":[[{"a":[1,2]}]],"text":"]]]}}}\"["})";
    juce::MemoryInputStream stream (shallow.data(), shallow.size(), false);
    EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "2.0.0");
}
