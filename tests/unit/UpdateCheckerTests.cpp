/*
 * Tests the update checker over real loopback sockets and judges it by the version it stores, the
 * notifications it gives and the threads it leaves behind. A typical test starts a local server
 * with a canned response, sets the callback, asks once, then pumps the JUCE message loop until the
 * request is over and a marker posted afterwards has run; results are read only after that. The
 * server runs on its own thread and shares its counters and request list with the test through
 * atomics and a mutex. The thread tests read the process's thread list under /proc, and take their
 * baseline count before the checker is built.
 */
#include "state/UpdateChecker.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using vortane::UpdateChecker;

namespace
{
// An upper limit for failing tests rather than a delay: the waits that use it return as soon as
// their condition holds.
constexpr int boundedWaitMs = 15000;

std::string httpResponse (int status, const std::string& reason, const std::string& body)
{
    // Content-Length counts the body's bytes, so {"latestVersion":"1.1.1"} is announced as 25.
    // "Connection: close" matches the server, which closes each connection after one response.
    return "HTTP/1.1 " + std::to_string (status) + " " + reason
           + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

// A tiny HTTP server on 127.0.0.1 with a port of the system's choice. It answers every connection
// with one fixed response (or, when told to stall, keeps the connection open without answering
// until it is stopped) and records the request lines it saw. Every wait is bounded.
class LocalHttpServer
{
public:
    // A failed bind, listen or pipe returns early with no thread started, and isRunning() then
    // reports false.
    explicit LocalHttpServer (std::string responseToSend, bool stall = false)
        : response (std::move (responseToSend)), stallRequests (stall)
    {
        listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt (listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname below reads back which one it
        // chose.
        address.sin_port = 0;
        if (::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (listenFd, 8) != 0)
            return;
        socklen_t length = sizeof (address);
        ::getsockname (listenFd, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        // The pipe must exist before the thread starts, because the thread's first wait already
        // polls its read end.
        if (::pipe (wakePipe) != 0)
            return;
        // Started last, when every member, including those declared after the thread, has been
        // initialised.
        thread = std::thread ([this] { run(); });
    }

    ~LocalHttpServer()
    {
        // The flag is set before the byte is written, so a thread woken by the pipe already sees
        // it. The byte is never read back: the pipe stays readable and makes each later
        // waitReadable() fail at once, whichever loop the thread is in.
        stopping = true;
        if (wakePipe[1] >= 0)
            [[maybe_unused]] const auto written = ::write (wakePipe[1], "x", 1);
        // Joining comes before closing, so the thread never polls a descriptor that is already
        // closed or has been reused.
        if (thread.joinable())
            thread.join();
        for (int fd : { listenFd, wakePipe[0], wakePipe[1] })
            if (fd >= 0)
                ::close (fd);
    }

    juce::String baseAddress() const { return "http://127.0.0.1:" + juce::String (port); }
    // Both parts are needed: when only the pipe fails, the port is already set but nothing serves
    // it.
    bool isRunning() const { return port > 0 && thread.joinable(); }

    std::vector<std::string> requestLines()
    {
        // Returns a copy made under the lock, since the server thread may be appending at the same
        // moment.
        const std::lock_guard<std::mutex> lock (mutex);
        return requests;
    }

    // Counts accepted connections, including those whose request is still being read or is being
    // stalled.
    int connectionCount() { return connections.load(); }

private:
    // Waits for `fd` to become readable; false when stopping or after `timeoutMs`.
    bool waitReadable (int fd, int timeoutMs)
    {
        // The pipe is polled beside the descriptor, so stopping cuts the wait short instead of
        // letting the timeout run out.
        pollfd fds[2] = { { fd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        // Stopping wins over data: with both readable the result is false. A failed poll gives
        // false too. An orderly close by the peer counts as readable, and the recv that follows
        // then returns 0.
        return ::poll (fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & POLLIN) != 0;
    }

    void run()
    {
        while (! stopping.load())
        {
            if (! waitReadable (listenFd, 100))
                continue;
            // Connections are served one at a time. A second client waits in the listen queue
            // until the first one's socket is closed.
            const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Counted before serving, so a test can see a stalled connection while serve() still
            // holds it.
            ++connections;
            serve (client);
            ::close (client);
        }
    }

    void serve (int client)
    {
        std::string request;
        char buffer[1024];
        // The blank line ends the header, which is all a GET request has. The size is checked
        // before each read, so the text can reach 16383 + 1024 = 17407 bytes at most.
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 16384)
        {
            // The five seconds apply to each read, not to the whole request.
            if (! waitReadable (client, 5000))
                return;
            const auto got = ::recv (client, buffer, sizeof (buffer), 0);
            if (got <= 0)
                return;
            request.append (buffer, static_cast<size_t> (got));
        }
        {
            // Recorded before any response goes out, so a test that has the answer also finds the
            // line. "GET /version HTTP/1.1" is kept without its line end and without the headers.
            const std::lock_guard<std::mutex> lock (mutex);
            requests.push_back (request.substr (0, request.find ("\r\n")));
        }

        if (stallRequests)
        {
            // Hold the connection open until the client gives up or the test ends.
            while (! stopping.load() && waitReadable (client, 100) && ::recv (client, buffer, sizeof (buffer), 0) > 0)
            {
            }
            // The loop above ends after 100 ms of silence, so this one does the real holding. It
            // polls in 100 ms slices until the socket turns readable, which a close by the client
            // also causes, or until the server stops.
            while (! stopping.load() && ! waitReadable (client, 100))
            {
            }
            return;
        }

        size_t sent = 0;
        // One send may take only part of a large response, such as the 70000-byte padding case, so
        // the offset moves on by what was accepted.
        while (sent < response.size())
        {
            // Without MSG_NOSIGNAL, sending to a client that has already closed would raise
            // SIGPIPE and end the whole test process.
            const auto n = ::send (client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return; // the client stopped reading
            sent += static_cast<size_t> (n);
        }
        ::shutdown (client, SHUT_WR);
        // Let the client read everything before the socket closes.
        while (waitReadable (client, 2000) && ::recv (client, buffer, sizeof (buffer), 0) > 0)
        {
        }
    }

    const std::string response;
    const bool stallRequests;
    // -1 means not open; the destructor closes only descriptors of 0 or more, so a half-finished
    // setup is cleaned up too.
    int listenFd = -1;
    int wakePipe[2] = { -1, -1 };
    int port = 0;
    std::thread thread;
    std::atomic<bool> stopping { false };
    std::atomic<int> connections { 0 };
    // Guards the request list, which the server thread writes and the test thread reads.
    std::mutex mutex;
    std::vector<std::string> requests;
};

// Runs the message loop until `done` holds or the bound runs out.
bool pumpMessagesUntil (const std::function<bool()>& done)
{
    // Must be called on the message thread, because the loop below dispatches messages itself.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (boundedWaitMs);
    // The condition is tested before anything is dispatched, so one that already holds returns
    // true without running a single message.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Messages are delivered in order: once a marker posted now has run, every answer posted earlier
// has been handled.
bool drainMessages()
{
    // The flag is shared with the marker: if the wait runs out, the marker may still be queued
    // after this function returns and needs a live target.
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return pumpMessagesUntil ([ran] { return *ran; });
}

// Lets the checker finish its one request and handles whatever it posted to the message thread.
bool waitUntilAnswerHandled (const UpdateChecker& checker)
{
    // Both steps are needed, in this order: the request can be over while its answer still waits
    // in the message queue. A timeout in the first skips the second.
    return pumpMessagesUntil ([&] { return ! checker.isRequestPending(); }) && drainMessages();
}

// The threads this process runs now.
bool threadNamesContain (const juce::String& name)
{
    bool found = false;
    // Linux lists each thread as a folder here, whose comm file holds the thread's name and a line
    // end, hence the trim. Names are cut to 15 characters, so a longer one would never match.
    if (DIR* tasks = ::opendir ("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir (tasks))
            if (entry->d_name[0] != '.')
                found = found || juce::File ("/proc/self/task/" + juce::String (entry->d_name) + "/comm").loadFileAsString().trim() == name;
        ::closedir (tasks);
    }
    return found;
}

int threadCount()
{
    // Stays 0 when the folder cannot be opened, which callers must not take for a real count.
    int count = 0;
    if (DIR* tasks = ::opendir ("/proc/self/task"))
    {
        while (const dirent* entry = ::readdir (tasks))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir (tasks);
    }
    return count;
}

// Counts the process's threads once JUCE's one shared timer thread runs: it starts on the message
// loop after the first timer anywhere in the process, so when an earlier test in the same process
// started a timer, it would otherwise start during a count and pass for a thread of the checker's.
int threadCountWithTheTimerThreadRunning()
{
    struct Idle : juce::Timer
    {
        void timerCallback() override {}
    } idle;
    // Starting the timer is enough to have the shared thread requested. It is stopped at once,
    // before the local object goes out of scope.
    idle.startTimer (1000);
    idle.stopTimer();
    drainMessages();
    // Waits at most 200 times 5 ms, one second in all, and then counts whether or not the thread
    // has appeared.
    for (int i = 0; i < 200 && threadNamesContain ("JUCE Timer") == false; ++i)
        juce::Thread::sleep (5);
    return threadCount();
}

// Waits (bounded) until the process runs `expected` threads; an ended thread may take a moment to go.
bool threadCountSettlesAt (int expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (boundedWaitMs);
    // Asks for the exact number, so a missing thread keeps it waiting as much as an extra one. It
    // only sleeps; no messages are dispatched meanwhile.
    while (threadCount() != expected)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

// A port on 127.0.0.1 on which nobody listens.
int closedPort()
{
    // Bound so that the system picks a free port, but never set to listen, so connecting to that
    // port is refused once the socket is closed.
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    socklen_t length = sizeof (address);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (fd);
    return ntohs (address.sin_port);
}

struct AnswerCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int status;
    std::string body;
    const char* expectedVersion; // empty: nothing flagged
};

// GoogleTest finds this through the argument's namespace; without it, a failing row would be
// printed as raw bytes.
void PrintTo (const AnswerCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class UpdateCheckerAnswers : public ::testing::TestWithParam<AnswerCase>
{
};
} // namespace

// The rows fit a build version of 1.1.0: 1.1.1 must be flagged and 1.1.0 must not. A bump of the
// project version therefore means revising the rows.
TEST_P (UpdateCheckerAnswers, OnlyANewerVersionIsFlagged)
{
    const auto& testCase = GetParam();
    LocalHttpServer server (httpResponse (testCase.status, testCase.status == 200 ? "OK" : "Not Found", testCase.body));
    ASSERT_TRUE (server.isRunning());

    // Declared before the checker, as is the server, so both outlive it and the callback's
    // reference stays valid.
    int notifications = 0;
    UpdateChecker checker (server.baseAddress());
    checker.onUpdateAvailable = [&] { ++notifications; };
    checker.checkForUpdate();

    ASSERT_TRUE (waitUntilAnswerHandled (checker));
    // Shows that the server was really asked; otherwise the rows that expect nothing would also
    // pass without any request.
    ASSERT_EQ (server.connectionCount(), 1);
    EXPECT_EQ (server.requestLines().at (0), "GET /version HTTP/1.1");

    const juce::String expected (testCase.expectedVersion);
    EXPECT_EQ (checker.getLatestVersion(), expected);
    EXPECT_EQ (notifications, expected.isEmpty() ? 0 : 1);
    if (expected.isNotEmpty())
    {
        // The notice keeps the text as the server sent it: 01.02.03 gives "Update available:
        // v01.02.03".
        EXPECT_EQ (UpdateChecker::makeUpdateNotice (checker.getLatestVersion()), "Update available: v" + expected);
    }
}

// Each rejected body breaks one rule. The oversized one holds valid JSON of 25 bytes followed by
// 70000 spaces, so only its length of 70025 can be the reason for refusing it.
INSTANTIATE_TEST_SUITE_P (
    VersionAnswers,
    UpdateCheckerAnswers,
    ::testing::Values (
        AnswerCase { "newer_patch", 200, R"({"latestVersion":"1.1.1"})", "1.1.1" },
        AnswerCase { "same_version", 200, R"({"latestVersion":"1.1.0"})", "" },
        AnswerCase { "older_version", 200, R"({"latestVersion":"0.9.9"})", "" },
        AnswerCase { "leading_zeros_kept", 200, R"({"latestVersion":"01.02.03"})", "01.02.03" },
        AnswerCase { "two_digit_minor", 200, R"({"latestVersion":"1.10.0", "notes":"x"})", "1.10.0" },
        AnswerCase { "two_components", 200, R"({"latestVersion":"1.2"})", "" },
        AnswerCase { "component_above_255", 200, R"({"latestVersion":"1.256.0"})", "" },
        AnswerCase { "leading_v", 200, R"({"latestVersion":"v1.2.0"})", "" },
        AnswerCase { "numeric_value", 200, R"({"latestVersion":2})", "" },
        AnswerCase { "array_top_level", 200, R"(["2.0.0"])", "" },
        AnswerCase { "string_top_level", 200, R"("2.0.0")", "" },
        AnswerCase { "missing_property", 200, R"({"version":"2.0.0"})", "" },
        AnswerCase { "malformed_json", 200, R"({"latestVersion":"2.0.0")", "" },
        AnswerCase { "oversized_body", 200, R"({"latestVersion":"2.0.0"})" + std::string (70000, ' '), "" },
        AnswerCase { "not_found_page", 404, "<html><body>404 Not Found</body></html>", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (UpdateChecker, BodyJustUnderTheCapIsRead)
{
    // 64 KiB in total, padding included: still an answer.
    std::string body = R"({"latestVersion":"2.0.0"})";
    // Fills the body to exactly maxResponseBytes, so the limit itself is still allowed. JSON
    // permits trailing spaces, which leaves the content valid.
    body += std::string (static_cast<size_t> (UpdateChecker::maxResponseBytes) - body.size(), ' ');
    LocalHttpServer server (httpResponse (200, "OK", body));

    UpdateChecker checker (server.baseAddress());
    checker.checkForUpdate();
    ASSERT_TRUE (waitUntilAnswerHandled (checker));
    EXPECT_EQ (checker.getLatestVersion(), "2.0.0");
}

TEST (UpdateChecker, ClosedPortFlagsNothing)
{
    int notifications = 0;
    // The connection is refused, so this also checks that a failed request stops being pending.
    UpdateChecker checker ("http://127.0.0.1:" + juce::String (closedPort()));
    checker.onUpdateAvailable = [&] { ++notifications; };
    checker.checkForUpdate();

    ASSERT_TRUE (waitUntilAnswerHandled (checker));
    EXPECT_TRUE (checker.getLatestVersion().isEmpty());
    EXPECT_EQ (notifications, 0);
}

TEST (UpdateChecker, AddressesThatAreNotHttpAreNeverRequested)
{
    // The server would answer with a newer version, so an address that slipped through would show
    // up in its connection count.
    LocalHttpServer server (httpResponse (200, "OK", R"({"latestVersion":"2.0.0"})"));
    const auto hostAndPort = "127.0.0.1:" + server.baseAddress().fromLastOccurrenceOf (":", false, false);

    for (const auto& address : { juce::String(), "ftp://" + hostAndPort, juce::String ("file:///etc"), hostAndPort,
                                 "telnet://" + hostAndPort })
    {
        int notifications = 0;
        UpdateChecker checker (address);
        checker.onUpdateAvailable = [&] { ++notifications; };
        checker.checkForUpdate();

        // Checked before any message is dispatched: such an address must leave nothing pending as
        // soon as the call returns.
        EXPECT_FALSE (checker.isRequestPending()) << address;
        ASSERT_TRUE (drainMessages());
        EXPECT_EQ (notifications, 0) << address;
    }
    EXPECT_EQ (server.connectionCount(), 0);
}

TEST (UpdateChecker, RequestUrlAcceptsOnlyHttpAndHttps)
{
    EXPECT_EQ (UpdateChecker::makeRequestUrl ("http://127.0.0.1:8080"), "http://127.0.0.1:8080/version");
    EXPECT_EQ (UpdateChecker::makeRequestUrl ("https://example.invalid/api"), "https://example.invalid/api/version");
    // The scheme is matched without regard to case but is passed on as written.
    EXPECT_EQ (UpdateChecker::makeRequestUrl ("HTTPS://example.invalid"), "HTTPS://example.invalid/version");
    EXPECT_TRUE (UpdateChecker::makeRequestUrl ("").isEmpty());
    EXPECT_TRUE (UpdateChecker::makeRequestUrl ("file:///tmp").isEmpty());
    EXPECT_TRUE (UpdateChecker::makeRequestUrl ("ftp://example.invalid").isEmpty());
    EXPECT_TRUE (UpdateChecker::makeRequestUrl ("example.invalid").isEmpty());
    // Beginning with "http" is not enough; the scheme has to match as a whole.
    EXPECT_TRUE (UpdateChecker::makeRequestUrl ("httpx://example.invalid").isEmpty());
}

// Each number takes one byte, the first one highest, so 1.10.0 gives 0x010A00 and comparing the
// packed integers orders versions by number. Zero is also the answer for text that is not a
// version, so 0.0.0 cannot be told from a failure.
TEST (UpdateChecker, ParseVersionPacksThreeNumbersUpTo255)
{
    struct Case
    {
        const char* text;
        std::int32_t packed;
    };
    // The limit of 255 keeps a number inside its byte: 256 added in the middle place would carry
    // over and turn 1.256.0 into 0x020000, the value of 2.0.0. Spaces, signs, letters and a wrong
    // count of parts are refused rather than skipped.
    const Case cases[] = {
        { "1.1.0", 0x010100 },    { "1.1.1", 0x010101 },  { "1.10.0", 0x010A00 }, { "2.0.0", 0x020000 },
        { "01.02.03", 0x010203 }, { "255.255.255", 0xFFFFFF }, { "0.0.0", 0 },    { "1.2", 0 },
        { "1.2.3.4", 0 },         { "1..3", 0 },          { "1.256.0", 0 },      { "v1.2.0", 0 },
        { " 1.2.0", 0 },          { "1.2.0 ", 0 },        { "-1.2.0", 0 },       { "1.2.x", 0 },
        { "", 0 },                { "99999999999.0.0", 0 }, { "2", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::parseVersion (c.text), c.packed) << '"' << c.text << '"';
}

TEST (UpdateChecker, ComparesAgainstTheBuildsOwnVersion)
{
    // One version for hosts, the help panel and the update check: bumping the project version must
    // not leave the checker announcing the release it is.
    EXPECT_EQ (UpdateChecker::currentVersionPacked, UpdateChecker::parseVersion (vortane::build::productVersion));
    // Equality alone would also hold if both sides were 0, and against 0 every valid version from
    // the server would look newer.
    EXPECT_NE (UpdateChecker::currentVersionPacked, 0);
}

// Checks that instances share neither their request nor their answer: one server sees two
// connections, and each checker stores the version and notifies once.
TEST (UpdateChecker, TwoInstancesEachAskAndEachFlag)
{
    LocalHttpServer server (httpResponse (200, "OK", R"({"latestVersion":"1.2.0"})"));
    int firstNotified = 0;
    int secondNotified = 0;
    UpdateChecker first (server.baseAddress());
    UpdateChecker second (server.baseAddress());
    first.onUpdateAvailable = [&] { ++firstNotified; };
    second.onUpdateAvailable = [&] { ++secondNotified; };
    first.checkForUpdate();
    second.checkForUpdate();

    ASSERT_TRUE (waitUntilAnswerHandled (first));
    ASSERT_TRUE (waitUntilAnswerHandled (second));
    EXPECT_EQ (server.connectionCount(), 2);
    EXPECT_EQ (first.getLatestVersion(), "1.2.0");
    EXPECT_EQ (second.getLatestVersion(), "1.2.0");
    EXPECT_EQ (firstNotified, 1);
    EXPECT_EQ (secondNotified, 1);
}

TEST (UpdateChecker, AnswerArrivingAfterDestructionDoesNothing)
{
    LocalHttpServer server (httpResponse (200, "OK", R"({"latestVersion":"2.0.0"})"));
    // Shared with the callback, so a late call would still count into live memory and fail the
    // check below.
    auto notifications = std::make_shared<int> (0);

    {
        UpdateChecker checker (server.baseAddress());
        checker.onUpdateAvailable = [notifications] { ++*notifications; };
        checker.checkForUpdate();
        // Let the request finish without running the message loop: its answer is now queued.
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (boundedWaitMs);
        // Only yields; pumping messages here would deliver the answer while the checker still
        // exists and defeat the test.
        while (checker.isRequestPending() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        ASSERT_FALSE (checker.isRequestPending());
        ASSERT_EQ (server.connectionCount(), 1);
    }

    // The queued answer is delivered here, after the checker has been destroyed at the end of the
    // block above.
    ASSERT_TRUE (drainMessages());
    EXPECT_EQ (*notifications, 0);
}

TEST (UpdateChecker, DestroyingDuringAStalledRequestReturnsAndFlagsNothing)
{
    // The response is empty because a stalling server never sends it.
    LocalHttpServer server ({}, true);
    auto notifications = std::make_shared<int> (0);
    {
        UpdateChecker checker (server.baseAddress());
        checker.onUpdateAvailable = [notifications] { ++*notifications; };
        checker.checkForUpdate();
        // Destroy only once the request is really on the wire.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.connectionCount() == 1; }));
    }
    // Anything the interrupted request may have posted is handled before the counter is read.
    ASSERT_TRUE (drainMessages());
    EXPECT_EQ (*notifications, 0);
}

// 32 instances without a version-service address: not one thread among them.
TEST (UpdateCheckerThreads, WithoutAnAddressNoThreadIsStarted)
{
    const int before = threadCountWithTheTimerThreadRunning();
    // A count of 0 would mean the thread list could not be read, and the comparisons below would
    // then pass without checking anything.
    ASSERT_GT (before, 0);
    {
        std::vector<std::unique_ptr<UpdateChecker>> checkers;
        for (int i = 0; i < 32; ++i)
        {
            checkers.push_back (std::make_unique<UpdateChecker> (juce::String()));
            checkers.back()->checkForUpdate();
        }
        // Compared while all 32 instances are alive and have been asked, and once more after their
        // destruction.
        EXPECT_EQ (threadCount(), before);
        EXPECT_FALSE (checkers.front()->isRequestPending());
    }
    EXPECT_EQ (threadCount(), before);
}

// With an address, the request runs on one thread of its own, which ends with the request while
// the checker lives on; answered or not, nothing stays behind.
TEST (UpdateCheckerThreads, TheRequestThreadEndsWhenItsRequestIsDone)
{
    for (const bool answered : { true, false })
    {
        // Started in both rounds, also when its address is not used, and before the baseline is
        // taken, so its own thread is already part of that count.
        LocalHttpServer server (httpResponse (200, "OK", R"({"latestVersion":"2.0.0"})"));
        ASSERT_TRUE (server.isRunning());
        const auto address = answered ? server.baseAddress() : "http://127.0.0.1:" + juce::String (closedPort());
        const int before = threadCountWithTheTimerThreadRunning();

        UpdateChecker checker (address);
        EXPECT_EQ (threadCount(), before) << "constructing starts nothing";
        checker.checkForUpdate();
        EXPECT_TRUE (checker.isRequestPending());

        ASSERT_TRUE (waitUntilAnswerHandled (checker));
        EXPECT_EQ (checker.getLatestVersion(), answered ? "2.0.0" : "") << address;
        // The request stops being pending slightly before its thread is gone, so the count is
        // given time to settle. The checker is still in scope here, which shows that the thread
        // ends without the destructor's help.
        EXPECT_TRUE (threadCountSettlesAt (before)) << address << ": " << threadCount() << " threads, " << before << " before";
    }
}
