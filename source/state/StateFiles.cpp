#include "state/StateFiles.h"

namespace vortane
{

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return nullptr;

    return juce::parseXML (file.loadFileAsString());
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
