#include "state/StateFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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


namespace
{
// The whole content of a regular file through a descriptor of our own, so that a failure keeps its
// errno. 0 when read; ENOENT when nothing is there (or a folder is); otherwise why not.
int readWholeFile (const std::string& path, juce::MemoryBlock& bytes)
{
    struct stat info {};
    if (::stat (path.c_str(), &info) != 0)
        return errno == ENOTDIR ? ENOENT : errno;
    if (! S_ISREG (info.st_mode))
        return ENOENT;

    const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;

    int error = 0;
    std::vector<char> chunk (1 << 16);
    juce::MemoryOutputStream out (bytes, false);
    for (;;)
    {
        const auto n = ::read (descriptor, chunk.data(), chunk.size());
        if (n > 0)
        {
            out.write (chunk.data(), (size_t) n);
            // Our files are small; one past 2 GB is refused once read that far, not read to its end.
            if (out.getDataSize() > (size_t) std::numeric_limits<int>::max())
                break;
        }
        else if (n == 0)
            break;
        else if (errno != EINTR)
        {
            error = errno;
            break;
        }
    }
    ::close (descriptor);
    out.flush();
    return error;
}
} // namespace

XmlFileReading readXmlFileReporting (const juce::File& file)
{
    XmlFileReading reading;
    if (file.getFullPathName().isEmpty())
        return reading;

    // A file that cannot be opened or read is no verdict on its content: the error is kept apart
    // from a refusal, so that nobody replaces a good file that was only out of reach for a moment.
    auto& bytes = reading.bytes;
    if (const auto error = readWholeFile (file.getFullPathName().toStdString(), bytes); error != 0)
    {
        if (error != ENOENT)
            reading.readError = error;
        bytes.reset();
        return reading;
    }

    auto& refusal = reading.refusal;
    if (bytes.getSize() > (size_t) std::numeric_limits<int>::max())
    {
        refusal = "is larger than 2 GB";
        return reading;
    }

    // Our files are UTF-8. JUCE's parser can loop forever on text decoded from broken sequences, so
    // a file that is not well-formed UTF-8 is not parsed at all.
    const auto* text = static_cast<const char*> (bytes.getData());
    if (! xmlIsSafeToParse (text, bytes.getSize()))
    {
        if (std::memchr (text, 0, bytes.getSize()) != nullptr)
            refusal = "holds a zero byte";
        else if (! isWellFormedUtf8 (text, bytes.getSize()))
            refusal = "is not UTF-8 text";
        else
            refusal = "nests deeper than " + juce::String (maxXmlDepth) + " levels or holds a processing instruction inside an element";
        return reading;
    }

    // What juce::parseXML does, keeping the parser's complaint.
    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) bytes.getSize()));
    reading.document = document.getDocumentElement();
    if (reading.document == nullptr)
        refusal = document.getLastParseError().isNotEmpty() ? "is not XML (" + document.getLastParseError() + ")" : juce::String ("is not XML");
    return reading;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    return readXmlFileReporting (file).document;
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

juce::String describeFileError (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT:
            return "no space left on the disk";
        case EACCES:
        case EPERM:
            return "no permission to write there";
        case EROFS:
            return "the disk is read-only";
        case EISDIR:
            return folderInTheWayReason();
        case ENOTDIR:
            return "a file is in the way of its folder";
        case ENOENT:
            return "its folder is missing";
        case EFBIG:
            return "the file is larger than allowed";
        case ENAMETOOLONG:
            return "the name is too long";
        case ELOOP:
            return "too many links lead to it";
        case EIO:
            return "the disk reported an error";
        case EMFILE:
        case ENFILE:
            return "too many files are open";
        default:
            break;
    }
    auto text = juce::String (std::strerror (errorNumber));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}

juce::String folderInTheWayReason()
{
    return "a folder of that name is in the way";
}

juce::String describeReadError (int errorNumber)
{
    if (errorNumber == EACCES || errorNumber == EPERM)
        return "no permission to read it";
    return describeFileError (errorNumber);
}

namespace
{
std::atomic<SyncFunction> syncOverride { nullptr };

int syncDescriptor (int descriptor)
{
    if (const auto function = syncOverride.load())
        return function (descriptor);
    return ::fsync (descriptor);
}

// Syncs an open folder: 0 when done or the file system cannot sync folders (EINVAL).
int syncFolderDescriptor (int descriptor)
{
    if (syncDescriptor (descriptor) == 0 || errno == EINVAL)
        return 0;
    return errno;
}
} // namespace

void setSyncFunctionForTesting (SyncFunction function)
{
    syncOverride.store (function);
}

int syncFolder (const juce::File& folder)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const auto error = syncFolderDescriptor (descriptor);
    ::close (descriptor);
    return error;
}

namespace
{
// An output stream on a descriptor of our own that keeps the first error the system reports
// (a short write, ENOSPC, EFBIG, EIO) instead of hiding it behind a fine status.
class DescriptorOutputStream : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (int fileDescriptor) : descriptor (fileDescriptor) {}

    bool write (const void* data, size_t numBytes) override
    {
        if (error != 0)
            return false;
        const auto* bytes = static_cast<const char*> (data);
        buffer.insert (buffer.end(), bytes, bytes + numBytes);
        position += (juce::int64) numBytes;
        return buffer.size() < flushThreshold || drain();
    }

    void flush() override { drain(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    // Writes what is buffered; false (with `error` set) when the system refused any of it.
    bool drain()
    {
        size_t done = 0;
        while (error == 0 && done < buffer.size())
        {
            const auto n = ::write (descriptor, buffer.data() + done, buffer.size() - done);
            if (n > 0)
                done += (size_t) n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                error = n < 0 ? errno : ENOSPC; // a write of nothing: the disk took no more
        }
        buffer.clear();
        return error == 0;
    }

    int error = 0;

private:
    static constexpr size_t flushThreshold = 1 << 16;
    int descriptor;
    std::vector<char> buffer;
    juce::int64 position = 0;
};

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// The path a chain of symbolic links finally names (relative links count from their own folder).
// False with `error` set when a link cannot be read or the chain is longer than 40 links.
bool followLinks (std::string& path, int& error)
{
    for (int hops = 0; hops <= 40; ++hops)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return true;

        std::vector<char> destination ((size_t) info.st_size + 256);
        const auto length = ::readlink (path.c_str(), destination.data(), destination.size());
        if (length < 0)
        {
            error = errno;
            return false;
        }
        const std::string linked (destination.data(), (size_t) length);
        path = ! linked.empty() && linked[0] == '/' ? linked : folderOf (path) + "/" + linked;
    }
    error = ELOOP;
    return false;
}

juce::Result failure (int errorNumber)
{
    return juce::Result::fail (describeFileError (errorNumber));
}
} // namespace

juce::Result writeFileAtomically (const juce::File& target, const juce::String& temporaryExtension,
                                  const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (target.getFullPathName().isEmpty())
        return juce::Result::fail ("the file has no name");

    // A link is written through: its target is the file replaced, and the temporary file goes
    // beside that, so the final rename never crosses file systems (a cross-device move degrades to
    // a copy that a crash can leave half-written) and the link itself stays.
    auto path = target.getFullPathName().toStdString();
    int error = 0;
    if (! followLinks (path, error))
        return failure (error);

    struct stat replaced {};
    bool replacing = false;
    if (::stat (path.c_str(), &replaced) == 0)
    {
        if (S_ISDIR (replaced.st_mode))
            return juce::Result::fail (folderInTheWayReason());
        replacing = S_ISREG (replaced.st_mode);
    }

    const auto folder = folderOf (path);
    struct stat folderInfo {};
    if (::stat (folder.c_str(), &folderInfo) != 0)
        return failure (errno);
    if (! S_ISDIR (folderInfo.st_mode))
        return failure (ENOTDIR);

    // The folder is opened first: a rename is on the disk only once its folder is synced, and a
    // folder that cannot be opened (no descriptor left) is found before anything is changed.
    const int folderDescriptor = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return failure (errno);
    const auto closeFolder = [folderDescriptor] { ::close (folderDescriptor); };

    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        temporary = folder + "/temp_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16).toStdString()
                  + "." + temporaryExtension.toStdString();
        descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
        {
            error = errno;
            closeFolder();
            return failure (error);
        }
    }
    if (descriptor < 0)
    {
        closeFolder();
        return failure (EEXIST);
    }

    bool written = false;
    {
        DescriptorOutputStream out (descriptor);
        written = writeContent (out);
        written = out.drain() && written;
        error = out.error;
    }

    if (written && replacing)
    {
        // The replacement keeps what the replaced file had: its owner where we may set it (root
        // saving into a user's folder), then its permission bits.
        if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid())
        {
            [[maybe_unused]] const auto owned = ::fchown (descriptor, replaced.st_uid, replaced.st_gid);
        }
        if (::fchmod (descriptor, replaced.st_mode & 07777) != 0 && error == 0)
            error = errno;
    }
    // The data reaches the disk before the name does: a crash after the rename never leaves an
    // empty file. (File systems without fsync answer EINVAL.)
    if (written && error == 0 && syncDescriptor (descriptor) != 0 && errno != EINVAL)
        error = errno;
    if (::close (descriptor) != 0 && written && error == 0)
        error = errno;
    if (written && error == 0 && ::rename (temporary.c_str(), path.c_str()) != 0)
        error = errno;

    if (written && error == 0)
    {
        // The new name reaches the disk with its folder: until then a power loss can bring back the
        // old file (or none) after the save was reported done.
        error = syncFolderDescriptor (folderDescriptor);
        closeFolder();
        return error == 0 ? juce::Result::ok() : failure (error);
    }

    closeFolder();
    ::unlink (temporary.c_str());
    if (error != 0)
        return failure (error);
    return juce::Result::fail ("the content could not be written");
}

juce::Result writeXmlFileAtomically (const juce::XmlElement& element, const juce::File& target,
                                     const juce::String& temporaryExtension)
{
    return writeFileAtomically (target, temporaryExtension, [&element] (juce::OutputStream& out)
    {
        element.writeTo (out, juce::XmlElement::TextFormat());
        return true;
    });
}

int linkOrCopyFile (const juce::File& original, const juce::MemoryBlock& bytes, const juce::File& copy)
{
    const auto from = original.getFullPathName().toStdString();
    const auto to = copy.getFullPathName().toStdString();

    // A second name for the same bytes: nothing is read or written, and nothing can be half done.
    if (::linkat (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const auto linkError = errno;
    if (linkError != EXDEV && linkError != EPERM && linkError != EMLINK && linkError != EOPNOTSUPP && linkError != ENOTSUP)
        return linkError;

    // No hard link here (another file system, or one without them): the bytes that were read.
    struct stat info {};
    const auto mode = ::stat (from.c_str(), &info) == 0 ? (mode_t) (info.st_mode & 0777) : (mode_t) 0600;
    const int descriptor = ::open (to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor < 0)
        return errno;
    int error = 0;
    {
        DescriptorOutputStream out (descriptor);
        out.write (bytes.getData(), bytes.getSize());
        if (! out.drain())
            error = out.error;
    }
    if (error == 0 && syncDescriptor (descriptor) != 0 && errno != EINVAL)
        error = errno;
    if (::close (descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink (to.c_str());
    return error;
}

int removeStaleTemporaryFiles (const juce::File& folder, const juce::String& temporaryExtension, int minimumAgeSeconds)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return 0;

    const auto suffix = "." + temporaryExtension;
    const auto now = std::time (nullptr);
    int removed = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "temp_*" + suffix))
    {
        const auto name = file.getFileName();
        const auto digits = name.substring (5, name.length() - suffix.length());
        if (! name.endsWith (suffix) || digits.isEmpty() || ! digits.containsOnly ("0123456789abcdefABCDEF"))
            continue;

        // Only regular files of ours, never what a link points at.
        struct stat info {};
        const auto path = file.getFullPathName();
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        if (now - info.st_mtime < (std::time_t) minimumAgeSeconds)
            continue;
        if (::unlink (path.toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}

// ---- the lock between processes -----------------------------------------------------------------

namespace
{
enum class LockWait
{
    taken,
    busy,       // still held by another when the deadline passed
    unsupported // the file system has no such locks
};

// Polls flock on a descriptor until it is taken or the deadline passes.
LockWait waitForLock (int descriptor, std::chrono::steady_clock::time_point deadline)
{
    auto pause = std::chrono::microseconds (100);
    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return LockWait::taken;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return LockWait::unsupported;
        if (std::chrono::steady_clock::now() >= deadline)
            return LockWait::busy;
        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, std::chrono::microseconds (2000));
    }
}
} // namespace

InterProcessFileLock::InterProcessFileLock (const juce::File& lockFile, int timeoutMs)
{
    const auto path = lockFile.getFullPathName().toStdString();
    descriptor = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        // A lock file that exists in a folder we may not write still locks when opened to read.
        const auto openError = errno;
        descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
        {
            status = failure (openError);
            return;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    // Polling alone is unfair: a holder that takes the lock again right after releasing it (one
    // change after another) can starve a waiter for as long as it goes on. So a waiter first takes
    // a gate (a lock on the folder itself) and holds it while it waits for the lock file: a holder
    // coming back must pass the gate, which opens only once that waiter has the lock.
    const int gate = ::open (folderOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool gateTaken = false;
    if (gate >= 0)
    {
        const auto passed = waitForLock (gate, deadline);
        if (passed == LockWait::busy)
        {
            ::close (gate);
            status = juce::Result::fail (busyReason());
            return;
        }
        gateTaken = passed == LockWait::taken;
    }

    const auto waited = waitForLock (descriptor, deadline);
    locked = waited == LockWait::taken;
    if (waited == LockWait::busy)
        status = juce::Result::fail (busyReason());
    // (unsupported: no such locks on this file system; the holder goes on unlocked)

    if (gate >= 0)
    {
        if (gateTaken)
            ::flock (gate, LOCK_UN);
        ::close (gate);
    }
}

InterProcessFileLock::~InterProcessFileLock()
{
    if (descriptor < 0)
        return;
    if (locked)
        ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
}

juce::String InterProcessFileLock::busyReason()
{
    return "another VORTANE window kept the files busy";
}

} // namespace vortane
