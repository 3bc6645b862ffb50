#include "state/UpdateChecker.h"
#include "state/StateFiles.h"

#include <algorithm>
#include <cstring>

namespace vortane
{

namespace
{

    // JUCE's JSON parser recurses once per nested array or object and reads numbers into fixed-size
    // integers without a check. An answer it could not read safely is no version answer: nested
    // deeper than `depthLimit` (brackets inside strings count too), an integer part of more than 18
    // digits, an exponent of more than nine significant digits, or a minus sign not followed by a digit.
    bool jsonIsSafeToParse (const char* text, size_t length, int depthLimit)
    {
        const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
        int depth = 0;
        char quote = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == '\\')
                    ++i;
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[' || c == '{')
            {
                if (++depth > depthLimit)
                    return false;
            }
            else if (c == ']' || c == '}')
                depth = std::max (0, depth - 1);
            else if (c == '-')
            {
                // JUCE's parser takes whatever follows a minus sign (after white space) as the first
                // digit of an integer, so "-.0222..." overflows it; JSON wants a digit right there.
                if (i + 1 >= length || ! isDigit (text[i + 1]))
                    return false;
            }
            else if (isDigit (c))
            {
                const char before = i > 0 ? text[i - 1] : 0;
                const bool exponent = before == 'e' || before == 'E'
                                      || ((before == '+' || before == '-') && i > 1 && (text[i - 2] == 'e' || text[i - 2] == 'E'));
                // Only digits after "<digit>." are a fraction that JUCE reads as a double.
                const bool fraction = before == '.' && i > 1 && isDigit (text[i - 2]);
                size_t j = i;
                int significant = 0;
                for (; j < length && isDigit (text[j]); ++j)
                    if (significant > 0 || text[j] != '0')
                        ++significant;
                if ((exponent && significant > 9) || (! exponent && ! fraction && j - i > 18))
                    return false;
                i = j - 1;
            }
        }
        return true;
    }

    // JUCE loads libcurl only when the first request is made, and dereferences its symbol table
    // without a check when the library is missing; ask for it first so a machine without libcurl
    // simply gets no answer instead of a crash on the pool thread.
    // Asked once per process: two instances checking at once would otherwise load and unload the
    // library on two threads together, and the TLS libraries it pulls in do not take that well.
    bool networkLibraryAvailable()
    {
       #if JUCE_USE_CURL && JUCE_LOAD_CURL_SYMBOLS_LAZILY
        static const bool available = []
        {
            for (const auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            {
                juce::DynamicLibrary library;
                if (library.open (name))
                    return true;
            }
            return false;
        }();
        return available;
       #else
        return true;
       #endif
    }

} // namespace

// One request on a thread of its own; the thread ends when the request is done. It works only on
// its own copies, so it never touches the checker.
class UpdateChecker::RequestThread final : public juce::Thread
{
public:
    RequestThread (juce::String urlToAsk, std::function<void (const juce::String&)> answerCallback)
        : juce::Thread ("Version check"), url (std::move (urlToAsk)), callback (std::move (answerCallback))
    {
    }

    ~RequestThread() override { stopThread (jobExitWaitMs); }

    void run() override
    {
        // Keeps the transfer going while this thread has not been asked to exit.
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withNumRedirectsToFollow (maxRedirects)
                                 .withProgressCallback ([this] (int, int) { return ! threadShouldExit(); });

        if (! networkLibraryAvailable())
            return;

        const auto stream = juce::URL (url).createInputStream (options);
        if (stream == nullptr || threadShouldExit())
            return;

        const auto versionText = readLatestVersion (*stream);
        if (versionText.isEmpty())
            return;

        juce::MessageManager::callAsync ([callback = callback, versionText] { callback (versionText); });
    }

private:
    const juce::String url;
    const std::function<void (const juce::String&)> callback;
};

UpdateChecker::UpdateChecker (juce::String serviceBaseAddress) : baseAddress (std::move (serviceBaseAddress)) {}

UpdateChecker::~UpdateChecker()
{
    // An answer still on its way to the message thread must not reach this object any more.
    liveness.reset();

    std::vector<std::unique_ptr<RequestThread>> running;
    {
        const std::lock_guard<std::mutex> lock (requestsMutex);
        running.swap (requests);
    }
    // Ask every request to stop first, so that they wind down together.
    for (auto& request : running)
        request->signalThreadShouldExit();
    running.clear();
}

juce::String UpdateChecker::readLatestVersion (juce::InputStream& stream)
{
    juce::MemoryOutputStream body;
    char chunk[512]; // small, so a trickling server cannot delay a requested exit for long

    for (;;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return {};

        const int bytesRead = stream.read (chunk, static_cast<int> (sizeof (chunk)));
        if (bytesRead <= 0)
            break;

        body.write (chunk, static_cast<size_t> (bytesRead));

        // A version answer is tiny; anything this large is not one, however it ends.
        if (body.getDataSize() > static_cast<size_t> (UpdateChecker::maxResponseBytes))
            return {};
    }

    // Only well-formed UTF-8 without zero bytes is checked and parsed: JUCE's decoding of broken or
    // overlong sequences can yield characters its parser reads as digits, which the check below would not see.
    const auto* text = static_cast<const char*> (body.getData());
    const auto length = body.getDataSize();
    if (std::memchr (text, 0, length) != nullptr || ! isWellFormedUtf8 (text, length)
        || ! jsonIsSafeToParse (text, length, maxJsonDepth))
        return {};

    const auto parsed = juce::JSON::parse (body.toUTF8());
    if (parsed.isObject() && parsed.hasProperty ("latestVersion"))
        return parsed["latestVersion"].toString();

    return {};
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

    auto request = std::make_unique<RequestThread> (url, std::move (callback));
    std::vector<std::unique_ptr<RequestThread>> finished;
    {
        const std::lock_guard<std::mutex> lock (requestsMutex);
        // Requests whose thread has ended are dropped here (their threads are gone already).
        for (auto it = requests.begin(); it != requests.end();)
        {
            if ((*it)->isThreadRunning())
            {
                ++it;
                continue;
            }
            finished.push_back (std::move (*it));
            it = requests.erase (it);
        }
        request->startThread();
        requests.push_back (std::move (request));
    }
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
    const std::lock_guard<std::mutex> lock (requestsMutex);
    return std::any_of (requests.begin(), requests.end(),
                        [] (const auto& request) { return request->isThreadRunning(); });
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
