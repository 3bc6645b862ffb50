#include "state/StateFiles.h"
#include "state/UpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string>

// Text from outside (host chunks, preset and settings files, the version answer) is checked before
// JUCE decodes or parses it:
// - documents nested far deeper than any of ours: JUCE's XML and JSON parsers recurse once per
//   level, so such a document would overflow the stack of whichever thread reads it (the host's,
//   the message thread, the version check's); also JSON numbers JUCE's parser would overflow on;
// - UTF-8 that is not well-formed: JUCE's check lets overlong forms through, and its string copy
//   overruns its buffer on an overlong zero;
// - "<?" followed by text inside an element, on which JUCE's XML parser loops forever.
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

struct Readers
{
    bool chunk;
    bool file;
};

Readers readBoth (const std::string& text)
{
    const auto chunk = chunkOf (text);
    const auto file = juce::File::createTempFile (".xml");
    file.replaceWithData (text.data(), text.size());
    const Readers read { vortane::readXmlChunk (chunk.getData(), (int) chunk.getSize()) != nullptr,
                         vortane::readXmlFile (file) != nullptr };
    file.deleteFile();
    return read;
}
} // namespace

TEST (NestedInput, DeepXmlIsRefusedShallowXmlIsRead)
{
    // <STATE> is one level of its own.
    for (const int depth : { 2, vortane::maxXmlDepth - 1, vortane::maxXmlDepth, 300000 })
    {
        const auto text = nestedXml (depth);
        const bool expectRead = depth + 1 <= vortane::maxXmlDepth;

        const auto read = readBoth (text);
        EXPECT_EQ (read.chunk, expectRead) << depth;
        EXPECT_EQ (read.file, expectRead) << depth;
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
                              R"({"latestVersion":"2.0.0","n":1e4294967297})", R"({"latestVersion":"2.0.0","n":-1E+9999999999})",
                              // after a minus sign JUCE reads any character as a first digit
                              R"({"latestVersion":"2.0.0","n":-.0222222222222222222222222})", R"({"latestVersion":"2.0.0","n":- x2222222222222222222})",
                              R"({"latestVersion":"2.0.0","n":.2222222222222222222222})" })
    {
        juce::MemoryInputStream stream (body, std::strlen (body), false);
        EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "") << body;
    }
    for (const char* body : { R"({"latestVersion":"2.0.0","n":123456789012345678})",
                              R"({"latestVersion":"2.0.0","n":0.12345678901234567890123,"m":1e000000000000012})",
                              R"({"latestVersion":"2.0.0","n":-0.12345678901234567890123,"m":-123456789012345678,"k":1e-5})" })
    {
        juce::MemoryInputStream stream (body, std::strlen (body), false);
        EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "2.0.0") << body;
    }

    // Brackets inside strings do not hide deeper nesting, and a shallow answer with them is read.
    const std::string shallow = R"({"latestVersion":"2.0.0","notes":[[{"a":[1,2]}]],"text":"]]]}}}\"["})";
    juce::MemoryInputStream stream (shallow.data(), shallow.size(), false);
    EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "2.0.0");
}

TEST (OutsideText, WellFormedUtf8Table)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        { "ascii", "LANE_1_GAIN -3.5", true },
        { "empty", "", true },
        { "two-byte e-acute", "\xc3\xa9", true },
        { "three-byte euro", "\xe2\x82\xac", true },
        { "four-byte emoji", "\xf0\x9f\x8e\xb5", true },
        { "last code point", "\xf4\x8f\xbf\xbf", true },
        { "overlong zero", std::string ("\xc0\x80", 2), false },
        { "overlong 'd'", "\xc1\xa4", false },
        { "overlong three-byte slash", "\xe0\x80\xaf", false },
        { "overlong four-byte", "\xf0\x80\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "F5 lead", "\xf5\x80\x80\x80", false },
        { "lone continuation", "a\x80", false },
        { "cut off at the end", "ab\xe2\x82", false },
        { "bad continuation", "\xe2\x28\xa1", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vortane::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.name;
}

TEST (OutsideText, XmlReadersRefuseWhatJuceCannotParseSafely)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool read;
    };
    const Case cases[] = {
        { "ours", R"(<?xml version="1.0" encoding="UTF-8"?><STATE stateVersion="1"><PARAM id="A" value="&lt;?"/></STATE>)", true },
        { "comment in prolog", "<?xml version=\"1.0\"?><!-- x --><STATE/>", true },
        { "non-ascii attribute", "<STATE name=\"Caf\xc3\xa9\"/>", true },
        { "processing instruction then text in an element", "<STATE><?x?>text</STATE>", false },
        { "processing instruction in a value", "<STATE a=\"<?x?>\">text</STATE>", false },
        { "processing instruction after the root", "<STATE/><?x?>", false },
        { "overlong zero in a value", std::string ("<STATE a=\"\xc0\x80xxxxxxxx\"/>"), false },
        { "overlong root name", "<\xc1\xa4/>", false },
    };
    for (const auto& c : cases)
    {
        const auto read = readBoth (c.text);
        EXPECT_EQ (read.chunk, c.read) << c.name;
        EXPECT_EQ (read.file, c.read) << c.name;
    }
}

TEST (OutsideText, OverlongVersionAnswerIsNoVersion)
{
    // "2" spelled overlong would otherwise decode to a digit the checks before parsing never saw.
    for (const std::string& body : { std::string ("{\"latestVersion\":\"9.\xc0\xb0.0\"}"), std::string ("{\"latestVersion\":\"9.0.0\"}\xc0\x80") })
    {
        juce::MemoryInputStream stream (body.data(), body.size(), false);
        EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "") << body;
    }
    const std::string good = "{\"latestVersion\":\"9.0.0\",\"note\":\"Caf\xc3\xa9\"}";
    juce::MemoryInputStream stream (good.data(), good.size(), false);
    EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "9.0.0");
}
