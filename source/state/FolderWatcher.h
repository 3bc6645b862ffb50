#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vortane
{

// Identifier of one watch; negative values are the errors of FolderWatcher::addWatch.
using WatchId = std::int32_t;

enum class FileAction
{
    Add = 1, // created, or moved in from elsewhere
    Delete = 2, // deleted, or moved out of the watched folder
    Modified = 3,
    Moved = 4 // renamed inside the watched folder; the old name is reported too
};

// Receives the changes of a FolderWatcher, always on the watcher's own thread.
class FolderWatchListener
{
public:
    virtual ~FolderWatchListener() = default;

    // A file (or folder) directly inside the watched folder changed. `directory` is the watched
    // folder as given to addWatch, ending in '/'; `oldFilename` is set for FileAction::Moved only.
    virtual void handleFileAction (WatchId watchId, const std::string& directory, const std::string& filename,
                                   FileAction action, const std::string& oldFilename) = 0;

    // The kernel's event queue overflowed, so some changes of the folder were lost.
    virtual void handleMissedFileActions (WatchId watchId, const std::string& directory) = 0;
};

// Watches folders for changes directly inside them (never their sub-folders), with Linux inotify,
// and reports them to a listener on one thread of its own. Construction and destruction, addWatch,
// removeWatch and watch belong to one owning thread (the message thread); the listener runs on the
// watcher's thread. Destruction stops and joins that thread without waiting for any event, so no
// listener is called once the destructor has returned.
class FolderWatcher
{
public:
    // Errors of addWatch.
    static constexpr WatchId errorNotFound = -1; // no folder at that path
    static constexpr WatchId errorRepeated = -2; // the folder is watched already
    static constexpr WatchId errorNotReadable = -4; // no rights, or too many watches
    static constexpr WatchId errorWatcherFailed = -6; // inotify or the wake-up descriptor is not available

    FolderWatcher();
    ~FolderWatcher();

    FolderWatcher (const FolderWatcher&) = delete;
    FolderWatcher& operator= (const FolderWatcher&) = delete;

    // Starts watching `directory` (UTF-8 path of an existing folder, not recursive) for `listener`,
    // which must outlive the watch. Returns the watch's id (>= 0) or one of the negative errors.
    WatchId addWatch (const std::string& directory, FolderWatchListener* listener);

    // Ends a watch. Once it returns, its listener is not called again (unless called from inside
    // that listener, where the current call simply finishes).
    void removeWatch (WatchId watchId);

    // Starts the watcher thread; events that happened since addWatch are reported then. Idempotent.
    void watch();

private:
    struct Watch
    {
        std::string directory;
        FolderWatchListener* listener;
    };

    enum class Wait
    {
        input,
        timeout,
        stop
    };

    void run();
    Wait waitForInput (int timeoutMs);
    void dispatchEvents (const char* data, std::size_t length);
    void report (WatchId watchId, const std::string& filename, FileAction action, const std::string& oldFilename);
    void reportMissedToAll();
    void forgetWatch (WatchId watchId);
    void flushPendingMoveAsDelete();

    // A watch id is the inotify watch descriptor itself.
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stopRequested { false };

    // Guards `watches`; never held while a listener runs.
    std::mutex watchesMutex;
    std::map<WatchId, Watch> watches;

    // Held by the watcher thread while it looks up and calls a listener, so that removeWatch can
    // wait for a running call of the removed watch to end.
    std::mutex dispatchMutex;

    // A "moved from" event whose "moved to" partner may still follow (watcher thread only).
    struct PendingMove
    {
        bool active = false;
        std::uint32_t cookie = 0;
        WatchId watchId = -1;
        std::string filename;
    };
    PendingMove pendingMove;
};

} // namespace vortane
