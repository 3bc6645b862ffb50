#include "state/StateFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace vortane
{

bool isWellFormedUtf8 (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The allowed range of the second byte narrows for the leads whose shortest forms would
        // be overlong (E0, F0), surrogates (ED) or beyond U+10FFFF (F4).
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false; // a continuation byte without a lead, C0/C1 (always overlong), F5 and above

        if (length - i - 1 < extra)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

namespace
{
// True when no element of the XML text nests deeper than `depthLimit` levels and no "<?" follows
// the start of the first element. Counts opening, closing and self-closing tags,
// skipping quoted attribute values, comments, CDATA, processing instructions and declarations; never
// underestimates what JUCE's parser would recurse through.
bool xmlStructureIsSafe (const char* text, size_t length, int depthLimit)
{
    const std::string_view all (text, length);
    size_t i = 0;
    const auto skipPast = [&] (std::string_view terminator)
    {
        const auto found = all.find (terminator, i);
        i = found == std::string_view::npos ? length : found + terminator.size();
    };

    int depth = 0;
    bool elementBegun = false;
    while (i < length)
    {
        if (all[i] != '<')
        {
            ++i;
            continue;
        }
        const auto rest = all.substr (i);
        if (rest.substr (0, 4) == "<!--")
            skipPast ("-->");
        else if (rest.substr (0, 9) == "<![CDATA[")
            skipPast ("]]>");
        else if (rest.substr (0, 2) == "<?")
            skipPast ("?>");
        else if (rest.substr (0, 2) == "<!")
            skipPast (">");
        else
        {
            // Once the first element begins, "<?" may not appear anywhere, not even where a
            // quoted value or comment might hide it: our writer escapes every '<' there.
            if (! elementBegun && all.find ("<?", i) != std::string_view::npos)
                return false;
            elementBegun = true;
            // A tag: to its '>', past quoted attribute values.
            const bool closing = rest.size() > 1 && rest[1] == '/';
            bool selfClosing = false;
            char quote = 0, previous = 0;
            for (++i; i < length; ++i)
            {
                const char c = all[i];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    selfClosing = previous == '/';
                    ++i;
                    break;
                }
                previous = c;
            }
            if (closing)
                depth = std::max (0, depth - 1);
            else if (! selfClosing && ++depth > depthLimit)
                return false;
        }
    }
    return true;
}
} // namespace

bool xmlIsSafeToParse (const char* text, size_t length)
{
    return std::memchr (text, 0, length) == nullptr && isWellFormedUtf8 (text, length)
        && xmlStructureIsSafe (text, length, maxXmlDepth);
}


std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return nullptr;

    // Our files are UTF-8. JUCE's parser can loop forever on text decoded from broken sequences, so
    // a file that is not well-formed UTF-8 is not read at all.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() > (size_t) std::numeric_limits<int>::max())
        return nullptr;
    const auto* text = static_cast<const char*> (bytes.getData());
    if (! xmlIsSafeToParse (text, bytes.getSize()))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text, (int) bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> readXmlChunk (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    constexpr juce::uint32 xmlChunkMagic = 0x21324356; // what copyXmlToBinary writes first

    if (data == nullptr || sizeInBytes <= headerBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlChunkMagic)
        return nullptr;

    const auto declaredLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength == 0 || declaredLength > static_cast<juce::uint32> (sizeInBytes - headerBytes))
        return nullptr;

    const auto* text = bytes + headerBytes;
    const auto textLength = static_cast<size_t> (declaredLength);
    if (! xmlIsSafeToParse (text, textLength))
        return nullptr;

    juce::XmlDocument document (juce::String::fromUTF8 (text, static_cast<int> (textLength)));
    auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    return xml;
}

bool writeFileAtomically (const juce::File& target, const juce::String& temporaryExtension,
                          const std::function<bool (juce::OutputStream&)>& writeContent)
{
    const auto folder = target.getParentDirectory();
    if (target.getFullPathName().isEmpty() || ! folder.isDirectory() || target.isDirectory())
        return false;

    // Beside the target, so the final rename never crosses file systems (a cross-device move
    // degrades to a copy that a crash can leave half-written).
    const auto temporary = folder.getNonexistentChildFile (
        "temp_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
        "." + temporaryExtension, false);

    bool written = false;
    juce::int64 bytesWritten = 0;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            written = writeContent (out);
            out.flush();
            written = written && out.getStatus().wasOk();
            bytesWritten = out.getPosition();
        }
    }

    // A short write (full disk, size limit) leaves the stream's status fine; only the size tells.
    written = written && temporary.getSize() == bytesWritten;

    if (written && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}

bool writeXmlFileAtomically (const juce::XmlElement& element, const juce::File& target,
                             const juce::String& temporaryExtension)
{
    return writeFileAtomically (target, temporaryExtension, [&element] (juce::OutputStream& out)
    {
        element.writeTo (out, juce::XmlElement::TextFormat());
        return true;
    });
}

} // namespace vortane
