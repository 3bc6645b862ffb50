#include "state/UpdateChecker.h"

namespace vortane
{

namespace
{
    // Returns the "latestVersion" text of a version answer, or empty text.
    juce::String readLatestVersion (juce::InputStream& stream)
    {
        juce::MemoryOutputStream body;
        char chunk[512]; // small, so a trickling server cannot delay a requested exit for long

        for (;;)
        {
            if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob(); job != nullptr && job->shouldExit())
                return {};

            const int bytesRead = stream.read (chunk, static_cast<int> (sizeof (chunk)));
            if (bytesRead <= 0)
                break;

            body.write (chunk, static_cast<size_t> (bytesRead));

            // A version answer is tiny; anything this large is not one, however it ends.
            if (body.getDataSize() > static_cast<size_t> (UpdateChecker::maxResponseBytes))
                return {};
        }

        const auto parsed = juce::JSON::parse (body.toUTF8());
        if (parsed.isObject() && parsed.hasProperty ("latestVersion"))
            return parsed["latestVersion"].toString();

        return {};
    }

    // JUCE loads libcurl only when the first request is made, and dereferences its symbol table
    // without a check when the library is missing; ask for it first so a machine without libcurl
    // simply gets no answer instead of a crash on the pool thread.
    bool networkLibraryAvailable()
    {
       #if JUCE_USE_CURL && JUCE_LOAD_CURL_SYMBOLS_LAZILY
        for (const auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
        {
            juce::DynamicLibrary library;
            if (library.open (name))
                return true;
        }
        return false;
       #else
        return true;
       #endif
    }

    // Keeps the transfer going while the pool job running it has not been asked to exit.
    std::function<bool (int, int)> abortWhenInterrupted()
    {
        auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        return [job] (int, int) { return job == nullptr || ! job->shouldExit(); };
    }
} // namespace

UpdateChecker::UpdateChecker (juce::String serviceBaseAddress) : baseAddress (std::move (serviceBaseAddress)) {}

UpdateChecker::~UpdateChecker()
{
    // An answer still on its way to the message thread must not reach this object any more.
    liveness.reset();
    pool.removeAllJobs (true, jobExitWaitMs);
}

void UpdateChecker::checkForUpdate()
{
    std::weak_ptr<bool> alive = liveness;
    fetchLatestVersionAsync ([this, alive] (const juce::String& versionText) {
        if (alive.expired())
            return;
        handleLatestVersion (versionText);
    });
}

void UpdateChecker::fetchLatestVersionAsync (std::function<void (const juce::String&)> callback)
{
    const auto url = makeRequestUrl (baseAddress);
    if (url.isEmpty())
        return;

    // The job works only on its own copies, so it never touches the checker.
    pool.addJob ([url, callback = std::move (callback)] {
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withNumRedirectsToFollow (maxRedirects)
                                 .withProgressCallback (abortWhenInterrupted());

        if (! networkLibraryAvailable())
            return;

        const auto stream = juce::URL (url).createInputStream (options);
        if (stream == nullptr)
            return;

        const auto versionText = readLatestVersion (*stream);
        if (versionText.isEmpty())
            return;

        juce::MessageManager::callAsync ([callback, versionText] { callback (versionText); });
    });
}

void UpdateChecker::handleLatestVersion (const juce::String& versionText)
{
    if (parseVersion (versionText) <= currentVersionPacked)
        return;

    {
        const std::lock_guard<std::mutex> lock (latestVersionMutex);
        latestVersion = versionText;
    }

    if (onUpdateAvailable)
        onUpdateAvailable();
}

juce::String UpdateChecker::getLatestVersion() const
{
    const std::lock_guard<std::mutex> lock (latestVersionMutex);
    return latestVersion;
}

bool UpdateChecker::isRequestPending() const
{
    return pool.getNumJobs() > 0;
}

std::int32_t UpdateChecker::parseVersion (const juce::String& text)
{
    // Split at every dot, keeping empty pieces.
    juce::StringArray pieces;
    int start = 0;
    for (;;)
    {
        const int dot = text.indexOfChar (start, '.');
        if (dot < 0)
        {
            pieces.add (text.substring (start));
            break;
        }
        pieces.add (text.substring (start, dot));
        start = dot + 1;
    }

    if (pieces.size() != 3)
        return 0;

    std::int32_t result = 0;
    for (const auto& piece : pieces)
    {
        if (piece.isEmpty() || ! piece.containsOnly ("0123456789"))
            return 0;

        // Stop accumulating past 255 so that long digit strings cannot overflow.
        int value = 0;
        for (const auto character : piece)
        {
            value = value * 10 + static_cast<int> (character - '0');
            if (value > 255)
                return 0;
        }

        result = result * 256 + value;
    }

    return result;
}

juce::String UpdateChecker::makeRequestUrl (const juce::String& serviceBaseAddress)
{
    const bool isHttp = serviceBaseAddress.startsWithIgnoreCase ("http://")
                        || serviceBaseAddress.startsWithIgnoreCase ("https://");
    if (! isHttp)
        return {};

    return serviceBaseAddress + "/version";
}

juce::String UpdateChecker::makeUpdateNotice (const juce::String& version)
{
    return "Update available: v" + version;
}

} // namespace vortane
