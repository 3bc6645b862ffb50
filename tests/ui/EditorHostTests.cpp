#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The host's window around the plug-in's editor.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("VORTANE host", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (editor, true);
        setTopLeftPosition (0, 0);
    }
};

// Processes blocks of a quiet sine on its own thread, as a host's audio thread would.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin) : instance (plugin)
    {
        worker = std::thread ([this]
                              {
                                  const auto channels = juce::jmax (instance.getTotalNumInputChannels(),
                                                                    instance.getTotalNumOutputChannels());
                                  juce::AudioBuffer<float> buffer (channels, 512);
                                  juce::MidiBuffer midi;
                                  double phase = 0.0;
                                  while (! stop.load())
                                  {
                                      for (int ch = 0; ch < channels; ++ch)
                                          for (int i = 0; i < 512; ++i)
                                              buffer.setSample (ch, i, 0.25f * (float) std::sin (phase + 0.06 * i));
                                      phase += 0.06 * 512;
                                      instance.processBlock (buffer, midi);
                                      midi.clear();
                                      blocks.fetch_add (1);
                                      std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                  }
                              });
    }

    ~AudioThread()
    {
        stop = true;
        worker.join();
    }

    std::atomic<int> blocks { 0 };

private:
    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::thread worker;
};
} // namespace

TEST (EditorHost, OpensRendersAndClosesWhileAudioRuns)
{
    auto plugin = testing_support::loadVst3 (testing_support::effectBundle());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    {
        AudioThread audio (*plugin);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1000);
        EXPECT_EQ (editor->getHeight(), 750);

        auto window = std::make_unique<HostWindow> (editor.get());
        window->setVisible (true);
        window->toFront (false);
        ASSERT_TRUE (window->isOnDesktop());

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
        EXPECT_GT (audio.blocks.load(), 10) << "audio kept running while the editor opened";

        const auto artefacts = testing_support::artefactsFolder();
        artefacts.createDirectory();
        const auto screenshot = artefacts.getChildFile ("editor.png");
        screenshot.deleteFile();
        juce::ChildProcess grab;
        ASSERT_TRUE (grab.start (juce::StringArray { "import", "-window", "root", screenshot.getFullPathName() }));
        grab.waitForProcessToFinish (20000);
        EXPECT_TRUE (screenshot.existsAsFile());
        if (auto image = juce::ImageFileFormat::loadFrom (screenshot); image.isValid())
        {
            // The editor lies at the window's origin: the meter box is the one dark rounded area
            // the editor paints itself.
            EXPECT_EQ (image.getPixelAt (625, 700).getARGB(), 0xff0a0a0au);
        }

        // Close while still on the desktop, as hosts do.
        window->clearContentComponent();
        editor.reset();
        window.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    plugin->releaseResources();
    plugin.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
