#include "state/FolderWatcher.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vortane
{

namespace
{
    constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM
                                        | IN_MOVED_TO | IN_ONLYDIR;

    // The kernel usually queues "moved from" and "moved to" of one rename back to back, but they can
    // land in different reads. This long we wait for the partner before calling it a deletion.
    constexpr int movePartnerWaitMs = 50;

    // The watcher whose listener the current thread is running, so removeWatch from inside a
    // listener does not wait for itself.
    thread_local const FolderWatcher* watcherInListener = nullptr;

    std::string withTrailingSlash (std::string path)
    {
        if (path.empty() || path.back() != '/')
            path.push_back ('/');
        return path;
    }
} // namespace

FolderWatcher::FolderWatcher()
{
    inotifyFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FolderWatcher::~FolderWatcher()
{
    if (thread.joinable())
    {
        stopRequested.store (true);
        const std::uint64_t one = 1;
        // A failed write can only mean the counter is already non-zero, which wakes the thread too.
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
        thread.join();
    }

    if (inotifyFd >= 0)
        ::close (inotifyFd);
    if (wakeFd >= 0)
        ::close (wakeFd);
}

WatchId FolderWatcher::addWatch (const std::string& directory, FolderWatchListener* listener)
{
    if (inotifyFd < 0 || wakeFd < 0 || listener == nullptr)
        return errorWatcherFailed;

    struct stat info {};
    if (directory.empty() || ::stat (directory.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return errorNotFound;

    const std::lock_guard<std::mutex> lock (watchesMutex);
    const int descriptor = ::inotify_add_watch (inotifyFd, directory.c_str(), watchMask);

    if (descriptor < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? errorNotFound : errorNotReadable;

    // inotify hands out the same descriptor for a folder that is watched already.
    if (watches.count (descriptor) != 0)
        return errorRepeated;

    watches[descriptor] = Watch { withTrailingSlash (directory), listener };
    return descriptor;
}

void FolderWatcher::removeWatch (WatchId watchId)
{
    // Inside a listener the dispatch lock is already ours; elsewhere it waits for a running call.
    std::unique_lock<std::mutex> dispatchLock (dispatchMutex, std::defer_lock);
    if (watcherInListener != this)
        dispatchLock.lock();

    const std::lock_guard<std::mutex> lock (watchesMutex);
    if (watches.erase (watchId) != 0)
        ::inotify_rm_watch (inotifyFd, watchId);
}

void FolderWatcher::watch()
{
    if (thread.joinable() || inotifyFd < 0 || wakeFd < 0)
        return;

    thread = std::thread ([this] { run(); });
}

FolderWatcher::Wait FolderWatcher::waitForInput (int timeoutMs)
{
    for (;;)
    {
        pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { inotifyFd, POLLIN, 0 } };
        const int ready = ::poll (fds, 2, timeoutMs);

        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || stopRequested.load() || (fds[0].revents & POLLIN) != 0)
            return Wait::stop; // a broken poll cannot be waited on any further either
        if (ready == 0)
            return Wait::timeout;
        if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return Wait::stop;
        return Wait::input;
    }
}

void FolderWatcher::run()
{
    // Large enough for many events at once; aligned as the kernel's records require.
    alignas (inotify_event) char buffer[16384];

    for (;;)
    {
        const auto wait = waitForInput (pendingMove.active ? movePartnerWaitMs : -1);

        if (wait == Wait::stop)
            return;

        if (wait == Wait::timeout)
        {
            flushPendingMoveAsDelete();
            continue;
        }

        const auto length = ::read (inotifyFd, buffer, sizeof (buffer));
        if (length <= 0)
            continue; // EAGAIN or EINTR: poll again

        dispatchEvents (buffer, static_cast<std::size_t> (length));
    }
}

void FolderWatcher::dispatchEvents (const char* data, std::size_t length)
{
    std::size_t offset = 0;

    while (offset + sizeof (inotify_event) <= length && ! stopRequested.load())
    {
        const auto* event = reinterpret_cast<const inotify_event*> (data + offset);
        offset += sizeof (inotify_event) + event->len;

        const std::string name = event->len > 0 ? std::string (event->name) : std::string();
        const bool completesMove = (event->mask & IN_MOVED_TO) != 0 && pendingMove.active
                                   && pendingMove.cookie == event->cookie && pendingMove.watchId == event->wd;

        if (pendingMove.active && ! completesMove)
            flushPendingMoveAsDelete();

        if ((event->mask & IN_Q_OVERFLOW) != 0)
        {
            reportMissedToAll();
            continue;
        }

        if ((event->mask & IN_IGNORED) != 0)
        {
            // The folder itself is gone (or the watch was removed): the kernel dropped the watch.
            forgetWatch (event->wd);
            continue;
        }

        if (name.empty())
            continue;

        if ((event->mask & IN_MOVED_FROM) != 0)
        {
            pendingMove = { true, event->cookie, event->wd, name };
        }
        else if ((event->mask & IN_MOVED_TO) != 0)
        {
            if (completesMove)
            {
                const auto oldName = pendingMove.filename;
                pendingMove = {};
                report (event->wd, name, FileAction::Moved, oldName);
            }
            else
            {
                report (event->wd, name, FileAction::Add, {});
            }
        }
        else if ((event->mask & IN_CREATE) != 0)
        {
            report (event->wd, name, FileAction::Add, {});
        }
        else if ((event->mask & IN_DELETE) != 0)
        {
            report (event->wd, name, FileAction::Delete, {});
        }
        else if ((event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0)
        {
            report (event->wd, name, FileAction::Modified, {});
        }
    }
}

void FolderWatcher::flushPendingMoveAsDelete()
{
    if (! pendingMove.active)
        return;

    const auto move = pendingMove;
    pendingMove = {};
    report (move.watchId, move.filename, FileAction::Delete, {});
}

void FolderWatcher::report (WatchId watchId, const std::string& filename, FileAction action,
                            const std::string& oldFilename)
{
    const std::lock_guard<std::mutex> dispatchLock (dispatchMutex);
    Watch target {};
    {
        const std::lock_guard<std::mutex> lock (watchesMutex);
        const auto found = watches.find (watchId);
        if (found == watches.end())
            return;
        target = found->second;
    }

    if (stopRequested.load())
        return;

    watcherInListener = this;
    target.listener->handleFileAction (watchId, target.directory, filename, action, oldFilename);
    watcherInListener = nullptr;
}

void FolderWatcher::reportMissedToAll()
{
    const std::lock_guard<std::mutex> dispatchLock (dispatchMutex);
    std::map<WatchId, Watch> targets;
    {
        const std::lock_guard<std::mutex> lock (watchesMutex);
        targets = watches;
    }

    for (const auto& [watchId, target] : targets)
    {
        if (stopRequested.load())
            return;

        // A listener may have removed a later watch meanwhile.
        {
            const std::lock_guard<std::mutex> lock (watchesMutex);
            if (watches.count (watchId) == 0)
                continue;
        }
        watcherInListener = this;
        target.listener->handleMissedFileActions (watchId, target.directory);
        watcherInListener = nullptr;
    }
}

void FolderWatcher::forgetWatch (WatchId watchId)
{
    const std::lock_guard<std::mutex> lock (watchesMutex);
    watches.erase (watchId);
}

} // namespace vortane
