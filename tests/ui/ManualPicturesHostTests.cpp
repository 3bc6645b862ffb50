// The manual's pictures: the real editor of the built VST3, driven through the X server into each
// state the manual shows, cut out of a screen grab, given numbered callouts where the text refers to
// them, and written as PNG files. scripts/manual-pictures.sh runs this with VORTANE_MANUAL_PICTURES
// set to docs/images/screens to renew the committed pictures; in CI they go to build/artefacts/manual
// and are only checked.

#include "support/EditorHostHarness.h"

#include "parameters/ParameterDefinitions.h"
#include "ui/visualizer/VisualizerPanelRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <vector>

using namespace host_harness;

namespace
{
// Editor coordinates (1000 x 750) of what the pictures show.
constexpr int displayX = 41, displayY = 104, displayW = 541, displayH = 293;
const juce::Rectangle<int> wholeEditor { 0, 0, 1000, 750 };
const juce::Rectangle<int> headerAndDisplay { 30, 70, 565, 335 };
const juce::Rectangle<int> laneStrips { 600, 74, 392, 286 };
const juce::Rectangle<int> slotsRow { 10, 420, 600, 320 };
const juce::Rectangle<int> globalArea { 600, 430, 400, 320 };

// A numbered marker at `label`, with a leader line to `target` when the two differ (editor coordinates).
struct Callout
{
    juce::Point<int> label;
    int number;
    std::optional<juce::Point<int>> target = std::nullopt;
};

juce::File picturesFolder()
{
    if (const auto* folder = std::getenv ("VORTANE_MANUAL_PICTURES"); folder != nullptr && *folder != 0)
        return juce::File (folder);
    return testing_support::artefactsFolder().getChildFile ("manual");
}

// The callouts' amber: a colour the editor itself never uses (its lights and lanes are green, grey
// and white), so a reader tells a marker from a lit button at a glance.
const juce::Colour calloutFill { 0xffffb020 };

// A numbered amber marker with a white ring and a dark rim, the size of a finger tip.
void drawCallout (juce::Graphics& g, juce::Point<float> centre, int number)
{
    const float r = 11.0f;
    const auto circle = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (circle.translated (1.5f, 1.5f));
    g.setColour (juce::Colour (0xff101010));
    g.fillEllipse (circle.expanded (3.0f));
    g.setColour (juce::Colours::white);
    g.fillEllipse (circle.expanded (1.5f));
    g.setColour (calloutFill);
    g.fillEllipse (circle);
    g.setColour (juce::Colour (0xff101010));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold));
    g.drawText (juce::String (number), circle, juce::Justification::centred, false);
}

// What a picture must show: its own pixels, not the empty screen around the editor. The share of
// pixels with exactly the screen's background colour (read outside the editor) stays small.
double shareOfBackground (const juce::Image& picture, juce::Colour background)
{
    long long same = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            same += picture.getPixelAt (x, y).getARGB() == background.getARGB() ? 1 : 0;
    return (double) same / (double) juce::jmax (1, picture.getWidth() * picture.getHeight());
}

class Pictures
{
public:
    explicit Pictures (OpenEditor& e) : open (e) { picturesFolder().createDirectory(); }

    // Grabs the screen, cuts `area` (editor coordinates) out, draws the callouts and writes
    // <name>.png; then reads the file back and checks it. The pointer rests off the editor, so no
    // control shows its hover look or tooltip, unless the picture shows what a hover shows.
    void take (const juce::String& name, juce::Rectangle<int> area, const std::vector<Callout>& callouts = {},
               std::optional<juce::Point<int>> pointerOnScreen = std::nullopt)
    {
        SCOPED_TRACE (name.toStdString());
        const auto pointer = pointerOnScreen.value_or (juce::Point<int> { 1270, 1010 });
        moveTo (pointer.x, pointer.y);
        dispatchFor (300);
        const auto screen = grabScreen ("manual-screen-" + name + ".png");
        ASSERT_TRUE (screen.isValid());
        const auto origin = open.editor->getScreenPosition();
        const auto background = screen.getPixelAt (screen.getWidth() - 2, screen.getHeight() - 2);

        auto picture = screen.getClippedImage (area + origin).createCopy().convertedToFormat (juce::Image::RGB);
        {
            juce::Graphics g (picture);
            for (const auto& c : callouts)
            {
                const auto label = (c.label - area.getPosition()).toFloat();
                if (c.target.has_value())
                {
                    const auto target = (*c.target - area.getPosition()).toFloat();
                    g.setColour (juce::Colour (0xff101010));
                    g.drawLine ({ label, target }, 3.5f);
                    g.setColour (calloutFill);
                    g.drawLine ({ label, target }, 1.5f);
                    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (target));
                }
                drawCallout (g, label, c.number);
            }
        }

        const auto file = picturesFolder().getChildFile (name + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
            juce::PNGImageFormat png;
            ASSERT_TRUE (png.writeImageToStream (picture, out));
        }

        EXPECT_GT (file.getSize(), 1000) << "a picture, not an empty file";
        const auto readBack = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (readBack.isValid());
        EXPECT_EQ (readBack.getBounds(), area.withZeroOrigin());
        EXPECT_LT (shareOfBackground (readBack, background), 0.05) << "the editor fills the picture";
        written.add (name);
    }

    juce::StringArray written;

private:
    OpenEditor& open;
};

// Screen coordinates of an editor point.
juce::Point<int> onScreen (const OpenEditor& open, juce::Point<int> editorPoint)
{
    return open.editor->getScreenPosition() + editorPoint;
}

void clickEditor (const OpenEditor& open, juce::Point<int> editorPoint)
{
    const auto p = onScreen (open, editorPoint);
    click (p.x, p.y);
}

// Sets a host parameter by its display name to a plain value of its range, as an automation lane would.
void setPlain (OpenEditor& open, int index, float plainValue)
{
    const auto& name = ParameterDefinitions::PARAM_NAMES[(size_t) index];
    auto* parameter = open.parameter (name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (ParameterDefinitions::PARAM_RANGES[(size_t) index].convertTo0to1 (plainValue));
}

int indexOf (const juce::String& id)
{
    const auto& ids = ParameterDefinitions::PARAM_IDS;
    const auto found = std::find (ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : (int) (found - ids.begin());
}

void showEffects (OpenEditor& open, int a, int b, int c)
{
    setPlain (open, indexOf ("FX_A_EFFECT"), (float) a);
    setPlain (open, indexOf ("FX_B_EFFECT"), (float) b);
    setPlain (open, indexOf ("FX_C_EFFECT"), (float) c);
    dispatchFor (300);
}

juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Brackenfold/VORTANE/Presets");
}

void writePreset (const juce::String& relativePath, const juce::String& metadata)
{
    const auto file = presetsFolder().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE stateVersion=\"1\"><PARAMETERS/>" + metadata
                          + "</STATE>");
}
} // namespace

TEST (ManualPictures, EveryPictureOfTheManualShowsTheEditor)
{
    // The factory library as the build installs it, and one preset of the user's, for the browser's picture.
    const auto factory = juce::File (VORTANE_FACTORY_PRESETS_DIR).getChildFile ("Factory");
    ASSERT_TRUE (factory.isDirectory()) << factory.getFullPathName();
    ASSERT_TRUE (factory.copyDirectoryTo (presetsFolder().getChildFile ("Factory")));
    writePreset ("User/My Loop.vortane", "<METADATA creator=\"Me\" description=\"\" tags=\"Percussion\"/>");

    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    Pictures pictures (open);

    // Some sends on, so the lane strips and the display show a working set-up.
    for (const auto* id : { "LANE_1_FX_A", "LANE_1_FX_C", "LANE_2_FX_B" })
        setPlain (open, indexOf (id), 1.0f);
    showEffects (open, 1, 0, 6); // delay, bitcrush, reverb
    dispatchFor (1500);

    // Callouts in the free margins, with leader lines to what they name.
    pictures.take ("editor", wholeEditor,
                   { { { 340, 62 }, 1, juce::Point<int> { 340, 82 } },   // preset bar
                     { { 18, 76 }, 2, juce::Point<int> { 44, 88 } },     // help chip
                     { { 18, 112 }, 3, juce::Point<int> { 70, 96 } },    // undo and redo
                     { { 548, 60 }, 4, juce::Point<int> { 548, 82 } },   // performance mode
                     { { 300, 250 }, 5 },                                // the display
                     { { 230, 386 }, 6, juce::Point<int> { 298, 390 } }, // the display's panel handle
                     { { 595, 62 }, 7, juce::Point<int> { 622, 122 } },  // lane strips
                     { { 300, 434 }, 8 },                                // effect slots
                     { { 210, 535 }, 9, juce::Point<int> { 210, 580 } }, // flow A>B
                     { { 622, 470 }, 10 },                               // input, output, mix
                     { { 598, 665 }, 11 },                               // meter
                     { { 598, 722 }, 12 } });                            // global strip

    // The lane strips and the master card label their controls themselves.
    pictures.take ("lanes", laneStrips);
    pictures.take ("global", globalArea);

    // Each effect's knobs, three slots at a time.
    pictures.take ("fx-delay-bitcrush-reverb", slotsRow);
    showEffects (open, 2, 3, 4); // flanger, grain, overdrive
    pictures.take ("fx-flanger-grain-overdrive", slotsRow);
    showEffects (open, 5, 7, 8); // pitch, repeater, waveshaper
    pictures.take ("fx-pitch-repeater-waveshaper", slotsRow);
    showEffects (open, 1, 0, 6);

    // The help card.
    clickEditor (open, { 49, 91 });
    pictures.take ("help-card", headerAndDisplay);
    clickEditor (open, { 49, 91 });

    // The detection panel: the handle at the display's bottom edge opens it on the detection EQ.
    const auto collapsed = VisualizerPanelRules::computeLayout (displayW, 20, false);
    const auto layout = VisualizerPanelRules::computeLayout (displayW, displayH, true);
    const auto panelPoint = [] (juce::Rectangle<int> local) { return local.getCentre().translated (displayX, displayY); };
    clickEditor (open, collapsed.handle.getCentre().translated (displayX, displayY + displayH - 20));
    pictures.take ("detection-panel", headerAndDisplay,
                   { { panelPoint (layout.laneChips[0]).translated (0, -22), 1 }, { panelPoint (layout.threshold).translated (0, -22), 2 },
                     { panelPoint (layout.inputEq).translated (0, -22), 3 }, { panelPoint (layout.solo).translated (0, -22), 4 },
                     { panelPoint (layout.initEq).translated (0, -22), 5 } });

    // The lane output EQ of lane 1, with a bell added by a double click (which switches the EQ on).
    clickEditor (open, panelPoint (layout.outputEq));
    const auto bellAt = onScreen (open, layout.eqView.getRelativePoint (0.62f, 0.38f).translated (displayX, displayY));
    doubleClick (bellAt.x, bellAt.y);
    pictures.take ("lane-eq", headerAndDisplay);
    clickEditor (open, { 20, 250 }); // outside: the panel folds away

    // The display's pop-ups: settings (gear), sidechain (SC chip), amplitude range (scale strip).
    const int vizRight = displayX + displayW, vizBottom = displayY + displayH;
    clickEditor (open, { vizRight - 12, vizBottom - 22 });
    pictures.take ("visualizer-settings", headerAndDisplay);
    clickEditor (open, { vizRight - 40, vizBottom - 22 });
    pictures.take ("sidechain", headerAndDisplay);
    clickEditor (open, { displayX + 20, displayY + 150 });
    pictures.take ("amp-range", headerAndDisplay);
    clickEditor (open, { 20, 250 });

    // The preset browser (the name in the preset bar opens it) on the factory folder Drums, the
    // pointer over its first preset so that INFO shows what the preset does, and the save dialog.
    clickEditor (open, { 111 + 130 + 70, 79 + 4 + 8 });
    dispatchFor (300);
    clickEditor (open, { 75, 198 });
    dispatchFor (300);
    pictures.take ("preset-browser", headerAndDisplay, {}, onScreen (open, { 250, 170 }));
    clickEditor (open, { 111 + 130 + 70, 79 + 4 + 8 });
    clickEditor (open, { 111 + 306 + 25, 79 + 4 + 8 });
    pictures.take ("save-dialog", headerAndDisplay);
    key ("Escape");

    EXPECT_EQ (pictures.written.size(), 14);
}
