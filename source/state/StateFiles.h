#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Reading and writing the XML files of the state code (settings.xml, preset files). Any thread;
// each call works on its own files and keeps no state.
namespace vortane
{

// Our documents nest a few levels; JUCE's parser recurses once per level, so a document from
// outside nested far deeper would overflow the reading thread's stack. Deeper ones are refused.
inline constexpr int maxXmlDepth = 64;

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut off by the end. JUCE's own check lets overlong forms through, and its
// decoding of those can disagree with the bytes (an overlong zero ends a string early, so a copy
// sized from the decoded text overruns its buffer); text from outside passes this first.
bool isWellFormedUtf8 (const char* text, size_t length);

// True when JUCE's XML parser can be trusted with the text: well-formed UTF-8 without zero bytes,
// nesting at most maxXmlDepth levels, and no processing instruction once the first element has
// begun (the parser loops forever on one followed by text inside an element; ours never write one).
bool xmlIsSafeToParse (const char* text, size_t length);


// Parses a file's text as XML. Null when the path is empty, nothing or a folder is there, the text
// is not safe to parse (see xmlIsSafeToParse), or it does not parse. The text is parsed on its own, so a document type declaration cannot pull
// in other files (JUCE's file-based XmlDocument resolves external entities against the disk).
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

// Reads the XML of a host state chunk in the binary form juce::AudioProcessor::copyXmlToBinary
// writes: the magic number, the text's length in bytes, the UTF-8 text. Unlike JUCE's own
// reader, a chunk loads completely or not at all: it gives null when the declared length is 0 or
// runs past the data (a truncated chunk), when the text is not safe to parse (see xmlIsSafeToParse), and
// when the XML reports any parse error, even one JUCE's parser would carry on past. Bytes after the
// declared text (JUCE's terminating zero, a host's padding) are ignored.
std::unique_ptr<juce::XmlElement> readXmlChunk (const void* data, int sizeInBytes);

// Writes a file atomically: `writeContent` fills a temporary file in the target's own folder
// (named "temp_<hex>.<temporaryExtension>", so preset listings never show it), which is then
// renamed over the target. When anything fails the temporary file is deleted, the target keeps
// its old content and the result is false. The target's folder must exist.
bool writeFileAtomically (const juce::File& target, const juce::String& temporaryExtension,
                          const std::function<bool (juce::OutputStream&)>& writeContent);

// writeFileAtomically with an XML document in JUCE's default text format: the declaration, CRLF
// line ends, attributes wrapped past 60 columns.
bool writeXmlFileAtomically (const juce::XmlElement& element, const juce::File& target,
                             const juce::String& temporaryExtension);

} // namespace vortane
