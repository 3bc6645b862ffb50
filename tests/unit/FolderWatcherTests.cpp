/*
 * Runs a folder watcher, and the preset watch class, against real folders on disk. A test makes a
 * temporary folder, starts watching it with a listener or callback, changes files and waits for
 * the report. Reports are handled as coming from another thread, so the recording helpers guard
 * their state with a mutex and wake the test through a condition variable. Where silence is
 * expected, a second watcher and a marker file tell when earlier changes have been delivered.
 * Folder, listener and watcher are declared in that order, so the watcher is destroyed first,
 * while the listener it points to still exists.
 */
#include "state/FolderWatcher.h"
#include "state/PresetFolderWatch.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using vortane::FileAction;
using vortane::FolderWatcher;
using vortane::FolderWatchListener;
using vortane::PresetFolderWatch;
using vortane::WatchId;

namespace
{
// An upper limit, not a delay: waits end as soon as their condition holds, so ten seconds pass
// only when the awaited thing does not happen.
constexpr auto boundedWait = std::chrono::seconds (10);

// One reported change. The strings are copies, because the listener receives references that need
// not outlive its call.
struct Event
{
    WatchId watchId;
    std::string directory;
    std::string filename;
    FileAction action;
    std::string oldFilename;
};

// Records every reported change and lets a test wait (bounded) for one to arrive.
class RecordingListener : public FolderWatchListener
{
public:
    void handleFileAction (WatchId watchId, const std::string& directory, const std::string& filename,
                           FileAction action, const std::string& oldFilename) override
    {
        // Runs before the event is stored and outside the mutex, so a test can block in here while
        // snapshot() and waitFor() stay usable. The function object itself is read without a lock,
        // hence the rule to set it before the watch starts.
        if (onCall)
            onCall();
        {
            const std::lock_guard<std::mutex> lock (mutex);
            events.push_back ({ watchId, directory, filename, action, oldFilename });
        }
        // Notified after the lock is released, so a woken waiter does not run straight into a held
        // mutex.
        condition.notify_all();
    }

    // Lost events are not recorded; a test waiting for one of them ends with a failed wait.
    void handleMissedFileActions (WatchId, const std::string&) override {}

    // Searches the whole history on each wake-up, so an event that arrived before the call counts
    // too. Returns false on timeout. The predicate runs with the mutex held and must not call
    // snapshot() or waitFor() on the same listener, as the mutex is not recursive.
    bool waitFor (const std::function<bool (const Event&)>& matches)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return condition.wait_for (lock, boundedWait, [&] {
            for (const auto& event : events)
                if (matches (event))
                    return true;
            return false;
        });
    }

    bool waitForFile (const std::string& filename)
    {
        return waitFor ([&] (const Event& e) { return e.filename == filename; });
    }

    // Returns a copy, so callers can loop over it without the lock while more events come in.
    std::vector<Event> snapshot()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }

    std::function<void()> onCall; // set before the watch starts

private:
    std::mutex mutex;
    std::condition_variable condition;
    std::vector<Event> events;
};

// ctest runs tests in parallel processes: each folder must be unique across processes, or one
// test's files show up in another's watch (a plain "first free name" races between processes).
class TemporaryFolder
{
public:
    TemporaryFolder() : folder (makeUniqueFolder()) {}
    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File folder;

private:
    static juce::File makeUniqueFolder()
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal. It picks the name and creates the folder in one step, which leaves
        // no gap for a parallel process to take the same name.
        char pattern[] = "/tmp/vortane-watch-XXXXXX";
        const char* created = ::mkdtemp (pattern);
        return juce::File (juce::String (created != nullptr ? created : "/tmp/vortane-watch-fallback"));
    }
};

void writeText (const juce::File& file, const juce::String& text)
{
    // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE (file.replaceWithText (text));
}

// A second, independent watcher on the same folder: once it has seen a marker file, the kernel
// has delivered every earlier change of the folder, so silence elsewhere is real silence.
class Observer
{
public:
    explicit Observer (const juce::File& folder)
    {
        // The watch begins here, so an Observer has to be built before the change whose delivery
        // it should confirm. If the watch could not be added, sawMarker() times out and returns
        // false.
        id = watcher.addWatch (folder.getFullPathName().toStdString(), &listener);
        watcher.watch();
    }

    // Call this after the changes under test: the marker proves the delivery of what happened
    // before it, not of what comes later.
    bool sawMarker (const juce::File& folder, const std::string& name)
    {
        folder.getChildFile (name).create();
        return listener.waitForFile (name);
    }

    // Declared before the watcher so that it is destroyed after it; the watcher holds a pointer to
    // it.
    RecordingListener listener;
    FolderWatcher watcher;
    WatchId id = -1;
};

// One file operation and the report it must cause.
struct ActionCase
{
    const char* name;
    std::vector<const char*> existingFiles;
    // Receives a second, unwatched folder as well, for moves that cross the border of the watch.
    std::function<void (const juce::File& folder, const juce::File& elsewhere)> change;
    FileAction expectedAction;
    const char* expectedFilename;
    // Empty unless the change is a rename inside the folder, where it holds the name before the
    // move.
    const char* expectedOldFilename;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo (const ActionCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class FolderWatcherActions : public ::testing::TestWithParam<ActionCase>
{
};
} // namespace

TEST_P (FolderWatcherActions, ChangeInsideTheFolderReachesTheListener)
{
    const auto& testCase = GetParam();
    TemporaryFolder temp;
    TemporaryFolder elsewhere;
    // Written before the watch exists, so the creation of these files is not part of what the
    // listener sees.
    for (const auto* name : testCase.existingFiles)
        writeText (temp.folder.getChildFile (name), "before");

    RecordingListener listener;
    FolderWatcher watcher;
    const auto id = watcher.addWatch (temp.folder.getFullPathName().toStdString(), &listener);
    ASSERT_GE (id, 0);
    watcher.watch();

    testCase.change (temp.folder, elsewhere.folder);

    // Waits for the expected pair of action and name and not for the first event, since one
    // operation may be reported as several events.
    const bool arrived = listener.waitFor ([&] (const Event& e) {
        return e.action == testCase.expectedAction && e.filename == testCase.expectedFilename;
    });
    ASSERT_TRUE (arrived) << testCase.name;

    for (const auto& e : listener.snapshot())
    {
        // Further events are tolerated; the checks below apply to those that match the expected
        // action and name.
        if (e.action != testCase.expectedAction || e.filename != testCase.expectedFilename)
            continue;
        EXPECT_EQ (e.watchId, id);
        // The directory is reported with a trailing slash although it was registered without one.
        EXPECT_EQ (e.directory, temp.folder.getFullPathName().toStdString() + "/");
        EXPECT_EQ (e.oldFilename, testCase.expectedOldFilename);
    }
}

INSTANTIATE_TEST_SUITE_P (
    FileActions,
    FolderWatcherActions,
    ::testing::Values (
        ActionCase { "create", {}, [] (const juce::File& f, const juce::File&) { ASSERT_TRUE (f.getChildFile ("new.vortane").create()); },
                     FileAction::Add, "new.vortane", "" },
        ActionCase { "delete", { "old.vortane" },
                     [] (const juce::File& f, const juce::File&) { ASSERT_TRUE (f.getChildFile ("old.vortane").deleteFile()); },
                     FileAction::Delete, "old.vortane", "" },
        ActionCase { "modify", { "edit.vortane" },
                     [] (const juce::File& f, const juce::File&) { ASSERT_TRUE (f.getChildFile ("edit.vortane").appendText ("more")); },
                     FileAction::Modified, "edit.vortane", "" },
        ActionCase { "rename", { "before.vortane" },
                     [] (const juce::File& f, const juce::File&) {
                         ASSERT_TRUE (f.getChildFile ("before.vortane").moveFileTo (f.getChildFile ("after.vortane")));
                     },
                     FileAction::Moved, "after.vortane", "before.vortane" },
        ActionCase { "move out", { "leaving.vortane" },
                     [] (const juce::File& f, const juce::File& elsewhere) {
                         // The file gets a new name on its way out, which shows that the delete is
                         // reported under the name it had in the watched folder.
                         ASSERT_TRUE (f.getChildFile ("leaving.vortane").moveFileTo (elsewhere.getChildFile ("left.vortane")));
                     },
                     FileAction::Delete, "leaving.vortane", "" },
        ActionCase { "create folder", {}, [] (const juce::File& f, const juce::File&) { f.getChildFile ("Sub").createDirectory(); },
                     FileAction::Add, "Sub", "" }),
    [] (const auto& info) {
        // GoogleTest names may not contain spaces, so "move out" becomes "move_out".
        auto name = std::string (info.param.name);
        for (auto& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// The counterpart of the "move out" case: the old place lies outside the watch, so the report must
// be a plain add without an old filename, not a move.
TEST (FolderWatcher, MoveInFromAnotherFolderIsAnAdd)
{
    TemporaryFolder temp;
    TemporaryFolder elsewhere;
    const auto source = elsewhere.folder.getChildFile ("arriving.vortane");
    writeText (source, "x");

    RecordingListener listener;
    FolderWatcher watcher;
    ASSERT_GE (watcher.addWatch (temp.folder.getFullPathName().toStdString(), &listener), 0);
    watcher.watch();

    ASSERT_TRUE (source.moveFileTo (temp.folder.getChildFile ("arriving.vortane")));
    EXPECT_TRUE (listener.waitFor ([] (const Event& e) {
        return e.action == FileAction::Add && e.filename == "arriving.vortane" && e.oldFilename.empty();
    }));
}

TEST (FolderWatcher, FilesInSubfoldersAreNotReported)
{
    TemporaryFolder temp;
    const auto sub = temp.folder.getChildFile ("Factory");
    // Subfolder and file exist before the watch starts; otherwise the add of "Factory" itself
    // would be a legitimate event and break the check that the marker is the sole name reported.
    ASSERT_TRUE (sub.createDirectory());
    writeText (sub.getChildFile ("existing.vortane"), "x");

    RecordingListener listener;
    FolderWatcher watcher;
    ASSERT_GE (watcher.addWatch (temp.folder.getFullPathName().toStdString(), &listener), 0);
    watcher.watch();

    // Create, modify and delete are each tried below the watched folder, as any of them could leak
    // through on its own.
    writeText (sub.getChildFile ("nested.vortane"), "x");
    ASSERT_TRUE (sub.getChildFile ("existing.vortane").appendText ("y"));
    ASSERT_TRUE (sub.getChildFile ("existing.vortane").deleteFile());

    // Events of one folder arrive in order, so once the marker is in, nothing nested came before it.
    ASSERT_TRUE (temp.folder.getChildFile ("marker").create());
    ASSERT_TRUE (listener.waitForFile ("marker"));

    for (const auto& e : listener.snapshot())
        EXPECT_EQ (e.filename, "marker") << "reported a change below the watched folder: " << e.filename;
}

// The errors must come from addWatch() itself, so watch() is not called here.
TEST (FolderWatcher, AddWatchErrors)
{
    TemporaryFolder temp;
    RecordingListener listener;
    FolderWatcher watcher;

    const auto missing = temp.folder.getChildFile ("missing").getFullPathName().toStdString();
    EXPECT_EQ (watcher.addWatch (missing, &listener), FolderWatcher::errorNotFound);
    EXPECT_EQ (watcher.addWatch ("", &listener), FolderWatcher::errorNotFound);

    const auto file = temp.folder.getChildFile ("plain.txt");
    writeText (file, "x");
    // An existing regular file gives the same error as a missing path: only a folder can be
    // watched.
    EXPECT_EQ (watcher.addWatch (file.getFullPathName().toStdString(), &listener), FolderWatcher::errorNotFound);

    const auto path = temp.folder.getFullPathName().toStdString();
    EXPECT_GE (watcher.addWatch (path, &listener), 0);
    // The first registration succeeded, so the same path is now refused as a repeat.
    EXPECT_EQ (watcher.addWatch (path, &listener), FolderWatcher::errorRepeated);
}

TEST (FolderWatcher, RemovedWatchReportsNothingMore)
{
    TemporaryFolder temp;
    RecordingListener listener;
    FolderWatcher watcher;
    const auto id = watcher.addWatch (temp.folder.getFullPathName().toStdString(), &listener);
    ASSERT_GE (id, 0);
    watcher.watch();

    writeText (temp.folder.getChildFile ("first"), "x");
    ASSERT_TRUE (listener.waitForFile ("first"));

    watcher.removeWatch (id);
    // Counted after removeWatch() has returned, so reports that came in before that point are
    // allowed.
    const auto countAtRemoval = listener.snapshot().size();

    // Built after the removal and before the next change: it sees "second" and the marker while
    // the removed listener must see neither.
    Observer observer (temp.folder);
    writeText (temp.folder.getChildFile ("second"), "x");
    ASSERT_TRUE (observer.sawMarker (temp.folder, "marker"));
    EXPECT_EQ (listener.snapshot().size(), countAtRemoval);
}

TEST (FolderWatcher, StoppingWithoutAnyEventReturns)
{
    TemporaryFolder temp;
    // Shared ownership, because a stop that hangs would leave the detached thread running after
    // this test has returned, still using the listener and the promise.
    auto listener = std::make_shared<RecordingListener>();
    const auto path = temp.folder.getFullPathName().toStdString();

    auto done = std::make_shared<std::promise<void>>();
    auto stopped = done->get_future();
    std::thread ([listener, path, done] {
        {
            FolderWatcher watcher;
            EXPECT_GE (watcher.addWatch (path, listener.get()), 0);
            watcher.watch();
        } // nothing happened in the folder: the stop must not wait for an event
        // Set after the inner scope has closed, so a ready future means the watcher's destructor
        // has returned. The thread is detached because joining it would turn a hanging stop into a
        // hanging test.
        done->set_value();
    }).detach();

    EXPECT_EQ (stopped.wait_for (boundedWait), std::future_status::ready);
}

TEST (FolderWatcher, NoEventsAfterStop)
{
    TemporaryFolder temp;
    RecordingListener listener;
    {
        FolderWatcher watcher;
        ASSERT_GE (watcher.addWatch (temp.folder.getFullPathName().toStdString(), &listener), 0);
        watcher.watch();
        writeText (temp.folder.getChildFile ("before-stop"), "x");
        ASSERT_TRUE (listener.waitForFile ("before-stop"));
    }
    // Taken after the watcher's destructor, so events delivered during the stop are included and
    // just later ones would change the count.
    const auto countAtStop = listener.snapshot().size();

    Observer observer (temp.folder);
    writeText (temp.folder.getChildFile ("after-stop"), "x");
    ASSERT_TRUE (temp.folder.getChildFile ("before-stop").deleteFile());
    ASSERT_TRUE (observer.sawMarker (temp.folder, "marker"));

    EXPECT_EQ (listener.snapshot().size(), countAtStop);
}

// A stop that did not join could return while the listener still runs on the watcher thread.
TEST (FolderWatcher, StopWaitsForARunningListenerCall)
{
    TemporaryFolder temp;
    RecordingListener listener;
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> callFinished { false };
    std::atomic<bool> firstCall { true };

    listener.onCall = [&] {
        // One file write can cause several events, and setting a promise twice throws, so later
        // calls return at once.
        if (! firstCall.exchange (false))
            return;
        entered.set_value();
        // Bounded, so that a test which gives up before the release does not leave the watcher
        // thread, and with it the watcher's destructor, blocked forever.
        releaseFuture.wait_for (boundedWait);
        // Widen the window in which a non-joining stop would already have returned.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        callFinished = true;
    };

    auto watcher = std::make_unique<FolderWatcher>();
    ASSERT_GE (watcher->addWatch (temp.folder.getFullPathName().toStdString(), &listener), 0);
    watcher->watch();
    writeText (temp.folder.getChildFile ("block"), "x");
    ASSERT_EQ (entered.get_future().wait_for (boundedWait), std::future_status::ready);

    std::atomic<bool> finishedWhenStopReturned { false };
    // The stop gets a thread of its own because it is expected to block until the callback ends,
    // and this thread still has to release that callback.
    std::thread stopper ([&] {
        watcher.reset();
        // Read right after the destructor returns: true if the stop waited for the callback, false
        // if it came back during the 20 ms sleep.
        finishedWhenStopReturned = callFinished.load();
    });
    release.set_value();
    stopper.join();

    EXPECT_TRUE (finishedWhenStopReturned.load());
}

// -------------------------------------------------------------------------------------------------

namespace
{
// Counts the watch's callbacks and lets a test wait (bounded) for the count to grow.
class CallbackCounter
{
public:
    // The returned function captures this, so the counter must outlive the watch it is given to;
    // the tests declare it first.
    std::function<void()> callback()
    {
        return [this] {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                ++count;
            }
            condition.notify_all();
        };
    }

    // Compares with an earlier count instead of waiting for an exact one, because a single file
    // change may call back more than once.
    bool waitForMoreThan (int previous)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return condition.wait_for (lock, boundedWait, [&] { return count > previous; });
    }

    int current()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return count;
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int count = 0;
};
} // namespace

TEST (PresetFolderWatch, ChangeInTheFolderCallsBack)
{
    TemporaryFolder temp;
    CallbackCounter counter;
    PresetFolderWatch watch (temp.folder, counter.callback());

    watch.startWatching();
    ASSERT_TRUE (watch.isWatching());

    writeText (temp.folder.getChildFile ("Mine.vortane"), "x");
    EXPECT_TRUE (counter.waitForMoreThan (0));
}

TEST (PresetFolderWatch, StartCreatesAMissingFolder)
{
    TemporaryFolder temp;
    // Two levels are missing, "Presets" and "User", so starting has to create the parent as well.
    const auto user = temp.folder.getChildFile ("Presets").getChildFile ("User");
    CallbackCounter counter;
    PresetFolderWatch watch (user, counter.callback());

    watch.startWatching();
    EXPECT_TRUE (user.isDirectory());
    EXPECT_TRUE (watch.isWatching());
}

TEST (PresetFolderWatch, UnwatchableFolderLeavesItNotWatching)
{
    TemporaryFolder temp;
    const auto blocker = temp.folder.getChildFile ("file");
    writeText (blocker, "x");
    CallbackCounter counter;
    // A regular file stands where the parent folder would have to be, so "User" can be neither
    // created nor watched.
    PresetFolderWatch watch (blocker.getChildFile ("User"), counter.callback());

    watch.startWatching();
    EXPECT_FALSE (watch.isWatching());
    // Stopping without a running watch must be accepted and leave the state as it is.
    watch.stopWatching();
    EXPECT_FALSE (watch.isWatching());
}

TEST (PresetFolderWatch, NoCallbackAfterStopAndAFreshWatchAfterRestart)
{
    TemporaryFolder temp;
    CallbackCounter counter;
    PresetFolderWatch watch (temp.folder, counter.callback());

    watch.startWatching();
    watch.startWatching(); // one watch at most
    writeText (temp.folder.getChildFile ("one.vortane"), "x");
    ASSERT_TRUE (counter.waitForMoreThan (0));

    watch.stopWatching();
    // A second stop in a row must do no harm either.
    watch.stopWatching();
    EXPECT_FALSE (watch.isWatching());
    // Read after the stop, so callbacks that were still finishing are part of the count.
    const int countAtStop = counter.current();

    Observer observer (temp.folder);
    writeText (temp.folder.getChildFile ("two.vortane"), "x");
    ASSERT_TRUE (observer.sawMarker (temp.folder, "marker"));
    EXPECT_EQ (counter.current(), countAtStop);

    // Reopening the editor starts again with a fresh alive flag.
    watch.startWatching();
    ASSERT_TRUE (watch.isWatching());
    writeText (temp.folder.getChildFile ("three.vortane"), "x");
    // Measured against countAtStop and not 0, since the callbacks of the first session would
    // already satisfy the latter.
    EXPECT_TRUE (counter.waitForMoreThan (countAtStop));
}

TEST (PresetFolderWatch, StopWaitsForARunningCallback)
{
    TemporaryFolder temp;
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> firstCall { true };
    std::atomic<bool> callFinished { false };

    // The callback reports that it is running, waits for its release and sets its flag last. It
    // captures the locals above by reference, so they are declared before the watch and outlive
    // it. Calls after the first return at once, as the promise can be set a single time.
    PresetFolderWatch watch (temp.folder, [&] {
        if (! firstCall.exchange (false))
            return;
        entered.set_value();
        releaseFuture.wait_for (boundedWait);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        callFinished = true;
    });
    watch.startWatching();
    writeText (temp.folder.getChildFile ("a.vortane"), "x");
    ASSERT_EQ (entered.get_future().wait_for (boundedWait), std::future_status::ready);

    std::atomic<bool> finishedWhenStopReturned { false };
    // stopWatching() should block here until the callback is done, so it cannot run on the thread
    // that sets release. If it returned early, the flag would still be false.
    std::thread stopper ([&] {
        watch.stopWatching();
        finishedWhenStopReturned = callFinished.load();
    });
    release.set_value();
    stopper.join();

    EXPECT_TRUE (finishedWhenStopReturned.load());
}
