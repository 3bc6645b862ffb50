// A user's presets and settings under write faults: a failure is reported and never shown as
// success, and nothing already stored is lost (the target name blocked by a folder, a full disk, a
// read-only folder, no file descriptor left; a settings.xml that cannot be read or is refused; two
// processes sharing the files; links, permission bits, temporary files left by a killed save, and
// the folder synced after a rename).

#include "PresetUiTestSupport.h"
#include "state/StateFiles.h"
#include "ui/presets/PresetBrowser.h"
#include "ui/presets/PresetHeader.h"
#include "ui/presets/SavePresetModal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The sanitizers' runtime opens descriptors of its own (it probes memory through a pipe before it
// reads an object's type, and starts its symbolizer), so the rows that leave the process no
// descriptor run in the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VORTANE_SANITIZED_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VORTANE_SANITIZED_BUILD 1
 #endif
#endif
#ifndef VORTANE_SANITIZED_BUILD
 #define VORTANE_SANITIZED_BUILD 0
#endif

using editor_test::mouseAt;

namespace
{
PresetMetadata presetNamed (const juce::String& name)
{
    PresetMetadata metadata;
    metadata.name = name;
    metadata.creator = "Ann";
    return metadata;
}

// A file's bytes (none for a folder or a missing file).
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        return {};
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

// Sets or clears the immutable flag of a folder (nothing can then be created, renamed or deleted in
// it, not even by root). False when the file system or the process cannot.
bool setImmutable (const juce::File& folder, bool on)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl (descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done)
    {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl (descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close (descriptor);
    return done;
}

// Takes the calling thread's power to read and search past permission bits (root's
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH) out of its effective set, or puts it back: the
// permitted set keeps it. Only this thread is affected. False when the system refuses.
bool setPermissionOverride (bool on)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (::syscall (SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
    {
        auto& word = data[capability / 32].effective;
        const auto bit = 1u << (capability % 32);
        word = on ? (word | (bit & data[capability / 32].permitted)) : (word & ~bit);
    }
    return ::syscall (SYS_capset, &header, data) == 0;
}

// While it lives, every descriptor this process may still open but `leave` of them is taken (a host
// with many plug-ins that ran out): with one left, the files lock gets it and the next open fails
// with EMFILE.
class DescriptorsTaken
{
public:
    explicit DescriptorsTaken (int leave)
    {
        if (::getrlimit (RLIMIT_NOFILE, &previous) != 0)
            return;
        struct rlimit low = previous;
        low.rlim_cur = std::min<rlim_t> (previous.rlim_cur, 1024);
        limited = ::setrlimit (RLIMIT_NOFILE, &low) == 0;
        const int first = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        if (first < 0)
            return;
        taken.push_back (first);
        for (int d; (d = ::fcntl (first, F_DUPFD_CLOEXEC, 0)) >= 0;)
            taken.push_back (d);
        full = errno == EMFILE;
        for (int i = 0; i < leave && ! taken.empty(); ++i)
        {
            ::close (taken.back());
            taken.pop_back();
        }
    }

    ~DescriptorsTaken() { release(); }

    void release()
    {
        for (const auto d : taken)
            ::close (d);
        taken.clear();
        if (limited)
            ::setrlimit (RLIMIT_NOFILE, &previous);
        limited = false;
    }

    bool isFull() const { return full; }

private:
    struct rlimit previous {};
    bool limited = false, full = false;
    std::vector<int> taken;
};

// Every file whose name starts "temp_" below a folder: our writers' temporary files.
juce::StringArray temporaryFilesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "temp_*"))
        names.add (file.getFullPathName());
    return names;
}

// Pixels of a colour family inside an area of an image.
template <typename Test>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Test test)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

bool isHeartRed (juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 120 && c.getBlue() < 140; }
bool isNoticeOrange (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 90 && c.getGreen() < 190 && c.getBlue() < 60; }

juce::Image paintOf (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Log lines while it is installed; `onLine` (when set) runs as each line arrives, to look at the
// files at the moment the line is written.
struct CapturedLog : juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        lines.add (message);
        if (onLine)
            onLine();
    }
    juce::StringArray lines;
    std::function<void()> onLine;
};

// Puts itself in place of fsync for the writers while it lives and notes every call: what was
// synced, and what `watched` held at that moment. A folder's sync can be made to fail.
class SyncRecorder
{
public:
    struct Call
    {
        std::string path;
        bool folder = false;
        bool watchedThere = false;
        std::string watchedBytes;
        int copiesAside = 0;
    };

    explicit SyncRecorder (const juce::File& file)
    {
        watched() = file;
        calls().clear();
        folderError() = 0;
        vortane::setSyncFunctionForTesting (&record);
    }
    ~SyncRecorder() { vortane::setSyncFunctionForTesting (nullptr); }

    static std::vector<Call>& calls()
    {
        static std::vector<Call> list;
        return list;
    }
    // An errno value the next folder syncs fail with (0: none).
    static int& folderError()
    {
        static int error = 0;
        return error;
    }

private:
    static juce::File& watched()
    {
        static juce::File file;
        return file;
    }

    static int record (int descriptor)
    {
        Call call;
        char path[4096] {};
        const auto length = ::readlink (("/proc/self/fd/" + std::to_string (descriptor)).c_str(), path, sizeof (path) - 1);
        call.path = length > 0 ? std::string (path, (size_t) length) : std::string();
        struct stat info {};
        call.folder = ::fstat (descriptor, &info) == 0 && S_ISDIR (info.st_mode);
        call.watchedThere = watched().existsAsFile();
        call.watchedBytes = bytesOf (watched());
        call.copiesAside = watched().getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings.unreadable-*").size();
        calls().push_back (call);
        if (call.folder && folderError() != 0)
        {
            errno = folderError();
            return -1;
        }
        return ::fsync (descriptor);
    }
};

// ---- the table of write faults ----------------------------------------------------------------

enum class Fault
{
    blockedTarget,   // a folder of the target's name stands where the file would go
    fullDisk,        // a small tmpfs, full; where it cannot be mounted, a file-size limit
    readOnlyFolder,  // the target's folder may not be written (as root: immutable)
    noDescriptorLeft // the process may open one more file, which the files lock takes
};

enum class Writer
{
    presetSave,
    favourite,
    creator,
    includeOutputEq
};

const char* nameOf (Fault fault)
{
    switch (fault)
    {
        case Fault::blockedTarget: return "BlockedTarget";
        case Fault::fullDisk: return "FullDisk";
        case Fault::readOnlyFolder: return "ReadOnlyFolder";
        case Fault::noDescriptorLeft: return "NoDescriptorLeft";
    }
    return "";
}

const char* nameOf (Writer writer)
{
    switch (writer)
    {
        case Writer::presetSave: return "PresetSave";
        case Writer::favourite: return "Favourite";
        case Writer::creator: return "Creator";
        case Writer::includeOutputEq: return "IncludeOutputEq";
    }
    return "";
}
void PrintTo (Fault fault, std::ostream* os) { *os << nameOf (fault); }
void PrintTo (Writer writer, std::ostream* os) { *os << nameOf (writer); }

class WriteFaults : public PresetUiTest, public ::testing::WithParamInterface<std::tuple<Fault, Writer>>
{
protected:
    Fault fault() const { return std::get<0> (GetParam()); }
    Writer writer() const { return std::get<1> (GetParam()); }
    bool writesSettings() const { return writer() != Writer::presetSave; }

    juce::File productFolder() const { return sm->presets_folder.getParentDirectory(); }
    juce::File settingsFile() const { return sm->get_settings_file(); }
    juce::File keptPreset() const { return sm->get_user_preset_file ("Kept"); }

    void TearDown() override
    {
        descriptors.reset();
        if (immutableFolder != juce::File())
            setImmutable (immutableFolder, false);
        if (readOnlyFolder != juce::File())
            readOnlyFolder.setReadOnly (false, false);
        if (limitedFileSize)
        {
            ::setrlimit (RLIMIT_FSIZE, &previousLimit);
            std::signal (SIGXFSZ, previousHandler);
        }
        processor.reset();
        if (mountedDisk != juce::File())
            ::umount2 (mountedDisk.getFullPathName().toRawUTF8(), MNT_DETACH);
        PresetUiTest::TearDown();
    }

    // The product folder on a 1 MiB tmpfs of its own, with a fresh processor on it. False when the
    // machine does not allow mounting.
    bool putProductFolderOnSmallDisk()
    {
        const auto folder = productFolder();
        processor.reset();
        folder.deleteRecursively();
        folder.createDirectory();
        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        {
            reloadProcessor();
            return false;
        }
        mountedDisk = folder;
        reloadProcessor();
        return true;
    }

    void reloadProcessor()
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        sm = processor->stateManager.get();
    }

    // Fills the mounted disk to its last byte.
    void fillDisk()
    {
        auto* filler = std::fopen (productFolder().getChildFile ("filler.bin").getFullPathName().toRawUTF8(), "wb");
        ASSERT_NE (filler, nullptr);
        std::vector<char> block (4096, 'x');
        while (std::fwrite (block.data(), 1, block.size(), filler) == block.size() && std::fflush (filler) == 0)
        {
        }
        std::fclose (filler);
        // Whatever a single byte still finds.
        auto* tail = std::fopen (productFolder().getChildFile ("filler-tail.bin").getFullPathName().toRawUTF8(), "wb");
        if (tail != nullptr)
        {
            while (std::fputc ('x', tail) != EOF && std::fflush (tail) == 0)
            {
            }
            std::fclose (tail);
        }
    }

    // Every write of this process from now on fails past 8 bytes (EFBIG): a full disk without mounting.
    void limitFileSize()
    {
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previousLimit), 0);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit tiny = previousLimit;
        tiny.rlim_cur = 8;
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);
        limitedFileSize = true;
    }

    // The folder the writer writes into.
    juce::File writtenFolder() const { return writesSettings() ? productFolder() : sm->user_presets_folder; }

    // The faults that act on the process rather than on the files start right before the writer.
    void startProcessFault (bool onSmallDisk)
    {
        if (fault() == Fault::fullDisk && ! onSmallDisk)
            limitFileSize();
        if (fault() == Fault::noDescriptorLeft)
        {
            descriptors = std::make_unique<DescriptorsTaken> (1);
            ASSERT_TRUE (descriptors->isFull());
        }
    }

    void endProcessFault()
    {
        descriptors.reset();
        if (limitedFileSize)
        {
            ::setrlimit (RLIMIT_FSIZE, &previousLimit);
            std::signal (SIGXFSZ, previousHandler);
            limitedFileSize = false;
        }
    }

    std::unique_ptr<DescriptorsTaken> descriptors;

    juce::File mountedDisk, immutableFolder, readOnlyFolder;
    bool limitedFileSize = false;
    struct rlimit previousLimit {};
    void (*previousHandler) (int) = SIG_DFL;
};

TEST_P (WriteFaults, AreReportedLeaveTheFilesAsTheyWereAndTheControlShowsWhatIsStored)
{
    bool onSmallDisk = false;
    if (fault() == Fault::fullDisk)
        onSmallDisk = putProductFolderOnSmallDisk();

    // What is stored before the fault: a preset, a favourite, a creator, the switch off.
    ASSERT_TRUE (sm->save_preset (presetNamed ("Kept")));
    ASSERT_TRUE (sm->set_favorite ("User", "Other", true));
    ASSERT_TRUE (sm->set_last_creator ("Old"));
    ASSERT_TRUE (sm->set_save_eq_to_preset (false));
    // The current preset is modified, so the header shows "Kept*".
    gesture (ParamIndex::slot (0, ParamIndex::Slot::DRYWET), 33.0f);
    sm->publish_preset_modified();
    ASSERT_EQ (sm->get_preset_name (true), "Kept*");

    // ---- the fault -------------------------------------------------------------------------------
    juce::String expectedReason;
    juce::String presetName = "Kept";
    switch (fault())
    {
        case Fault::blockedTarget:
            expectedReason = "a folder of that name is in the way";
            if (writesSettings())
            {
                ASSERT_TRUE (settingsFile().deleteFile());
                ASSERT_TRUE (settingsFile().createDirectory());
            }
            else
            {
                presetName = "Blocked";
                ASSERT_TRUE (sm->user_presets_folder.getChildFile ("Blocked.vortane").createDirectory());
            }
            break;

        case Fault::fullDisk:
            if (onSmallDisk)
            {
                expectedReason = "no space left on the disk";
                fillDisk();
            }
            else
            {
                expectedReason = "the file is larger than allowed";
            }
            break;

        case Fault::noDescriptorLeft:
#if VORTANE_SANITIZED_BUILD
            GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own: with none left it cannot "
                            "read the memory it checks and reports sound objects as invalid";
#endif
            // A settings write finds settings.xml out of reach and leaves it; a preset save cannot
            // open the preset's folder.
            expectedReason = writesSettings() ? "the settings file could not be read: too many files are open"
                                              : "too many files are open";
            break;

        case Fault::readOnlyFolder:
            expectedReason = "no permission to write there";
            if (::geteuid() != 0)
            {
                ASSERT_TRUE (writtenFolder().setReadOnly (true, false));
                readOnlyFolder = writtenFolder();
            }
            else if (setImmutable (writtenFolder(), true))
            {
                immutableFolder = writtenFolder();
            }
            else
            {
                GTEST_SKIP() << "running as root, permissions stop no write, and this file system cannot make "
                                "the folder immutable";
            }
            break;
    }

    const auto settingsBefore = bytesOf (settingsFile());
    const auto keptBefore = bytesOf (keptPreset());
    const auto creatorStored = sm->get_last_creator();
    const auto eqStored = sm->get_save_eq_to_preset();
    ASSERT_TRUE (keptPreset().existsAsFile());

    // ---- the writer, called directly and through its control ---------------------------------------
    const auto failsAsExpected = [&] (const juce::Result& result)
    {
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), expectedReason);
    };

    switch (writer())
    {
        case Writer::presetSave:
        {
            PresetHeader header (sm);
            ASSERT_EQ (header.getNameButton().getButtonText(), "Kept*");

            startProcessFault (onSmallDisk);
            failsAsExpected (sm->save_preset (presetNamed (presetName)));

            header.showSavePresetModal();
            const juce::Component::SafePointer<SavePresetModal> dialog (header.getSaveModal());
            ASSERT_NE (dialog, nullptr);
            dialog->setPresetName (presetName);
            dialog->getCreatorEditor().setText ("New");
            dialog->getSaveButton().triggerClick();
            const auto expectedNotice = "Could not save the preset: " + expectedReason + ".";
            dispatchUntil ([&dialog, &expectedNotice] { return dialog == nullptr || dialog->getMessageLabel().getText() == expectedNotice; });
            ASSERT_NE (dialog, nullptr) << "the dialog stays open";
            EXPECT_EQ (dialog->getMessageLabel().getText(), expectedNotice);
            EXPECT_TRUE (header.isSaveModalVisible());
            EXPECT_EQ (header.getSaveModal(), dialog.getComponent());
            EXPECT_TRUE (dialog->getMessageLabel().isVisible());
            EXPECT_TRUE (dialog->getSaveButton().isEnabled()) << "Save is there to try again";
            EXPECT_EQ (header.getNameButton().getButtonText(), "Kept*") << "the header's name and mark as they were";
            EXPECT_EQ (sm->get_preset_name (true), "Kept*");
            EXPECT_EQ (sm->get_last_creator(), creatorStored) << "no creator stored for a preset not saved";
            if (presetName == "Blocked")
            {
                EXPECT_TRUE (sm->user_presets_folder.getChildFile ("Blocked.vortane").isDirectory());
            }
            header.hideSavePresetModal();
            break;
        }

        case Writer::favourite:
        {
            PresetBrowser browser (sm);
            browser.setSize (541, 293);
            const auto userRow = browser.getVisibleFolderIds().indexOf ("User");
            ASSERT_GE (userRow, 0);
            browser.mouseDown (mouseAt (browser, browser.getFolderRowBounds (userRow).getCentre()));
            const auto row = browser.getShownPresetNames().indexOf ("Kept");
            ASSERT_GE (row, 0);
            ASSERT_FALSE (sm->is_favorite ("User", "Kept"));

            startProcessFault (onSmallDisk);
            failsAsExpected (sm->set_favorite ("User", "Kept", true));
            EXPECT_FALSE (sm->is_favorite ("User", "Kept"));

            const auto heart = browser.getPresetRowBounds (row);
            browser.mouseDown (mouseAt (browser, { heart.getRight() - 10, heart.getCentreY() }));
            EXPECT_EQ (browser.getNotice(), "Favorite not stored: " + expectedReason + ".");
            EXPECT_FALSE (sm->is_favorite ("User", "Kept")) << "the heart shows what is stored";
            EXPECT_TRUE (sm->is_favorite ("User", "Other"));

            endProcessFault(); // painting may load a font
            const auto image = paintOf (browser);
            EXPECT_EQ (countPixels (image, heart.withLeft (heart.getRight() - PresetBrowser::heartWidth), isHeartRed), 0)
                << "an empty heart";
            EXPECT_GT (countPixels (image, browser.getNoticeArea(), isNoticeOrange), 20) << "the notice on the title bar";
            break;
        }

        case Writer::creator:
        {
            startProcessFault (onSmallDisk);
            failsAsExpected (sm->set_last_creator ("New"));
            EXPECT_EQ (sm->get_last_creator(), creatorStored);

            // Through the dialog: the creator is stored after the preset. Where the preset itself
            // can be written (the fault is on settings.xml alone), it is, and the dialog says the
            // creator was not kept and shows the stored one.
            PresetHeader header (sm);
            header.showSavePresetModal();
            const juce::Component::SafePointer<SavePresetModal> dialog (header.getSaveModal());
            ASSERT_NE (dialog, nullptr);
            EXPECT_EQ (dialog->getCreatorEditor().getText(), creatorStored) << "the dialog opens on the stored creator";
            dialog->setPresetName ("Fresh");
            dialog->getCreatorEditor().setText ("New");
            dialog->getSaveButton().triggerClick();
            const auto presetFails = fault() == Fault::fullDisk || fault() == Fault::noDescriptorLeft;
            const auto presetReason = fault() == Fault::noDescriptorLeft ? juce::String ("too many files are open") : expectedReason;
            const auto expectedNotice = presetFails ? "Could not save the preset: " + presetReason + "."
                                                    : "Saved, but the creator name was not stored: " + expectedReason + ".";
            dispatchUntil ([&dialog, &expectedNotice] { return dialog == nullptr || dialog->getMessageLabel().getText() == expectedNotice; });
            ASSERT_NE (dialog, nullptr) << "the dialog stays open";
            EXPECT_EQ (dialog->getMessageLabel().getText(), expectedNotice);
            EXPECT_TRUE (header.isSaveModalVisible());
            EXPECT_EQ (sm->get_last_creator(), creatorStored);
            if (presetFails)
            {
                EXPECT_EQ (dialog->getCreatorEditor().getText(), "New") << "what was typed stays for the retry";
                EXPECT_EQ (header.getNameButton().getButtonText(), "Kept*");
            }
            else
            {
                EXPECT_EQ (dialog->getCreatorEditor().getText(), creatorStored) << "the field shows the stored creator";
                EXPECT_EQ (header.getNameButton().getButtonText(), "Fresh") << "the preset itself was saved";
                EXPECT_TRUE (sm->user_preset_exists ("Fresh"));
            }
            header.hideSavePresetModal();
            break;
        }

        case Writer::includeOutputEq:
        {
            SavePresetModal dialog (sm);
            dialog.setSize (541, 293);
            ASSERT_EQ (dialog.getIncludeEqToggle().getToggleState(), eqStored);

            startProcessFault (onSmallDisk);
            failsAsExpected (sm->set_save_eq_to_preset (! eqStored));
            EXPECT_EQ (sm->get_save_eq_to_preset(), eqStored);

            dialog.getIncludeEqToggle().triggerClick();
            const auto expectedNotice = "Include Output EQ not stored: " + expectedReason + ".";
            EXPECT_TRUE (dispatchUntil ([&dialog, &expectedNotice] { return dialog.getMessageLabel().getText() == expectedNotice; }))
                << dialog.getMessageLabel().getText();
            EXPECT_TRUE (dialog.getMessageLabel().isVisible());
            EXPECT_EQ (dialog.getIncludeEqToggle().getToggleState(), eqStored) << "the box shows what the next save does";
            EXPECT_EQ (sm->get_save_eq_to_preset(), eqStored);
            break;
        }
    }

    endProcessFault();

    // ---- nothing on disk changed ---------------------------------------------------------------------
    EXPECT_EQ (bytesOf (settingsFile()), settingsBefore) << "settings.xml as it was";
    EXPECT_EQ (bytesOf (keptPreset()), keptBefore) << "the preset as it was";
    if (fault() == Fault::blockedTarget && writesSettings())
    {
        EXPECT_TRUE (settingsFile().isDirectory());
        EXPECT_TRUE (settingsFile().findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty());
    }
    EXPECT_EQ (temporaryFilesBelow (productFolder()), juce::StringArray()) << "no temporary file left";
    EXPECT_TRUE (productFolder().findChildFiles (juce::File::findFiles, false, "settings.unreadable-*").isEmpty())
        << "a file out of reach is not kept aside as unreadable";
}

INSTANTIATE_TEST_SUITE_P (Table, WriteFaults,
                          ::testing::Combine (::testing::Values (Fault::blockedTarget, Fault::fullDisk, Fault::readOnlyFolder,
                                                                Fault::noDescriptorLeft),
                                              ::testing::Values (Writer::presetSave, Writer::favourite, Writer::creator,
                                                                 Writer::includeOutputEq)),
                          [] (const ::testing::TestParamInfo<std::tuple<Fault, Writer>>& info)
                          { return std::string (nameOf (std::get<0> (info.param))) + nameOf (std::get<1> (info.param)); });

// ---- an unreadable settings.xml ---------------------------------------------------------------------

class UserFiles : public PresetUiTest
{
protected:
    juce::File settingsFile() const { return sm->get_settings_file(); }

    void reloadManager()
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        sm = processor->stateManager.get();
    }

    juce::Array<juce::File> setAside() const
    {
        auto files = settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings.unreadable-*.xml");
        files.sort();
        return files;
    }
};
} // namespace

TEST_F (UserFiles, AnUnreadableSettingsFileIsKeptBesideTheNewOneWithItsBytes)
{
    // One Latin-1 byte (a hand edit, another tool): not UTF-8, so the file is not read at all.
    const char latin1[] = "<?xml version=\"1.0\"?>\n<Settings favorites=\"User/Kick|User/Caf\xe9\" lastCreator=\"Ann\" saveEqToPreset=\"1\"/>\n";
    ASSERT_TRUE (settingsFile().replaceWithData (latin1, sizeof (latin1) - 1));
    reloadManager();
    EXPECT_FALSE (sm->is_favorite ("User", "Kick"));
    EXPECT_EQ (sm->get_last_creator(), "");

    {
        // settings.xml is there at every moment: the copy is made first, then the new file is
        // renamed over the old one; and the log tells it once it is done.
        const SyncRecorder syncs (settingsFile());
        CapturedLog log;
        bool loggedAfterTheFact = false;
        log.onLine = [&] { loggedAfterTheFact = setAside().size() == 1 && bytesOf (settingsFile()).find ("Bo") != std::string::npos; };
        ASSERT_TRUE (sm->set_last_creator ("Bo"));
        ASSERT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (log.lines[0].contains ("settings.xml is not UTF-8 text")) << log.lines[0];
        ASSERT_EQ (setAside().size(), 1);
        EXPECT_TRUE (log.lines[0].contains (setAside()[0].getFileName())) << "the log names where the file went";
        EXPECT_TRUE (loggedAfterTheFact) << "logged only when the copy is kept and the new file is in place";

        ASSERT_FALSE (syncs.calls().empty());
        for (const auto& call : syncs.calls())
        {
            EXPECT_TRUE (call.watchedThere) << "settings.xml missing while " << call.path << " was synced";
            EXPECT_EQ (call.copiesAside, 1) << "the copy is kept before anything replaces the file";
        }
        EXPECT_EQ (syncs.calls().front().watchedBytes, std::string (latin1, sizeof (latin1) - 1))
            << "the old file stays in place until the new one is complete";
    }

    const auto aside = setAside();
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (bytesOf (aside[0]), std::string (latin1, sizeof (latin1) - 1)) << "the original bytes survive beside it";
    EXPECT_TRUE (aside[0].getFileName().startsWith ("settings.unreadable-20")) << "named by its date";
    EXPECT_EQ (sm->get_last_creator(), "Bo");

    // A second unreadable file, even within the same second, never overwrites the first one.
    const char second[] = "<Settings lastCreator=\"\xff\"/>";
    ASSERT_TRUE (settingsFile().replaceWithData (second, sizeof (second) - 1));
    ASSERT_TRUE (sm->set_favorite ("User", "Kick", true));
    const auto both = setAside();
    ASSERT_EQ (both.size(), 2);
    EXPECT_EQ (bytesOf (aside[0]), std::string (latin1, sizeof (latin1) - 1));
    const auto secondCopy = both[0] == aside[0] ? both[1] : both[0];
    EXPECT_EQ (bytesOf (secondCopy), std::string (second, sizeof (second) - 1));
    EXPECT_TRUE (sm->is_favorite ("User", "Kick"));
}

TEST_F (UserFiles, AnUnreadableSettingsFileThatCannotBeMovedAsideIsNotOverwritten)
{
    const char latin1[] = "<Settings lastCreator=\"Jos\xe9\"/>";
    ASSERT_TRUE (settingsFile().replaceWithData (latin1, sizeof (latin1) - 1));
    reloadManager();
    // The move is made impossible by making the folder immutable (root) or read-only (anyone else).
    ASSERT_TRUE (sm->get_files_lock_file().create());
    const auto folder = settingsFile().getParentDirectory();
    const bool immutable = ::geteuid() == 0 && setImmutable (folder, true);
    if (::geteuid() == 0 && ! immutable)
        GTEST_SKIP() << "running as root, and this file system cannot make the folder immutable";
    if (! immutable)
        folder.setReadOnly (true, false);

    const auto result = sm->set_last_creator ("Bo");
    if (immutable)
        setImmutable (folder, false);
    else
        folder.setReadOnly (false, false);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("the unreadable settings file could not be moved aside")) << result.getErrorMessage();
    EXPECT_EQ (bytesOf (settingsFile()), std::string (latin1, sizeof (latin1) - 1)) << "never replaced";
}

// A settings.xml that is there but cannot be read (here: no permission to read it) says nothing
// about what it holds: every setter reports it, and the file stays as it is, with no copy aside.
class SettingsOutOfReach : public UserFiles, public ::testing::WithParamInterface<Writer>
{
};

TEST_P (SettingsOutOfReach, EverySetterReportsItAndTheFileStaysAsItIs)
{
    ASSERT_TRUE (sm->set_favorite ("User", "Other", true));
    ASSERT_TRUE (sm->set_last_creator ("Old"));
    ASSERT_TRUE (sm->set_save_eq_to_preset (true));
    const auto before = bytesOf (settingsFile());
    const auto path = settingsFile().getFullPathName();

    // Out of reach for this thread: no read permission, and as root the power to pass over
    // permissions taken out of this thread's effective set for the call.
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && ! setPermissionOverride (false))
    {
        ::chmod (path.toRawUTF8(), 0644);
        GTEST_SKIP() << "running as root, and this thread's capabilities cannot be changed";
    }
    const int probe = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    const auto probeError = errno;
    if (probe >= 0)
        ::close (probe);

    CapturedLog log;
    juce::Result result = juce::Result::ok();
    switch (GetParam())
    {
        case Writer::favourite: result = sm->set_favorite ("User", "Kick", true); break;
        case Writer::creator: result = sm->set_last_creator ("New"); break;
        case Writer::includeOutputEq: result = sm->set_save_eq_to_preset (false); break;
        case Writer::presetSave: break;
    }
    if (asRoot)
        setPermissionOverride (true);
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0644), 0);
    ASSERT_LT (probe, 0) << "the file could still be read";
    ASSERT_EQ (probeError, EACCES);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "the settings file could not be read: no permission to read it");
    EXPECT_EQ (bytesOf (settingsFile()), before) << "settings.xml as it was";
    EXPECT_TRUE (setAside().isEmpty()) << "nothing is kept aside as unreadable";
    EXPECT_EQ (temporaryFilesBelow (settingsFile().getParentDirectory()), juce::StringArray());
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("could not be read (no permission to read it)")) << log.lines[0];

    // The controls show what is stored.
    EXPECT_FALSE (sm->is_favorite ("User", "Kick"));
    EXPECT_TRUE (sm->is_favorite ("User", "Other"));
    EXPECT_EQ (sm->get_last_creator(), "Old");
    EXPECT_TRUE (sm->get_save_eq_to_preset());
}

INSTANTIATE_TEST_SUITE_P (Setters, SettingsOutOfReach,
                          ::testing::Values (Writer::favourite, Writer::creator, Writer::includeOutputEq),
                          [] (const ::testing::TestParamInfo<Writer>& info) { return std::string (nameOf (info.param)); });

// A preset saved while settings.xml is out of reach goes by "Include Output EQ" as last read or
// stored, as the dialog showed it, rather than quietly leaving the output EQ out.
TEST_F (UserFiles, APresetSavedWhileSettingsAreOutOfReachKeepsTheOutputEqTheSwitchShowed)
{
    ASSERT_TRUE (sm->set_save_eq_to_preset (true));
    const auto path = settingsFile().getFullPathName();
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && ! setPermissionOverride (false))
    {
        ::chmod (path.toRawUTF8(), 0644);
        GTEST_SKIP() << "running as root, and this thread's capabilities cannot be changed";
    }
    CapturedLog log;
    const bool included = sm->get_save_eq_to_preset();
    const auto saved = sm->save_preset (presetNamed ("Out Of Reach"));
    if (asRoot)
        setPermissionOverride (true);
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0644), 0);

    EXPECT_TRUE (included);
    ASSERT_TRUE (saved) << saved.getErrorMessage();
    const auto text = sm->get_user_preset_file ("Out Of Reach").loadFileAsString();
    EXPECT_TRUE (text.contains ("OUT_EQ")) << "the output EQ is in the preset";
}

// ---- the folder synced after the rename ----------------------------------------------------------

// A write is on the disk once the file's data is synced before the rename and its folder after it:
// without the second, a power loss can bring back the old file after the save was reported done.
class FolderSync : public UserFiles, public ::testing::WithParamInterface<Writer>
{
protected:
    juce::File target() const { return GetParam() == Writer::presetSave ? sm->get_user_preset_file ("Synced") : settingsFile(); }

    juce::Result write (const juce::String& creator)
    {
        if (GetParam() == Writer::presetSave)
        {
            auto metadata = presetNamed ("Synced");
            metadata.creator = creator;
            return sm->save_preset (metadata);
        }
        return sm->set_last_creator (creator);
    }
};

TEST_P (FolderSync, TheFolderIsSyncedAfterTheNewFileIsInPlace)
{
    ASSERT_TRUE (write ("Old"));
    const auto old = bytesOf (target());
    const auto folder = target().getParentDirectory().getFullPathName().toStdString();

    {
        const SyncRecorder syncs (target());
        ASSERT_TRUE (write ("New"));
        const auto now = bytesOf (target());
        ASSERT_NE (now, old);

        const auto& calls = syncs.calls();
        ASSERT_EQ (calls.size(), 2u);
        EXPECT_FALSE (calls[0].folder);
        EXPECT_EQ (calls[0].path.rfind (folder + "/temp_", 0), 0u) << calls[0].path << ": the new file's data first";
        EXPECT_EQ (calls[0].watchedBytes, old) << "before the rename";
        EXPECT_TRUE (calls[1].folder);
        EXPECT_EQ (calls[1].path, folder);
        EXPECT_EQ (calls[1].watchedBytes, now) << "after the rename";
    }

    {
        // A folder that cannot be synced: the write is not reported as done.
        const SyncRecorder syncs (target());
        SyncRecorder::folderError() = EIO;
        const auto result = write ("Newer");
        EXPECT_EQ (result.getErrorMessage(), "the disk reported an error");
    }
    EXPECT_EQ (temporaryFilesBelow (homeFolder()), juce::StringArray());
}

INSTANTIATE_TEST_SUITE_P (Writers, FolderSync, ::testing::Values (Writer::presetSave, Writer::creator),
                          [] (const ::testing::TestParamInfo<Writer>& info) { return std::string (nameOf (info.param)); });

// ---- the lock between processes ---------------------------------------------------------------------

// One of the two processes of the next test (the test binary started again with this test only).
TEST (UserFilesLockWorker, AddsTwoHundredFavourites)
{
    const auto* home = std::getenv ("VORTANE_LOCK_WORKER_HOME");
    const auto* prefix = std::getenv ("VORTANE_LOCK_WORKER_PREFIX");
    if (home == nullptr || prefix == nullptr)
        GTEST_SKIP() << "runs only as a worker process of UserFiles.TwoProcessesAddingFavouritesAtOnceKeepEveryOne";

    ::setenv ("HOME", home, 1); // the parent's folders
    PluginProcessor workerProcessor (BuildVariant::Effect);
    auto& state = *workerProcessor.stateManager;

    // Both workers start together, once both are ready.
    ASSERT_TRUE (state.presets_folder.getSiblingFile ("ready-" + juce::String (prefix)).create());
    const auto go = state.presets_folder.getSiblingFile ("go");
    const auto end = juce::Time::getMillisecondCounter() + 120000;
    while (! go.exists() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    ASSERT_TRUE (go.exists());

    // Each write waits for the files lock as the editor's would (a quarter of a second at most):
    // two processes writing back to back, far faster than anyone clicks, still keep every one.
    double slowestMs = 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = state.set_favorite ("User", juce::String (prefix) + juce::String (i).paddedLeft ('0', 3), true);
        slowestMs = std::max (slowestMs, juce::Time::getMillisecondCounterHiRes() - start);
        ASSERT_TRUE (result) << result.getErrorMessage();
    }
    std::printf ("worker %s: slowest write %.1f ms\n", prefix, slowestMs);
}

TEST_F (UserFiles, TwoProcessesAddingFavouritesAtOnceKeepEveryOne)
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto product = sm->presets_folder.getParentDirectory();

    // The workers see this test's folders, and run their one test whole even when this process is
    // one shard of a sharded run.
    juce::StringPairArray savedShards;
    for (const char* name : { "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX" })
        if (const auto* value = std::getenv (name))
        {
            savedShards.set (name, value);
            ::unsetenv (name);
        }
    ::setenv ("VORTANE_LOCK_WORKER_HOME", homeFolder().getFullPathName().toRawUTF8(), 1);

    std::vector<std::unique_ptr<juce::ChildProcess>> workers;
    for (const char* prefix : { "A", "B" })
    {
        ::setenv ("VORTANE_LOCK_WORKER_PREFIX", prefix, 1);
        auto worker = std::make_unique<juce::ChildProcess>();
        EXPECT_TRUE (worker->start (juce::StringArray { executable.getFullPathName(), "--gtest_filter=UserFilesLockWorker.*" }));
        workers.push_back (std::move (worker));
    }
    ::unsetenv ("VORTANE_LOCK_WORKER_HOME");
    ::unsetenv ("VORTANE_LOCK_WORKER_PREFIX");
    for (const auto& name : savedShards.getAllKeys())
        ::setenv (name.toRawUTF8(), savedShards[name].toRawUTF8(), 1);

    // Both have built their processors: then they start at once.
    EXPECT_TRUE (dispatchUntil ([&product]
                                { return product.getChildFile ("ready-A").exists() && product.getChildFile ("ready-B").exists(); },
                                120000));
    ASSERT_TRUE (product.getChildFile ("go").create());

    for (auto& worker : workers)
    {
        const auto output = worker->readAllProcessOutput();
        EXPECT_TRUE (worker->waitForProcessToFinish (120000));
        EXPECT_EQ (worker->getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.contains ("slowest write"))
                std::printf ("%s\n", line.toRawUTF8());
    }

    sm->load_settings();
    int kept = 0;
    for (const char* prefix : { "A", "B" })
        for (int i = 0; i < 200; ++i)
            kept += sm->is_favorite ("User", juce::String (prefix) + juce::String (i).paddedLeft ('0', 3)) ? 1 : 0;
    EXPECT_EQ (kept, 400) << "every favourite of both processes";
}

TEST_F (UserFiles, AWriteThatFindsTheLockBusyReportsItAndChangesNothing)
{
    ASSERT_TRUE (sm->set_last_creator ("Old"));
    const auto before = bytesOf (settingsFile());

    {
        // Another instance (here: this test) holds the lock the whole time.
        const vortane::InterProcessFileLock held (sm->get_files_lock_file(), 0);
        ASSERT_TRUE (held.isHeld());

        // The writers run on the message thread, where the editor waits with them: the wait is
        // bounded by a fraction of a second, not seconds.
        ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto favourite = sm->set_favorite ("User", "Kick", true);
        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_EQ (favourite.getErrorMessage(), vortane::InterProcessFileLock::busyReason());
        EXPECT_LT (waitedMs, 1000.0) << "the editor froze while the lock was busy";
        EXPECT_FALSE (sm->is_favorite ("User", "Kick"));

        sm->files_lock_timeout_ms = 50;
        EXPECT_EQ (sm->set_last_creator ("New").getErrorMessage(), vortane::InterProcessFileLock::busyReason());
        const auto saved = sm->save_preset (presetNamed ("Busy"));
        EXPECT_EQ (saved.getErrorMessage(), vortane::InterProcessFileLock::busyReason());
        EXPECT_FALSE (sm->user_preset_exists ("Busy"));
        EXPECT_EQ (sm->get_preset_name (false), "INIT");
    }

    EXPECT_EQ (bytesOf (settingsFile()), before);
    EXPECT_TRUE (sm->set_favorite ("User", "Kick", true)) << "free again";
    EXPECT_TRUE (sm->is_favorite ("User", "Kick"));
}

// ---- what the atomic writer replaces ------------------------------------------------------------------

TEST_F (UserFiles, ALinkIsWrittenThroughToItsTargetAndStaysALink)
{
    const auto synced = homeFolder().getChildFile ("Synced");
    ASSERT_TRUE (synced.createDirectory());

    // settings.xml and a preset, each a link into the synced folder.
    const auto settingsTarget = synced.getChildFile ("settings.xml");
    ASSERT_TRUE (settingsTarget.replaceWithText ("<Settings lastCreator=\"Old\"/>"));
    ASSERT_TRUE (settingsTarget.createSymbolicLink (settingsFile(), true));
    const auto presetTarget = synced.getChildFile ("Linked.vortane");
    ASSERT_TRUE (presetTarget.replaceWithText ("<STATE/>"));
    const auto presetLink = sm->user_presets_folder.getChildFile ("Linked.vortane");
    // A relative link, as a sync tool may make.
    ASSERT_EQ (::symlink ("../../../../../Synced/Linked.vortane", presetLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (presetLink.existsAsFile());

    ASSERT_TRUE (sm->set_last_creator ("Ann"));
    ASSERT_TRUE (sm->save_preset (presetNamed ("Linked")));

    EXPECT_TRUE (settingsFile().isSymbolicLink()) << "the link stays";
    EXPECT_EQ (settingsFile().getLinkedTarget(), settingsTarget);
    EXPECT_EQ (juce::parseXML (settingsTarget)->getStringAttribute ("lastCreator"), "Ann") << "its target holds the change";
    EXPECT_TRUE (presetLink.isSymbolicLink());
    EXPECT_EQ (juce::parseXML (presetTarget)->getChildByName ("PRESET")->getStringAttribute ("PRESET_NAME"), "Linked");
    EXPECT_EQ (temporaryFilesBelow (homeFolder()), juce::StringArray());
    synced.deleteRecursively();
}

TEST_F (UserFiles, AReplacedFileKeepsItsPermissionsAndOwner)
{
    ASSERT_TRUE (sm->save_preset (presetNamed ("Private")));
    ASSERT_TRUE (sm->set_last_creator ("Old"));
    const auto preset = sm->get_user_preset_file ("Private");
    ASSERT_EQ (::chmod (preset.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0640), 0);
    // Root saving into a user's folder keeps the file that user's.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
    {
        ASSERT_EQ (::chown (preset.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }

    ASSERT_TRUE (sm->save_preset (presetNamed ("Private")));
    ASSERT_TRUE (sm->set_last_creator ("New"));

    EXPECT_EQ (modeOf (preset), 0600);
    EXPECT_EQ (modeOf (settingsFile()), 0640);
    EXPECT_EQ (sm->get_last_creator(), "New");
    if (asRoot)
    {
        struct stat info {};
        ASSERT_EQ (::stat (preset.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_uid, 65534u);
        EXPECT_EQ (info.st_gid, 65534u);
    }
}

TEST_F (UserFiles, OurStaleTemporaryFilesGoWhenTheLibraryIsScannedAndAreNeverListed)
{
    writePreset ("User", "Real");
    const auto user = sm->user_presets_folder;
    const auto product = user.getParentDirectory().getParentDirectory();
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2);
    const auto make = [] (const juce::File& file, juce::Time modified)
    {
        EXPECT_TRUE (file.replaceWithText ("<STATE>half"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    // Left by a save killed before its rename, and ones that are not ours or not stale.
    const auto stalePreset = make (user.getChildFile ("temp_0123456789abcdef.preset_temp"), old);
    const auto staleSettings = make (product.getChildFile ("temp_00ff.settings_temp"), old);
    const auto fresh = make (user.getChildFile ("temp_fedcba9876543210.preset_temp"), juce::Time::getCurrentTime());
    const auto notHex = make (user.getChildFile ("temp_notours.preset_temp"), old);
    const auto otherExtension = make (user.getChildFile ("temp_0123.txt"), old);
    const auto userNamed = make (user.getChildFile ("temp_0123.vortane"), old);

    EXPECT_EQ (sm->get_presets_in_folder ("User"), (juce::StringArray { "Real", "temp_0123" }))
        << "a temporary file is never listed as a preset";

    sm->rescan_user_presets();

    EXPECT_FALSE (stalePreset.exists());
    EXPECT_FALSE (staleSettings.exists());
    EXPECT_TRUE (fresh.exists()) << "a write may still be going on";
    EXPECT_TRUE (notHex.exists());
    EXPECT_TRUE (otherExtension.exists());
    EXPECT_TRUE (userNamed.exists()) << "a preset of that name is the user's";
    EXPECT_EQ (sm->get_presets_in_folder ("User"), (juce::StringArray { "Real", "temp_0123" }));
}
