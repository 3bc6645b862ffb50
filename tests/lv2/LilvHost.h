#pragma once

// A small offline LV2 host on lilv, for tests: it loads bundles, finds a plug-in by URI and runs it
// the way a host does (URID map, options with the block length, bounded block length, the atom
// ports carrying patch messages). Plain C++ and the system's lilv only: no JUCE here, so the
// plug-in under test and this host never share headers or symbols.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{
struct PortInfo
{
    uint32_t index = 0;
    std::string symbol, name;
    bool isInput = false, isAudio = false, isControl = false, isAtom = false;
    bool connectionOptional = false;
    std::string group;       // pg:group (a URI), empty when none
    std::string designation; // lv2:designation, empty when none
};

struct ScalePoint
{
    std::string label;
    float value = 0.0f;
};

// A plug-in parameter as its description announces it (patch:writable lv2:Parameter).
struct ParameterInfo
{
    std::string uri, label;
    std::string range; // rdfs:range: the atom type of its values (a URI)
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    bool integerBounds = false; // lv2:default, lv2:minimum and lv2:maximum written as whole numbers
    bool enumeration = false, toggled = false, integer = false;
    int rangeSteps = 0; // pprop:rangeSteps, 0 when not given
    std::vector<ScalePoint> scalePoints; // ordered by value
};

class UridMap;

// The lilv world with the given bundles loaded (and nothing else: no LV2_PATH scan).
class World
{
public:
    explicit World (const std::vector<std::string>& bundleDirectories);
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    bool hasPlugin (const std::string& uri) const;
    std::vector<PortInfo> ports (const std::string& uri) const;
    std::vector<ParameterInfo> parameters (const std::string& uri) const;
    // The rdfs:label / lv2:name of a port group, as hosts show it.
    std::string groupName (const std::string& groupUri) const;

    struct Impl;
    Impl& impl() const { return *pimpl; }

private:
    std::unique_ptr<Impl> pimpl;
};

// One running instance.
class Instance
{
public:
    Instance (World& world, const std::string& uri, double sampleRate, uint32_t maxBlockLength);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const;
    int numAudioInputs() const;
    int numAudioOutputs() const;

    // Queued for the next run as patch:Set / patch:Get (all properties, or one) on the control port.
    // The value goes out in the type the description names, as a host writes it: a Bool (true
    // for any value but 0), an Int or Long (rounded), a Double, or a Float.
    void setParameter (const std::string& parameterUri, float plainValue);
    void requestValues (const std::string& parameterUri = {});

    // Runs one block: inputs and outputs as many as the plug-in's audio ports, each numSamples long
    // (an output pointer may be null: that port is left unconnected).
    void run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, uint32_t numSamples);

    // The value of the latency output port after the last run.
    float latency() const;

    // Every patch:Set the plug-in sent since the last call, by parameter URI (the last value wins),
    // as plain values (a Bool as 0 or 1); with types, also the atom type each value came in.
    std::map<std::string, float> takeReportedValues (std::map<std::string, std::string>* types = nullptr);

    // The state as a host saves it (Turtle text) and restored into this instance.
    std::string saveState();
    bool restoreState (const std::string& turtle);

    struct Impl;

private:
    std::unique_ptr<Impl> pimpl;
};
} // namespace lv2host
