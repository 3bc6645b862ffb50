#pragma once

#include "state/FolderWatcher.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vortane
{

// Watches the user preset folder while an editor is open and answers every change directly inside
// it with `onFolderChanged` (the StateManager passes its rescan of the user presets, which also
// creates the folder again when it went missing). The StateManager owns one, starts it when an
// editor is built and stops it when the editor or the StateManager itself goes away.
//
// `onFolderChanged` runs on the watcher's own thread. Stopping withdraws the shared alive flag
// before the watcher is destroyed, and destroying the watcher joins its thread: once stop returns,
// `onFolderChanged` is not running and will not be called again until the next start.
class PresetFolderWatch
{
public:
    PresetFolderWatch (juce::File folderToWatch, std::function<void()> onFolderChanged);
    ~PresetFolderWatch(); // stops a running watch

    PresetFolderWatch (const PresetFolderWatch&) = delete;
    PresetFolderWatch& operator= (const PresetFolderWatch&) = delete;

    // Message thread. Creates the folder when it is missing and watches it; a second start while
    // watching does nothing, and a folder that cannot be watched leaves it not watching.
    void startWatching();

    // Message thread. Harmless when not watching.
    void stopWatching();

    // Message thread.
    bool isWatching() const noexcept { return preset_watcher != nullptr; }

private:
    // The listener handed to the watcher; it reaches its owner only while the alive flag it was
    // built with can still be locked.
    class PresetDirectoryListener : public FolderWatchListener
    {
    public:
        PresetDirectoryListener (std::function<void()> onFolderChanged, std::weak_ptr<bool> aliveFlag);
        ~PresetDirectoryListener() override;

        void handleFileAction (WatchId watchId, const std::string& directory, const std::string& filename,
                               FileAction action, const std::string& oldFilename) override;
        void handleMissedFileActions (WatchId watchId, const std::string& directory) override;

    private:
        void notifyOwner();

        std::function<void()> owner;
        std::weak_ptr<bool> alive;
    };

    const juce::File user_presets_folder;
    const std::function<void()> folder_changed;

    std::unique_ptr<FolderWatcher> preset_watcher;
    std::unique_ptr<PresetDirectoryListener> preset_listener;
    WatchId preset_watch_id = -1;
    std::shared_ptr<bool> watch_alive = std::make_shared<bool> (true);
};

} // namespace vortane
