#include "state/StateFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace vortane
{

bool xmlNestsAtMost (const char* text, size_t length, int limit)
{
    const std::string_view all (text, length);
    size_t i = 0;
    const auto skipPast = [&] (std::string_view terminator)
    {
        const auto found = all.find (terminator, i);
        i = found == std::string_view::npos ? length : found + terminator.size();
    };

    int depth = 0;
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
            else if (! selfClosing && ++depth > limit)
                return false;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return nullptr;

    // Our files are UTF-8. JUCE's parser can loop forever on text decoded from broken sequences, so
    // a file that is not valid UTF-8 is not read at all.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()))
        return nullptr;

    const auto text = file.loadFileAsString();
    const char* utf8 = text.toRawUTF8();
    if (! xmlNestsAtMost (utf8, std::strlen (utf8), maxXmlDepth))
        return nullptr;
    return juce::parseXML (text);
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
    if (std::memchr (text, 0, textLength) != nullptr)
        return nullptr;

    // A copy with a terminator of its own: JUCE's UTF-8 decoding may read past a multi-byte
    // sequence that the end of the data cuts off, and the terminator stops it there.
    juce::HeapBlock<char> terminated (textLength + 1, true);
    std::memcpy (terminated.get(), text, textLength);
    if (! juce::CharPointer_UTF8::isValidString (terminated.get(), static_cast<int> (textLength))
        || ! xmlNestsAtMost (terminated.get(), textLength, maxXmlDepth))
        return nullptr;

    juce::XmlDocument document (juce::String (juce::CharPointer_UTF8 (terminated.get())));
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
