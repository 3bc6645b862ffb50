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

// What reading an XML file found. At most one of the three is set: the document; why the bytes
// that were read were refused ("is not UTF-8 text"); the error (an errno value) that kept the file
// from being opened or read at all (EMFILE, EACCES, EIO). None is set when nothing is there to
// read (no file, or a folder of that name).
struct XmlFileReading
{
    std::unique_ptr<juce::XmlElement> document;
    juce::String refusal;
    int readError = 0;
    // The bytes read, also when they were refused.
    juce::MemoryBlock bytes;
};
XmlFileReading readXmlFileReporting (const juce::File& file);

// Reads the XML of a host state chunk in the binary form juce::AudioProcessor::copyXmlToBinary
// writes: the magic number, the text's length in bytes, the UTF-8 text. Unlike JUCE's own
// reader, a chunk loads completely or not at all: it gives null when the declared length is 0 or
// runs past the data (a truncated chunk), when the text is not safe to parse (see xmlIsSafeToParse), and
// when the XML reports any parse error, even one JUCE's parser would carry on past. Bytes after the
// declared text (JUCE's terminating zero, a host's padding) are ignored.
std::unique_ptr<juce::XmlElement> readXmlChunk (const void* data, int sizeInBytes);

// The temporary-file extensions of our two writers; files named "temp_<hex>.<extension>" beside
// their targets are ours (see removeStaleTemporaryFiles).
inline constexpr const char* presetTemporaryExtension = "preset_temp";
inline constexpr const char* settingsTemporaryExtension = "settings_temp";

// A file-system error (an errno value) in a few plain words for the user: "no space left on the
// disk", "no permission to write there", ...
juce::String describeFileError (int errorNumber);
// What a write whose target is a folder reports.
juce::String folderInTheWayReason();
// A reading error (an errno value) in a few plain words: "no permission to read it", "too many
// files are open", ...
juce::String describeReadError (int errorNumber);

// The call that makes what was written to a file or folder descriptor durable: fsync. A test may
// put its own in place to see which descriptors are synced and when (null puts fsync back).
using SyncFunction = int (*) (int descriptor);
void setSyncFunctionForTesting (SyncFunction function);

// Writes a file atomically: `writeContent` fills a temporary file (named "temp_<hex>.<temporaryExtension>",
// so preset listings never show it) in the folder of the file that is replaced, which is then
// renamed over it. A target that is a symbolic link is written through: the file the link leads to
// is replaced and the link stays. A replaced file keeps its permission bits. The file's data is
// synced before the rename and its folder after it, so a write reported as done survives a power
// loss. When anything fails before the rename the temporary file is deleted, the target keeps its
// old content and the result says why in a few plain words (describeFileError); a folder that
// cannot be synced after the rename is reported too (the new content is in place, but not known to
// be on the disk). The target's folder must exist.
juce::Result writeFileAtomically (const juce::File& target, const juce::String& temporaryExtension,
                                  const std::function<bool (juce::OutputStream&)>& writeContent);

// writeFileAtomically with an XML document in JUCE's default text format: the declaration, CRLF
// line ends, attributes wrapped past 60 columns.
juce::Result writeXmlFileAtomically (const juce::XmlElement& element, const juce::File& target,
                                     const juce::String& temporaryExtension);

// Makes `copy` (a new name, nothing there yet) hold what `original` holds, without touching
// `original`: a hard link to the file (through a symbolic link, to the file it leads to), or where
// the file system refuses one (another file system, no hard links), a new file with `bytes`, the
// original's content, written and synced. 0 when done; otherwise the errno value, EEXIST when
// something already has that name, and nothing is left under `copy`.
int linkOrCopyFile (const juce::File& original, const juce::MemoryBlock& bytes, const juce::File& copy);

// Syncs a folder's entries (the names created or renamed in it) to the disk. 0 when done or the file
// system cannot sync folders; otherwise the errno value.
int syncFolder (const juce::File& folder);

// Deletes this program's own temporary files left in `folder` by a write that never finished (a
// process killed before its rename): regular files named "temp_<hex digits>.<temporaryExtension>"
// last modified more than `minimumAgeSeconds` ago. Anything else is left alone. Returns how many
// were deleted.
int removeStaleTemporaryFiles (const juce::File& folder, const juce::String& temporaryExtension,
                               int minimumAgeSeconds = 60);

// An exclusive lock between processes, and between instances inside one process, on a lock file
// (created when missing, never deleted): flock on a descriptor of its own. Waiters take turns: one
// that waits holds a second lock, on the lock file's folder, that a holder coming back for the lock
// must pass first. The constructor waits at most `timeoutMs`; result() tells whether the lock is
// held, or why not in a few plain words. On a file system without such locks the holder goes on
// unlocked (result() is ok). Released on destruction. Not re-entrant: a holder must not take the
// same lock again.
class InterProcessFileLock
{
public:
    InterProcessFileLock (const juce::File& lockFile, int timeoutMs);
    ~InterProcessFileLock();

    const juce::Result& result() const noexcept { return status; }
    bool isHeld() const noexcept { return descriptor >= 0 && locked; }

    // What a lock that stayed busy for the whole wait reports.
    static juce::String busyReason();

private:
    int descriptor = -1;
    bool locked = false;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (InterProcessFileLock)
};

} // namespace vortane
