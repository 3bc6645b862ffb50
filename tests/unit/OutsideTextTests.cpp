/*
 * Feeds well-formed and malformed text to the UTF-8 check, the two XML readers and the version
 * reader, and states for each text whether it must be accepted. Each XML text goes through
 * readBoth, which wraps it once as a host chunk and once as a file, so both ways in must reach the
 * same verdict. The tables mix accepted and refused inputs, so a check that refuses everything
 * fails as surely as one that refuses nothing.
 */
#include "state/StateFiles.h"
#include "state/UpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

// Text from outside (host chunks, preset and settings files, the version answer) is checked before
// JUCE decodes or parses it: JUCE's UTF-8 check lets overlong forms through, and its string copy
// overruns on an overlong zero; its XML parser loops forever on "<?" followed by text inside an element.
namespace
{
// Builds the layout readXmlChunk is given: four marker bytes, the text's length, the text and a
// closing zero byte. The length does not count the zero.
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

// Only whether a document came back is kept, not what it holds. Both readers must run before the
// temporary file is deleted.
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

TEST (OutsideText, WellFormedUtf8Table)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool wellFormed;
    };
    // An overlong form spends more bytes than its code point needs: c1 a4 carries the bits 1 and
    // 0x24, which make 0x64, the 'd' that one byte could hold. The bytes f4 90 80 80 make
    // 0x110000, one past the last code point.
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
    // The first row holds an escaped "&lt;?" in a value and must be read, while a raw "<?" in a
    // value, in an element or after the root is refused.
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
        // The bytes c0 b0 in the first answer carry 0x30, the digit 0. The second answer has its
        // bad bytes after the closing brace, so the whole body must be checked, not just the
        // version.
        juce::MemoryInputStream stream (body.data(), body.size(), false);
        EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "") << body;
    }
    const std::string good = "{\"latestVersion\":\"9.0.0\",\"note\":\"Caf\xc3\xa9\"}";
    juce::MemoryInputStream stream (good.data(), good.size(), false);
    EXPECT_EQ (vortane::UpdateChecker::readLatestVersion (stream), "9.0.0");
}
