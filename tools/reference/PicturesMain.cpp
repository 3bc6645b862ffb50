// Draws a factory preset's effect as a before-and-after waveform picture: its folder's reference
// material, and the same material rendered through the built effect module with the preset
// applied as the plug-in loads it. Used by scripts/preset-pictures.sh for the README.
//
// usage: vortane_preset_pictures <VORTANE.vst3> <library root holding Factory/> <"Folder/Name"> <out.png>
#include "reference/PresetIntents.h"
#include "render/RenderHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using namespace vortane::reference;

// Peak envelope columns of one channel pair: per column the lowest and highest sample.
void drawWave (juce::Graphics& g, const juce::AudioBuffer<float>& audio, juce::Rectangle<float> area, juce::Colour colour)
{
    // One column per whole pixel of width; a fractional rest stays undrawn.
    const int columns = (int) area.getWidth();
    const int length = audio.getNumSamples();
    const float middle = area.getCentreY(), half = area.getHeight() * 0.5f;
    g.setColour (colour);
    for (int x = 0; x < columns; ++x)
    {
        // The 64-bit product keeps long audio from overflowing: at 936 columns, an int would run
        // out above about 2.29 million samples. Each column starts where the last one ended, so
        // with 192000 samples the first covers 0 to 204 and the second 205 to 409.
        const int from = (int) ((juce::int64) length * x / columns);
        // Gives a column at least one sample when the audio has fewer samples than there are
        // columns.
        const int to = std::max (from + 1, (int) ((juce::int64) length * (x + 1) / columns));
        // Starting both at 0 ties each bar to the centre line: samples between 0.2 and 0.5 draw a
        // bar from 0 to 0.5. Both channels feed the same pair.
        float low = 0.0f, high = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = from; i < std::min (to, length); ++i)
            {
                low = std::min (low, audio.getSample (c, i));
                high = std::max (high, audio.getSample (c, i));
            }
        // Screen y grows downwards, so the highest sample gives the top edge. With middle 150 and
        // half 100, a high of 0.5 lies at y 100 and a low of -0.25 at y 175. Limiting to full
        // scale keeps the bar inside the area.
        const float top = middle - juce::jlimit (-1.0f, 1.0f, high) * half;
        const float bottom = middle - juce::jlimit (-1.0f, 1.0f, low) * half;
        // The minimum height of one pixel keeps silence visible as a thin line.
        g.fillRect (area.getX() + (float) x, top, 1.0f, std::max (1.0f, bottom - top));
    }
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawHorizontalLine ((int) middle, area.getX(), area.getRight());
}

juce::String levels (const juce::AudioBuffer<float>& audio)
{
    // Copies channels 0 and 1 into the form the measures take, so the buffer must have at least
    // two channels.
    StereoSignal s { std::vector<float> (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples()),
                     std::vector<float> (audio.getReadPointer (1), audio.getReadPointer (1) + audio.getNumSamples()) };
    return "peak " + juce::String (peakDb (s), 1) + " dBFS, RMS " + juce::String (rmsDb (s), 1) + " dBFS";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: vortane_preset_pictures <VORTANE.vst3> <library root> <Folder/Name> <out.png>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    // getChildFile returns an absolute path as it is, so the arguments may be absolute or relative
    // to the working directory.
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File library (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::String preset (argv[3]);
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
    // Splits at the last slash: "A/B/Name" gives the folder "A/B" and the name "Name".
    const auto folder = preset.upToLastOccurrenceOf ("/", false, false);
    const auto name = preset.fromLastOccurrenceOf ("/", false, false);
    const auto file = library.getChildFile ("Factory").getChildFile (folder).getChildFile (name + ".vortane");

    // The folder alone decides the material, by the same lookup the lab uses for its preset
    // tables.
    const auto kind = materialForFolder (folder);
    const auto material = makeMaterial (kind);
    juce::AudioBuffer<float> input (2, (int) material.left.size());
    input.copyFrom (0, 0, material.left.data(), input.getNumSamples());
    input.copyFrom (1, 0, material.right.data(), input.getNumSamples());

    juce::String error;
    auto instance = vortane::render::loadPlugin (bundle, sampleRate, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "could not load " << bundle.getFullPathName() << ": " << error << "\n";
        return 1;
    }
    // Has to come before the render. On failure the program ends here, with an existing picture
    // still in place, since that is deleted only just before writing.
    const auto applied = vortane::render::applyPresetFile (*instance, file, true);
    if (applied.failed())
    {
        std::cerr << applied.getErrorMessage() << "\n";
        return 1;
    }
    const auto rendered = vortane::render::renderBuffer (*instance, input, sampleRate, 512, 0);
    // A reference into rendered, which must therefore stay alive until the labels and the wave are
    // drawn.
    const auto& output = rendered.buses[0];

    constexpr int width = 960, height = 300, margin = 12, labelHeight = 18;
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colour (0xff1b1b1b));
    g.setFont (13.0f);
    g.setColour (juce::Colours::white);
    g.drawText (preset + "  on the " + juce::String (materialName (kind)) + " reference material (4 s at 120 BPM)",
                margin, 4, width - 2 * margin, labelHeight, juce::Justification::centredLeft);
    // Takes two label rows and three margins off the height and halves the rest: (300 - 36 - 36) /
    // 2 = 114.
    const int laneHeight = (height - 2 * labelHeight - 3 * margin) / 2;
    auto before = juce::Rectangle<float> ((float) margin, (float) (labelHeight + margin + labelHeight), (float) (width - 2 * margin), (float) laneHeight);
    // The shift leaves a margin and a label row between the two areas, so the second caption fits
    // above its wave.
    auto after = before.translated (0.0f, (float) (laneHeight + margin + labelHeight));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawText ("before: " + levels (input), (int) before.getX(), (int) before.getY() - labelHeight, (int) before.getWidth(), labelHeight,
                juce::Justification::centredLeft);
    g.drawText ("after: " + levels (output), (int) after.getX(), (int) after.getY() - labelHeight, (int) after.getWidth(), labelHeight,
                juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xff262626));
    // The backgrounds go down before the waves, which would otherwise be painted over.
    g.fillRect (before);
    g.fillRect (after);
    drawWave (g, input, before, juce::Colour (0xffd8d8d8));
    drawWave (g, output, after, juce::Colour (0xff66ff44));

    // The stream would otherwise continue at the end of an existing file and leave the old
    // picture's bytes in front.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    // The open check comes first, so nothing is encoded into a stream that failed to open.
    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
    {
        std::cerr << "could not write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << out.getFullPathName() << "\n";
    return 0;
}
