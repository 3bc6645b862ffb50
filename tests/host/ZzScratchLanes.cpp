/*
 * Prints how the energy of real drum hits divides between the three lanes; it asserts nothing and
 * is read by eye. For each loop the test renders the mix three times, each time in a new plug-in
 * instance with MUTE set to 0 on the other two lanes, and sums squares over short windows after
 * the hits. The environment variables TA, TB and MODE change the thresholds and the detection mode
 * without a rebuild.
 */
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "reference/RealMaterial.h"
#include "render/RenderHost.h"
#include "support/TestHelpers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <iostream>
using namespace vortane::reference;
namespace {
// Looks a parameter up by name, so the plug-in's own parameter order does not matter. Gives null
// if no name matches.
juce::AudioProcessorParameter* par (juce::AudioPluginInstance& inst, int index){ for (auto* p: inst.getParameters()) if (p->getName(1024)==ParameterDefinitions::PARAM_NAMES[(size_t)index]) return p; return nullptr; }
// Returns left plus right of the main bus. A negative mode leaves the detection mode at its
// default.
std::vector<float> laneAlone (const RealMaterial& m, int lane, float tA, float tB, float mode)
{
  juce::String e; auto inst = vortane::render::loadPlugin (testing_support::effectBundle(), 48000.0, 512, e);
  for (int l=0;l<3;++l) if (l!=lane) par(*inst, ParamIndex::lane(l, ParamIndex::Lane::MUTE))->setValueNotifyingHost(0.0f);
  // Takes a plain value such as -6 and converts it to the 0 to 1 range that hosts set.
  auto set=[&](const char* id, float v){ for (int i=0;i<ParameterDefinitions::NUM_PARAMS;++i) if (ParameterDefinitions::PARAM_IDS[(size_t)i]==id){ auto& r=ParameterDefinitions::PARAM_RANGES[(size_t)i]; par(*inst,i)->setValueNotifyingHost(r.convertTo0to1(v)); } };
  set("TD_THRESHOLD_A", tA); set("TD_THRESHOLD_B", tB); if (mode>=0) set("TD_DETECTION_MODE", mode);
  juce::AudioBuffer<float> b (2, (int) m.left.size()); b.copyFrom(0,0,m.left.data(),b.getNumSamples()); b.copyFrom(1,0,m.right.data(),b.getNumSamples());
  auto r = vortane::render::renderBuffer (*inst, b, 48000.0, 512, 0);
  std::vector<float> mono ((size_t) b.getNumSamples()); for (int i=0;i<b.getNumSamples();++i) mono[(size_t)i]=r.buses[0].getSample(0,i)+r.buses[0].getSample(1,i); return mono;
}
}
TEST (ZzScratch, LaneShares)
{
  const float tA = (float) juce::SystemStats::getEnvironmentVariable("TA","-6").getDoubleValue();
  const float tB = (float) juce::SystemStats::getEnvironmentVariable("TB","-15").getDoubleValue();
  const float mode = (float) juce::SystemStats::getEnvironmentVariable("MODE","-1").getDoubleValue();
  for (auto piece : realDrumLoops()) {
    RealMaterial m; std::string err; makeRealMaterial (piece, -1.0, m, err);
    // Summed without halving, just as in laneAlone, so the ratios compare like with like.
    std::vector<float> full (m.left.size()); for (size_t i=0;i<full.size();++i) full[i]=m.left[i]+m.right[i];
    std::vector<std::vector<float>> lanes; for (int l=0;l<3;++l) lanes.push_back (laneAlone (m, l, tA, tB, mode));
    std::map<std::string, std::array<double,4>> acc; // lane1, lane2, lane3, full energy
    for (size_t h=0; h<m.hits.size(); ++h) {
      // Softer hits within 2400 samples (50 ms at 48 kHz) of a hard hit are left out, as its
      // energy would fall into their window.
      auto& hit=m.hits[h]; bool nearHard=false; for (auto& o: m.hits) if (o.hitClass==HitClass::hardHit && &o!=&hit && std::abs(o.onsetSample-hit.onsetSample)<2400) nearHard=true;
      if (hit.hitClass!=HitClass::hardHit && nearHard) continue;
      // From 5 to 20 ms after the onset, cut off at the end of the loop.
      int a=hit.onsetSample+240, b=std::min<int>(hit.onsetSample+960,(int)full.size());
      auto& v=acc[hitClassName(hit.hitClass)];
      for (int i=a;i<b;++i){ for(int l=0;l<3;++l) v[(size_t)l]+=lanes[(size_t)l][(size_t)i]*lanes[(size_t)l][(size_t)i]; v[3]+=full[(size_t)i]*full[(size_t)i]; }
    }
    // also decays 20-100ms after hard hits
    std::array<double,4> dec{}; for (auto& hit: m.hits) if (hit.hitClass==HitClass::hardHit) for (int i=hit.onsetSample+960;i<std::min<int>(hit.onsetSample+4800,(int)full.size());++i){ for(int l=0;l<3;++l) dec[(size_t)l]+=lanes[(size_t)l][(size_t)i]*lanes[(size_t)l][(size_t)i]; dec[3]+=full[(size_t)i]*full[(size_t)i]; }
    std::cout << realPieceName(piece) << " tA " << tA << " tB " << tB << "\n";
    // Each share is relative to the input mix, so the three need not add up to 1.
    for (auto& [k,v]: acc) std::cout << "  " << k << ": lane shares " << v[0]/v[3] << " " << v[1]/v[3] << " " << v[2]/v[3] << "\n";
    std::cout << "  hard-hit decays 20-100ms: " << dec[0]/dec[3] << " " << dec[1]/dec[3] << " " << dec[2]/dec[3] << "\n";
  }
}
