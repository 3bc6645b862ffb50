/*
 * Brings a Factory folder in line with a library's `.vortane` files, using a manifest of relative
 * paths as the memory between two runs. The new file list is gathered first, because the clean-up
 * compares the old manifest with it; stale files are then deleted, the new ones copied, and the
 * manifest is written last. A failed copy or folder creation ends the run with a message, and
 * `written` then holds what was created up to that point.
 */
#include "PresetInstall.h"

namespace vortane::presets
{
namespace
{
// A manifest line names one file below Factory by its relative path, nothing else: a damaged or
// edited manifest must never make the install delete anything outside what it put there.
std::optional<juce::File> listedFile (const juce::File& factory, const juce::String& line)
{
    if (line.isEmpty() || line.startsWithChar ('/') || line.containsChar ('\\') || line.containsChar (':')
        || line.startsWithChar ('~') || ! line.endsWith (".vortane"))
        return std::nullopt;
    // `Drums/../x.vortane` fails on its dots-only segment, and `a//b.vortane` on its empty one.
    for (const auto& segment : juce::StringArray::fromTokens (line, "/", {}))
        if (segment.isEmpty() || segment.containsOnly ("."))
            return std::nullopt;
    const auto file = factory.getChildFile (line);
    if (! file.isAChildOf (factory) || file.isSymbolicLink())
        return std::nullopt;
    return file;
}

// Creates the folder and its missing parents, listing each one it creates, outermost first.
bool createFolder (const juce::File& folder, juce::Array<juce::File>* written)
{
    if (folder.isDirectory())
        return true;
    const auto parent = folder.getParentDirectory();
    // A file system root is its own parent, which ends the recursion when no ancestor exists.
    if (parent == folder || ! createFolder (parent, written) || folder.createDirectory().failed())
        return false;
    if (written != nullptr)
        written->add (folder);
    return true;
}
} // namespace

juce::Result installFactoryLibrary (const juce::File& libraryRoot, const juce::File& presetsFolder,
                                    juce::StringArray& installedFolders, juce::Array<juce::File>* written)
{
    installedFolders.clear();
    const auto source = libraryRoot.getChildFile ("Factory");
    if (! source.isDirectory())
        return juce::Result::fail ("no factory library at " + source.getFullPathName());

    const auto target = presetsFolder.getChildFile ("Factory");
    if (! createFolder (target, written))
        return juce::Result::fail ("cannot create " + target.getFullPathName());

    juce::StringArray files;
    for (const auto& file : source.findChildFiles (juce::File::findFiles, true, "*.vortane"))
        files.add (file.getRelativePathFrom (source).replaceCharacter ('\\', '/'));
    // Directory order depends on the file system; sorting keeps the manifest the same from run to
    // run.
    files.sort (true);

    // The files of the last install that this one does not bring go, then the folders they leave empty.
    const auto manifest = target.getChildFile (installManifestName);
    juce::StringArray previous;
    manifest.readLines (previous);
    previous.trim();
    for (const auto& line : previous)
    {
        const auto file = listedFile (target, line);
        if (! file.has_value() || files.contains (line) || ! file->existsAsFile())
            continue;
        file->deleteFile();
        // Climbs from the deleted file's folder and stops before `target`, which is no child of
        // itself. A folder holding just hidden files counts as empty here, but deleteFile refuses
        // a directory with content, so it stays.
        for (auto folder = file->getParentDirectory(); folder.isAChildOf (target); folder = folder.getParentDirectory())
            if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) != 0
                || ! folder.deleteFile())
                break;
    }

    for (const auto& relative : files)
    {
        const auto from = source.getChildFile (relative);
        const auto to = target.getChildFile (relative);
        if (! createFolder (to.getParentDirectory(), written) || ! from.copyFileTo (to))
            return juce::Result::fail ("cannot install " + to.getFullPathName());
        if (written != nullptr)
            written->add (to);
        // `Drums/Kicks/a.vortane` reports `Drums`; a file directly in Factory reports no folder.
        const auto folder = relative.upToFirstOccurrenceOf ("/", false, false);
        if (relative.containsChar ('/'))
            installedFolders.addIfNotAlreadyThere (folder);
    }

    if (! manifest.replaceWithText (files.joinIntoString ("\n") + "\n"))
        return juce::Result::fail ("cannot write " + manifest.getFullPathName());
    if (written != nullptr)
        written->add (manifest);
    return juce::Result::ok();
}
} // namespace vortane::presets
