/*
 * Reduces each folder event, lost ones included, to one callback without arguments on the watcher
 * thread. Starting builds a watcher and a listener that holds only a weak reference to the alive
 * flag; stopping takes them down in reverse. A non-null watcher is what counts as watching, so a
 * failed start has to clear it.
 */
#include "state/PresetFolderWatch.h"

namespace vortane
{

PresetFolderWatch::PresetDirectoryListener::PresetDirectoryListener (std::function<void()> onFolderChanged,
                                                                     std::weak_ptr<bool> aliveFlag)
    : owner (std::move (onFolderChanged)), alive (std::move (aliveFlag))
{
}

PresetFolderWatch::PresetDirectoryListener::~PresetDirectoryListener() = default;

void PresetFolderWatch::PresetDirectoryListener::handleFileAction (WatchId, const std::string&, const std::string&,
                                                                   FileAction, const std::string&)
{
    notifyOwner();
}

void PresetFolderWatch::PresetDirectoryListener::handleMissedFileActions (WatchId, const std::string&)
{
    notifyOwner();
}

void PresetFolderWatch::PresetDirectoryListener::notifyOwner()
{
    // Holding the locked flag keeps the owner's stop from completing in the middle of the call.
    if (const auto lockedAlive = alive.lock())
    {
        if (owner)
            owner();
    }
}

PresetFolderWatch::PresetFolderWatch (juce::File folderToWatch, std::function<void()> onFolderChanged)
    : user_presets_folder (std::move (folderToWatch)), folder_changed (std::move (onFolderChanged))
{
}

PresetFolderWatch::~PresetFolderWatch()
{
    stopWatching();
}

void PresetFolderWatch::startWatching()
{
    if (preset_watcher != nullptr)
        return;

    preset_watcher = std::make_unique<FolderWatcher>();
    preset_listener = std::make_unique<PresetDirectoryListener> (folder_changed, std::weak_ptr<bool> (watch_alive));

    if (user_presets_folder.getFullPathName().isEmpty() || ! user_presets_folder.exists())
        user_presets_folder.createDirectory(); // a failure shows up as a failed watch below

    preset_watch_id = preset_watcher->addWatch (user_presets_folder.getFullPathName().toStdString(),
                                                preset_listener.get());

    if (preset_watch_id < 0)
    {
        // Back to null, so that a later start tries again instead of returning early.
        preset_watcher.reset();
        preset_listener.reset();
        return;
    }

    preset_watcher->watch();
}

void PresetFolderWatch::stopWatching()
{
    if (preset_watcher == nullptr)
        return;

    if (preset_watch_id >= 0)
    {
        // Waits for a running callback to end, so the caller must not hold a lock that the
        // callback needs.
        preset_watcher->removeWatch (preset_watch_id);
        preset_watch_id = -1;
    }

    watch_alive.reset();
    preset_watcher.reset(); // joins the watcher thread
    // Freed after the join, because the watcher keeps only a raw pointer to it.
    preset_listener.reset();
    // The next start needs a fresh flag: a listener built on the expired one would drop its
    // events.
    watch_alive = std::make_shared<bool> (true);
}

} // namespace vortane
