// Loads a built VORTANE VST3 module as a host would, renders a test signal through it into a WAV
// file and prints the reported latency and the peak levels.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
// Two seconds of drum-like bursts over a quiet pad: something for the detector to split.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    juce::Random random (7);
    const int beat = (int) (sampleRate * 0.25);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const int sinceHit = i % beat;
        const bool loud = (i / beat) % 2 == 0;
        const float envelope = std::exp (-(float) sinceHit / (float) (0.02 * sampleRate));
        const float hit = (loud ? 0.9f : 0.25f) * envelope * (random.nextFloat() * 2.0f - 1.0f);
        const float pad = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        signal.setSample (0, i, hit + pad);
        signal.setSample (1, i, hit + pad);
    }
    return signal;
}

float toDb (float linear) { return linear > 0.0f ? 20.0f * std::log10 (linear) : -200.0f; }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: vortane_render <plugin.vst3> <out.wav> [sampleRate] [blockSize]\n";
        return 2;
    }
    const double sampleRate = argc > 3 ? std::atof (argv[3]) : 48000.0;
    const int blockSize = argc > 4 ? std::atoi (argv[4]) : 512;

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName());
    if (found.isEmpty())
    {
        std::cerr << "no VST3 plug-in found in " << argv[1] << "\n";
        return 1;
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::cerr << "could not load the plug-in: " << error << "\n";
        return 1;
    }

    plugin->prepareToPlay (sampleRate, blockSize);
    const int numSamples = (int) (sampleRate * 2.0);
    auto input = makeTestSignal (sampleRate, numSamples);
    juce::AudioBuffer<float> output (2, numSamples);
    const int channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (std::max (2, channels), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }
    // The latency is known once the plug-in has reported it from its message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const int latency = plugin->getLatencySamples();
    plugin->releaseResources();

    juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    outFile.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (outFile), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (output, 0, numSamples))
    {
        std::cerr << "could not write " << outFile.getFullPathName() << "\n";
        return 1;
    }
    writer.reset();

    std::cout << "plug-in:        " << plugin->getName() << " " << found[0]->version << "\n"
              << "rendered:       " << outFile.getFullPathName() << " (" << numSamples << " samples at " << sampleRate << " Hz)\n"
              << "latency:        " << latency << " samples (" << 1000.0 * latency / sampleRate << " ms)\n"
              << "input peak:     L " << toDb (input.getMagnitude (0, 0, numSamples)) << " dBFS, R "
              << toDb (input.getMagnitude (1, 0, numSamples)) << " dBFS\n"
              << "output peak:    L " << toDb (output.getMagnitude (0, 0, numSamples)) << " dBFS, R "
              << toDb (output.getMagnitude (1, 0, numSamples)) << " dBFS\n";
    return 0;
}
