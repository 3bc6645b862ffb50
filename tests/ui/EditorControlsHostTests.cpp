#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace host_harness;

namespace
{
int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Caption ink: the thin light face anti-aliases to greys well below the panel's light background.
bool isInk (juce::Colour c)
{
    return c.getBrightness() < 0.8f;
}

// The host's view of a parameter, by the name it shows (JUCE's VST3 host gives numeric IDs).
float hostValue (const OpenEditor& open, const juce::String& name)
{
    for (auto* p : open.plugin->getParameters())
        if (p->getName (100) == name)
            return p->getValue();
    ADD_FAILURE() << "no host parameter " << name;
    return -1.0f;
}
} // namespace

// The whole editor with every lane strip and slot panel drawn; the picture is kept for people to
// look at. The default effects are pitch, bitcrush and reverb.
TEST (EditorControlsHost, DrawsLaneStripsAndSlotPanelsWithTheirCaptions)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    const auto image = grabScreen ("editor-controls.png");
    ASSERT_TRUE (image.isValid());

    // Each slot panel's four captions are black ink on the light knob area, with "st/hz" over
    // slot A's centre switch (pitch) and "sync" over slot C's (reverb).
    const int slotX[3] = { 35, 238, 442 };
    for (int slot = 0; slot < 3; ++slot)
    {
        for (auto area : { juce::Rectangle<int> (slotX[slot] + 17, 567, 52, 11), juce::Rectangle<int> (slotX[slot] + 84, 567, 52, 11),
                           juce::Rectangle<int> (slotX[slot] + 17, 637, 52, 11), juce::Rectangle<int> (slotX[slot] + 84, 637, 52, 11) })
            EXPECT_GT (countPixels (image, area, isInk), 5) << "slot " << slot << " caption at " << area.toString();
    }
    const auto centreCaption = [&] (int slot) { return juce::Rectangle<int> (slotX[slot] + 61, 627, 30, 11); };
    EXPECT_GT (countPixels (image, centreCaption (0), isInk), 5) << "st/hz";
    EXPECT_GT (countPixels (image, centreCaption (2), isInk), 5) << "sync";
    // The slide switch's dark track in the middle of slots A (pitch) and C (reverb); bitcrush has none.
    const auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.3f; };
    const auto switchInside = [&] (int slot) { return juce::Rectangle<int> (slotX[slot] + 61, 638, 30, 15).reduced (6, 3); };
    EXPECT_GT (countPixels (image, switchInside (0), dark), 40);
    EXPECT_GT (countPixels (image, switchInside (2), dark), 40);
    EXPECT_EQ (countPixels (image, switchInside (1), dark), 0);

    // The lane sends draw the dark off frame of the button sheet, not the background.
    const auto sendCentre = image.getPixelAt (745, 155);
    EXPECT_LT (sendCentre.getBrightness(), 0.35f);
}

// Real pointer events on the editor of the built module reach the host as parameter changes.
TEST (EditorControlsHost, ClicksOnMuteSoloSendSelectorSyncAndFlowChangeHostParameters)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());

    auto value = [&open] (const char* name) { return hostValue (open, name); };
    // The plug-in handles the pointer on its own message thread: give a busy machine time.
    auto settled = [&] (const char* name, float expected)
    {
        for (int waited = 0; waited < 3000 && std::abs (value (name) - expected) > 1.0e-6f; waited += 50)
            dispatchFor (50);
        return value (name);
    };

    ASSERT_EQ (value ("Lane 1 Mute"), 1.0f);
    const auto before = grabScreen ("editor-controls-before-clicks.png");
    click (625, 167); // lane 1 mute
    EXPECT_EQ (settled ("Lane 1 Mute", 0.0f), 0.0f) << "mute stored inverted: 0 is muted";

    click (625, 222); // lane 2 solo
    EXPECT_EQ (settled ("Lane 2 Solo", 1.0f), 1.0f);
    click (625, 141); // lane 1 solo: lane 2's goes off
    EXPECT_EQ (settled ("Lane 1 Solo", 1.0f), 1.0f);
    EXPECT_EQ (settled ("Lane 2 Solo", 0.0f), 0.0f);

    click (917, 315); // lane 3 send to FX C
    EXPECT_EQ (settled ("Lane 3 FX Send C", 1.0f), 1.0f);

    ASSERT_EQ (value ("FX B Effect"), 0.0f) << "slot B starts on bitcrush";
    click (362, 473); // slot B selector, second band: delay
    EXPECT_FLOAT_EQ (settled ("FX B Effect", 0.125f), 0.125f);

    dispatchFor (300); // the panel shows the delay set and its sync switch
    click (314, 645); // slot B sync switch
    EXPECT_EQ (settled ("FX B Sync", 1.0f), 1.0f);

    ASSERT_FLOAT_EQ (value ("FX C Effect"), 0.75f) << "slot C starts on reverb";
    drag (540, 500, 540, 476); // two bands up: reverb -> overdrive
    EXPECT_FLOAT_EQ (settled ("FX C Effect", 0.5f), 0.5f);

    click (211, 585); // the A>B flow hot spot
    EXPECT_EQ (settled ("FX Flow A>B", 1.0f), 1.0f);

    dispatchFor (300);
    const auto after = grabScreen ("editor-controls-after-clicks.png");
    ASSERT_TRUE (before.isValid() && after.isValid());
    EXPECT_GT (differingPixels (before, after, { 612, 154, 26, 26 }), 100) << "the mute shows its muted half";
    EXPECT_GT (differingPixels (before, after, { 890, 288, 55, 55 }), 300) << "the send lights";
    EXPECT_GT (differingPixels (before, after, { 199, 573, 24, 24 }), 50) << "the flow LED lights";
}

namespace
{
// A host's audio thread that plays a MIDI note-on with every block: the note that holds lane 2's
// send to FX B open in performance mode (note 31), never released.
class HeldNoteAudioThread
{
public:
    explicit HeldNoteAudioThread (juce::AudioPluginInstance& plugin) : instance (plugin)
    {
        worker = std::thread ([this]
                              {
                                  const auto channels = juce::jmax (instance.getTotalNumInputChannels(),
                                                                    instance.getTotalNumOutputChannels());
                                  juce::AudioBuffer<float> buffer (channels, 512);
                                  juce::MidiBuffer midi;
                                  while (! stop.load())
                                  {
                                      buffer.clear();
                                      midi.clear();
                                      midi.addEvent (juce::MidiMessage::noteOn (1, 31, (juce::uint8) 100), 0);
                                      instance.processBlock (buffer, midi);
                                      std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                  }
                              });
    }

    ~HeldNoteAudioThread()
    {
        stop = true;
        worker.join();
    }

private:
    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::thread worker;
};
} // namespace

// Performance mode switched off while a MIDI note holds a send open: the send is drawn unlit at once,
// not when something else happens to repaint it.
TEST (EditorControlsHost, LeavingPerformanceModeUnlightsASendHeldByAMidiNote)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    open.audio.reset();
    HeldNoteAudioThread audio (*open.plugin);
    const auto origin = open.editor->getScreenPosition();

    // Lane 2's sends to FX A and FX B (55 x 55 at (718, 207) and (804, 207)); both values are off.
    const auto sendA = juce::Rectangle<int> (718, 207, 55, 55) + origin;
    const auto sendB = juce::Rectangle<int> (804, 207, 55, 55) + origin;
    const auto sendBLooksLikeSendA = [&] (const juce::Image& shot)
    {
        int differing = 0;
        for (int y = 0; y < sendA.getHeight(); ++y)
            for (int x = 0; x < sendA.getWidth(); ++x)
                differing += shot.getPixelAt (sendA.getX() + x, sendA.getY() + y)
                                     != shot.getPixelAt (sendB.getX() + x, sendB.getY() + y) ? 1 : 0;
        return differing;
    };
    const auto tapMode = juce::Point<int> (517 + 32, 83 + 9) + origin;

    click (tapMode.x, tapMode.y); // performance mode on: the held note lights the send
    dispatchFor (500);
    const auto lit = grabScreen ("editor-send-held-by-note.png");
    ASSERT_TRUE (lit.isValid());
    ASSERT_GT (sendBLooksLikeSendA (lit), 300) << "the note lights lane 2's send to FX B";

    click (tapMode.x, tapMode.y); // off, with the note still held
    dispatchFor (500);
    const auto unlit = grabScreen ("editor-send-after-performance-mode.png");
    ASSERT_TRUE (unlit.isValid());
    EXPECT_LT (sendBLooksLikeSendA (unlit), 20) << "the send is drawn off like its neighbour";
}
