#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vortane
{

// Asks the version service once whether a newer release than this build exists. The request runs
// on a thread of its own that exists only while the request does (a checker without a usable
// address never starts one), the answer is handled on the message thread, and every failure is
// silent: nothing changes and nothing is reported.
//
// Owned by the StateManager, which passes the service's base address (the build setting
// vortane::build::versionServiceUrl; empty means "never ask"), sets onUpdateAvailable and calls
// checkForUpdate once. Construction and destruction on the message thread.
class UpdateChecker
{
public:
    // This build's own version, 1.1.0, packed as parseVersion packs.
    static constexpr std::int32_t currentVersionPacked = 0x010100;
    // Bodies above this size are not a version answer and are dropped unread.
    static constexpr int maxResponseBytes = 64 * 1024;
    // Answers nested deeper than this (arrays and objects) are not a version answer.
    static constexpr int maxJsonDepth = 64;
    // Short, because destroying the checker waits for a request that is still connecting.
    static constexpr int connectionTimeoutMs = 2000;
    static constexpr int maxRedirects = 5;
    static constexpr int jobExitWaitMs = 15000;

    explicit UpdateChecker (juce::String serviceBaseAddress);
    ~UpdateChecker(); // drops a queued request and waits for a running one

    UpdateChecker (const UpdateChecker&) = delete;
    UpdateChecker& operator= (const UpdateChecker&) = delete;

    // Message thread. Starts the one check; with an address that is empty or not http(s), nothing
    // is requested.
    void checkForUpdate();

    // Message thread. Starts the request on its own thread, which ends once the request is done;
    // `callback` later runs on the message thread with a non-empty "latestVersion" text, or never.
    void fetchLatestVersionAsync (std::function<void (const juce::String&)> callback);

    // Message thread. Stores `versionText` and calls onUpdateAvailable when it is newer than this build.
    void handleLatestVersion (const juce::String& versionText);

    // Any thread. The newer version exactly as received; empty until one arrived.
    juce::String getLatestVersion() const;

    // Any thread. True while a request is running.
    bool isRequestPending() const;

    // Any thread. The "latestVersion" text of a version answer read to its end from `stream`, or
    // empty text for anything else: no JSON object, no such property, more than maxResponseBytes,
    // invalid UTF-8, nested deeper than maxJsonDepth, or a number JUCE's parser cannot read safely (an integer of
    // more than 18 digits, an exponent of more than nine).
    // Stops early, with empty text, when it runs on a thread that has been asked to exit.
    static juce::String readLatestVersion (juce::InputStream& stream);

    // Any thread. "a.b.c" with three decimal numbers of at most 255 packed as a*65536 + b*256 + c;
    // 0 for any other text.
    static std::int32_t parseVersion (const juce::String& text);

    // Any thread. The request's address: base address + "/version", or empty when the base address
    // is empty or its scheme is not http or https.
    static juce::String makeRequestUrl (const juce::String& serviceBaseAddress);

    // Any thread. The notice the editor shows for a newer version.
    static juce::String makeUpdateNotice (const juce::String& version);

    // Set by the owner on the message thread before checkForUpdate; called on the message thread.
    std::function<void()> onUpdateAvailable;

private:
    class RequestThread;

    const juce::String baseAddress;
    mutable std::mutex requestsMutex;
    std::vector<std::unique_ptr<RequestThread>> requests; // message thread adds and removes
    mutable std::mutex latestVersionMutex;
    juce::String latestVersion;
    std::shared_ptr<bool> liveness = std::make_shared<bool> (true);
};

} // namespace vortane
