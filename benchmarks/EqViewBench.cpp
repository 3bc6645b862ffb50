// Cost of one paint of the lane output EQ editor (eight bands on, 541 px wide: 541 columns, each
// band evaluated per column, selected band's own curve too) and of the detection EQ view, drawn
// into an image the way the editor repaints them.

#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/visualizer/DetectionEQView.h"
#include "ui/visualizer/LaneEQEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
void ensureJuceForEq()
{
    static juce::ScopedJuceInitialiser_GUI juceInit;
}

void BM_LaneEqEditorPaintEightBands (benchmark::State& state)
{
    ensureJuceForEq();
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    auto& sm = *processor->stateManager;
    sm.set_parameter_value (LaneEQEditor::enableParameter (0), 1.0f);
    for (int k = 0; k < 8; ++k)
    {
        sm.set_parameter_value (LaneEQEditor::bandParameter (0, k, ParamIndex::Lane::Band::ON), 1.0f);
        sm.set_parameter_value (LaneEQEditor::bandParameter (0, k, ParamIndex::Lane::Band::GAIN), (float) (k - 4));
        sm.set_parameter_value (LaneEQEditor::bandParameter (0, k, ParamIndex::Lane::Band::SLOPE), 9.0f);
    }
    LaneEQEditor editor (&sm, 0);
    editor.setSize (541, 250);
    juce::Image image (juce::Image::ARGB, 541, 250, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_LaneEqEditorPaintEightBands)->Unit (benchmark::kMicrosecond);

void BM_DetectionEqViewPaint (benchmark::State& state)
{
    ensureJuceForEq();
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    auto& sm = *processor->stateManager;
    const auto idx = VisualEQ::indicesFor (VisualEQ::thresholdA);
    sm.set_parameter_value (idx.lowCutOn, 1.0f);
    sm.set_parameter_value (idx.highCutOn, 1.0f);
    sm.set_parameter_value (idx.highCutSlope, 9.0f);
    VisualEQ view (&sm, VisualEQ::thresholdA);
    view.setSize (541, 250);
    view.setExpanded (true);
    juce::Image image (juce::Image::ARGB, 541, 250, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_DetectionEqViewPaint)->Unit (benchmark::kMicrosecond);
} // namespace
