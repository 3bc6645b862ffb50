/*
 * Loads LV2 bundles through lilv and runs a plug-in from them as a small host. World answers
 * questions about ports and parameters from the bundles' data; Instance runs the plug-in and
 * shares the World's URID table, so the World has to outlive it. Parameter changes and requests
 * are queued as atoms, handed over at the start of the next run, and the values the plug-in sends
 * back are collected after that run until they are taken.
 */
#include "LilvHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace lv2host
{
namespace
{
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
constexpr const char* rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
// 131072 bytes. Both atom buffers have this size, and the plug-in is told it as the sequence size.
constexpr uint32_t atomBufferBytes = 1u << 17;

// The plug-in may map URIs from its own threads too.
class Urids
{
public:
    // The same URI gets the same number for the life of the table. Numbers start at 1, the size of
    // the list after the first entry, because LV2 reserves 0 for "no URID".
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        const auto id = (LV2_URID) uris.size();
        ids.emplace (uri, id);
        return id;
    }

    // Null for 0 and for numbers that were not handed out. The returned pointer is used after the
    // lock is released, so a stored string must not be changed or removed.
    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    // The handle is the address of this object, so the table has to stay where it is while a
    // plug-in holds the feature. The lambdas capture nothing, which lets them serve as plain C
    // callbacks.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*> (h)->unmap (id); } };

private:
    // Guards both containers, which have to grow together for map and unmap to agree.
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // grows at the end only, so unmapped pointers stay valid
};

// Frees a node at the end of the scope; null is allowed. Only for nodes the caller owns: a node
// taken from a LilvNodes list, or a port's symbol, belongs to lilv and would be freed twice.
// Copying is ruled out for the same reason.
struct NodeHolder
{
    explicit NodeHolder (LilvNode* n) : node (n) {}
    ~NodeHolder() { lilv_node_free (node); }
    NodeHolder (const NodeHolder&) = delete;
    NodeHolder& operator= (const NodeHolder&) = delete;
    LilvNode* node;
};

// Reads the node without taking it over. A missing node becomes an empty string, which is how
// absent descriptions appear in the results.
std::string asString (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : std::string(); }
} // namespace

struct World::Impl
{
    LilvWorld* world = lilv_world_new();
    Urids urids;

    // The caller owns the new node, which is why the uses below put it straight into a NodeHolder.
    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }

    // The plug-in, with its data files loaded: lilv reads a plug-in's rdfs:seeAlso files (dsp.ttl)
    // only when the plug-in itself is first asked something, and queries of the world alone would
    // not find its parameters before that.
    const LilvPlugin* plugin (const std::string& pluginUri) const
    {
        // The plug-in returned below belongs to the world and must not be freed; it is null if no
        // loaded bundle describes the URI.
        NodeHolder node (lilv_new_uri (world, pluginUri.c_str()));
        const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node.node);
        if (found != nullptr)
            lilv_plugin_get_num_ports (found);
        return found;
    }

    // Empty if the subject has no such statement.
    std::string getString (const LilvNode* subject, const char* predicate) const
    {
        NodeHolder p (uri (predicate));
        NodeHolder value (lilv_world_get (world, subject, p.node, nullptr));
        return asString (value.node);
    }

    // Leaves the output untouched when it returns false, so a caller's preset default survives.
    // Integers are accepted because a bound may be written as 1 instead of 1.0.
    bool getFloat (const LilvNode* subject, const char* predicate, float& out) const
    {
        NodeHolder p (uri (predicate));
        NodeHolder value (lilv_world_get (world, subject, p.node, nullptr));
        if (value.node == nullptr || ! (lilv_node_is_float (value.node) || lilv_node_is_int (value.node)))
            return false;
        out = lilv_node_as_float (value.node);
        return true;
    }

    // Tells how the number is written in the data: true for 1, false for 1.0 or a missing value.
    bool isInt (const LilvNode* subject, const char* predicate) const
    {
        NodeHolder p (uri (predicate));
        NodeHolder value (lilv_world_get (world, subject, p.node, nullptr));
        return value.node != nullptr && lilv_node_is_int (value.node);
    }
};

World::World (const std::vector<std::string>& bundleDirectories) : pimpl (std::make_unique<Impl>())
{
    // The schemas for lv2:Parameter and friends come with the specifications' own bundles.
    lilv_world_load_specifications (pimpl->world);
    // Taken by value, because a slash may have to be added to it.
    for (auto directory : bundleDirectories)
    {
        // Relative names inside a bundle are resolved against its URI. Without the final slash the
        // last folder would be dropped: manifest.ttl in /x/a.lv2 would be looked for as
        // /x/manifest.ttl.
        if (directory.empty() || directory.back() != '/')
            directory += '/';
        NodeHolder bundle (lilv_new_file_uri (pimpl->world, nullptr, directory.c_str()));
        lilv_world_load_bundle (pimpl->world, bundle.node);
    }
}

// Plug-ins, and the instances made from them, refer to this world, so they have to be gone by now.
World::~World() { lilv_world_free (pimpl->world); }

bool World::hasPlugin (const std::string& uri) const { return pimpl->plugin (uri) != nullptr; }

// The result is in port order, so an entry's position equals its port index; Instance relies on
// that for its control values. An unknown plug-in gives an empty list.
std::vector<PortInfo> World::ports (const std::string& uri) const
{
    std::vector<PortInfo> result;
    const auto* plugin = pimpl->plugin (uri);
    if (plugin == nullptr)
        return result;

    // Made once and used for every port; the holders free them on return.
    NodeHolder inputPort (pimpl->uri (LV2_CORE__InputPort)), audioPort (pimpl->uri (LV2_CORE__AudioPort)),
        controlPort (pimpl->uri (LV2_CORE__ControlPort)), atomPort (pimpl->uri (LV2_ATOM__AtomPort)),
        optional (pimpl->uri (LV2_CORE__connectionOptional)), group (pimpl->uri (LV2_PORT_GROUPS__group)),
        designation (pimpl->uri (LV2_CORE__designation));

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        PortInfo info;
        info.index = i;
        info.symbol = asString (lilv_port_get_symbol (plugin, port));
        // Unlike the symbol, the name is a new node that has to be freed, hence the holder.
        NodeHolder name (lilv_port_get_name (plugin, port));
        info.name = asString (name.node);
        info.isInput = lilv_port_is_a (plugin, port, inputPort.node);
        info.isAudio = lilv_port_is_a (plugin, port, audioPort.node);
        info.isControl = lilv_port_is_a (plugin, port, controlPort.node);
        info.isAtom = lilv_port_is_a (plugin, port, atomPort.node);
        info.connectionOptional = lilv_port_has_property (plugin, port, optional.node);
        // A port without a group or designation gives a null node here, which becomes an empty
        // string.
        NodeHolder groupNode (lilv_port_get (plugin, port, group.node));
        info.group = asString (groupNode.node);
        NodeHolder designationNode (lilv_port_get (plugin, port, designation.node));
        info.designation = asString (designationNode.node);
        result.push_back (info);
    }
    return result;
}

// Collects the parameters the plug-in lists as patch:writable, with their bounds and choices.
// These are not ports: they are set through messages.
std::vector<ParameterInfo> World::parameters (const std::string& uri) const
{
    std::vector<ParameterInfo> result;
    // More than a check for an unknown plug-in: the lookup also loads the data files that the
    // queries below read.
    if (pimpl->plugin (uri) == nullptr)
        return result;
    auto* world = pimpl->world;
    NodeHolder pluginNode (lilv_new_uri (world, uri.c_str()));
    NodeHolder writable (pimpl->uri (LV2_PATCH__writable)), portProperty (pimpl->uri (LV2_CORE__portProperty)),
        scalePoint (pimpl->uri (LV2_CORE__scalePoint)), enumeration (pimpl->uri (LV2_CORE__enumeration)),
        toggled (pimpl->uri (LV2_CORE__toggled)), integer (pimpl->uri (LV2_CORE__integer));

    LilvNodes* parameters = lilv_world_find_nodes (world, pluginNode.node, writable.node, nullptr);
    LILV_FOREACH (nodes, it, parameters)
    {
        // Borrowed from the list, so it may be used only until the list is freed after the loop.
        const auto* parameter = lilv_nodes_get (parameters, it);
        ParameterInfo info;
        info.uri = asString (parameter);
        info.label = pimpl->getString (parameter, rdfsLabel);
        info.range = pimpl->getString (parameter, rdfsRange);
        // True only if all three are written as integers; a single 1.0 among them makes it false.
        info.integerBounds = pimpl->isInt (parameter, LV2_CORE__default) && pimpl->isInt (parameter, LV2_CORE__minimum)
                             && pimpl->isInt (parameter, LV2_CORE__maximum);
        // A value missing from the data leaves the field as ParameterInfo initialised it.
        pimpl->getFloat (parameter, LV2_CORE__minimum, info.minimum);
        pimpl->getFloat (parameter, LV2_CORE__maximum, info.maximum);
        pimpl->getFloat (parameter, LV2_CORE__default, info.defaultValue);
        float steps = 0.0f;
        if (pimpl->getFloat (parameter, LV2_PORT_PROPS__rangeSteps, steps))
            info.rangeSteps = (int) steps;

        LilvNodes* properties = lilv_world_find_nodes (world, parameter, portProperty.node, nullptr);
        // The search can give null when nothing matches, so the list is tested before it is
        // searched. Freeing a null list is harmless.
        info.enumeration = properties != nullptr && lilv_nodes_contains (properties, enumeration.node);
        info.toggled = properties != nullptr && lilv_nodes_contains (properties, toggled.node);
        info.integer = properties != nullptr && lilv_nodes_contains (properties, integer.node);
        lilv_nodes_free (properties);

        LilvNodes* points = lilv_world_find_nodes (world, parameter, scalePoint.node, nullptr);
        LILV_FOREACH (nodes, p, points)
        {
            const auto* point = lilv_nodes_get (points, p);
            ScalePoint sp;
            sp.label = pimpl->getString (point, rdfsLabel);
            pimpl->getFloat (point, rdfValue, sp.value);
            info.scalePoints.push_back (sp);
        }
        lilv_nodes_free (points);
        // RDF statements have no order of their own, so the points are sorted by value to give a
        // stable list.
        std::sort (info.scalePoints.begin(), info.scalePoints.end(),
                   [] (const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });
        result.push_back (info);
    }
    lilv_nodes_free (parameters);
    return result;
}

// Prefers lv2:name and falls back to rdfs:label; empty if the group has neither.
std::string World::groupName (const std::string& groupUri) const
{
    NodeHolder group (lilv_new_uri (pimpl->world, groupUri.c_str()));
    const auto name = pimpl->getString (group.node, LV2_CORE__name);
    return name.empty() ? pimpl->getString (group.node, rdfsLabel) : name;
}

//==============================================================================
struct Instance::Impl
{
    // Refers to the World's data and does not own it, so this reference dangles if the World is
    // destroyed first.
    World::Impl& world;
    Urids& urids;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    uint32_t maxBlock = 0;

    std::vector<PortInfo> ports;
    // Port indices in port order; the position in the list is the channel number used by run.
    std::vector<uint32_t> audioInputs, audioOutputs;
    // Port indices of the atom ports, or -1 if the plug-in has none.
    int32_t controlIn = -1, controlOut = -1;
    // The plug-in holds pointers into this vector, so it must not be resized once the ports are
    // connected.
    std::vector<float> controlValues; // one per port; latency, free wheeling, enabled
    // One block of zeros for audio inputs that the caller does not supply.
    std::vector<float> silence;
    std::vector<uint64_t> inBuffer, outBuffer; // 8-byte aligned atom sequences

    LV2_Atom_Forge forge {};
    std::vector<uint8_t> pending; // forged events waiting for the next run
    // The newest value per parameter URI; a later report in the same or a later run replaces it
    // until the values are taken.
    std::map<std::string, float> reported;
    std::map<std::string, std::string> reportedTypes;
    std::map<std::string, std::string> ranges; // each parameter's rdfs:range, from the description

    // Features offered to the plug-in.
    int32_t blockLength = 0, minBlockLength = 1, sequenceSize = (int32_t) atomBufferBytes;
    float sampleRateOption = 0.0f;
    // The entries point at the members above, and the features point at this array, so an Impl
    // must not be copied or moved.
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    LV2_URID urid (const char* uri) { return urids.map (uri); }

    Impl (World::Impl& w, double sampleRate, uint32_t maxBlockLength)
        : world (w), urids (w.urids), maxBlock (maxBlockLength)
    {
        // The same limit the plug-in is told here is enforced in run.
        blockLength = (int32_t) maxBlockLength;
        sampleRateOption = (float) sampleRate;
        // The all-zero entry at the end marks the end of the array for the plug-in, which gets no
        // count.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &minBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urid (LV2_ATOM__Int), &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), urid (LV2_ATOM__Float), &sampleRateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &urids.mapFeature };
        unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // Ended by a null pointer, as LV2 requires. The bounded block length feature carries no
        // data.
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
        // Looks up the atom type numbers through the map, so atoms forged here use the same
        // numbers that the plug-in sees.
        lv2_atom_forge_init (&forge, &urids.mapFeature);
    }

    // Forges one atom into a scratch buffer and appends exactly its bytes: the 8-byte header plus
    // the size it states. The callback must write a single outer atom that fits into 4096 bytes.
    // Padding is left to the caller.
    void forgeInto (std::vector<uint8_t>& target, const std::function<void (LV2_Atom_Forge&)>& write)
    {
        std::vector<uint8_t> scratch (4096);
        lv2_atom_forge_set_buffer (&forge, scratch.data(), scratch.size());
        write (forge);
        const auto* atom = reinterpret_cast<const LV2_Atom*> (scratch.data());
        const auto size = sizeof (LV2_Atom) + atom->size;
        target.insert (target.end(), scratch.begin(), scratch.begin() + (long) size);
    }

    // Turns the queue into the input sequence for one run and resets the output buffer. Has to
    // come before each run, as the plug-in overwrites the output header.
    void prepareInputSequence()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (inBuffer.data());
        sequence->atom.type = urid (LV2_ATOM__Sequence);
        // An empty sequence still counts its own 8-byte body header in the size.
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        // Unit 0 means that time stamps count audio frames.
        sequence->body.unit = 0;
        sequence->body.pad = 0;

        // Each pending entry is one atom; append it as an event at frame 0.
        size_t offset = 0;
        while (offset < pending.size())
        {
            const auto* atom = reinterpret_cast<const LV2_Atom*> (pending.data() + offset);
            const auto atomBytes = sizeof (LV2_Atom) + atom->size;
            // The next event starts after those already written: the sequence size without the 8
            // bytes of body header. For the first event that gives 0.
            auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<uint8_t*> (LV2_ATOM_CONTENTS (LV2_Atom_Sequence, sequence))
                                                             + (sequence->atom.size - sizeof (LV2_Atom_Sequence_Body)));
            event->time.frames = 0;
            std::memcpy (&event->body, atom, atomBytes);
            // An event is an 8-byte time stamp, an 8-byte atom header and the body, rounded up to
            // a multiple of 8. A body of 44 bytes gives 60, which becomes 64.
            sequence->atom.size += (uint32_t) lv2_atom_pad_size ((uint32_t) (sizeof (LV2_Atom_Event) + atom->size));
            // The queue has no time stamps, so the same atom takes 52 bytes there, rounded up to
            // 56. This only works because the queue is padded after each atom.
            offset += lv2_atom_pad_size ((uint32_t) atomBytes);
        }
        // Emptied so that each message is delivered once.
        pending.clear();

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outBuffer.data());
        // By LV2 convention the host marks the output as a chunk and states its capacity, here
        // 131072 less the 8-byte header. The plug-in replaces both with its own sequence.
        out->atom.type = urid (LV2_ATOM__Chunk);
        out->atom.size = atomBufferBytes - sizeof (LV2_Atom);
    }

    // Picks the patch:Set messages out of what the plug-in wrote and stores their values by
    // parameter URI. Other events are passed over.
    void readOutputSequence()
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (outBuffer.data());
        // Still marked as a chunk, so the plug-in wrote no sequence in this run.
        if (sequence->atom.type != urid (LV2_ATOM__Sequence))
            return;
        const auto set = urid (LV2_PATCH__Set), property = urid (LV2_PATCH__property), value = urid (LV2_PATCH__value);
        const auto object = urid (LV2_ATOM__Object), uridType = urid (LV2_ATOM__URID);
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != object)
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (obj->body.otype != set)
                continue;
            const LV2_Atom* propertyAtom = nullptr;
            const LV2_Atom* valueAtom = nullptr;
            // The 0 ends the list of keys. A key that the object lacks leaves its pointer null,
            // which the next test catches.
            lv2_atom_object_get (obj, property, &propertyAtom, value, &valueAtom, 0);
            if (propertyAtom == nullptr || valueAtom == nullptr || propertyAtom->type != uridType)
                continue;
            float number = 0.0f;
            if (! numberOf (*valueAtom, number))
                continue;
            // Numbers are turned back into URIs, so that callers can compare them with the
            // parameter descriptions.
            const auto* name = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (propertyAtom)->body);
            const auto* type = urids.unmap (valueAtom->type);
            if (name != nullptr && type != nullptr)
            {
                reported[name] = number;
                reportedTypes[name] = type;
            }
        }
    }

    // A numeric atom's value, whichever of the numeric types it has.
    bool numberOf (const LV2_Atom& atom, float& out)
    {
        // The size is checked along with the type before the body is read. Bool and Int share a
        // 32-bit body. Double, Int and Long values are narrowed to float, so large integers can
        // lose digits.
        const auto* body = LV2_ATOM_BODY_CONST (&atom);
        if (atom.type == urid (LV2_ATOM__Float) && atom.size == sizeof (float))
            out = *static_cast<const float*> (body);
        else if (atom.type == urid (LV2_ATOM__Double) && atom.size == sizeof (double))
            out = (float) *static_cast<const double*> (body);
        else if ((atom.type == urid (LV2_ATOM__Bool) || atom.type == urid (LV2_ATOM__Int)) && atom.size == sizeof (int32_t))
            out = (float) *static_cast<const int32_t*> (body);
        else if (atom.type == urid (LV2_ATOM__Long) && atom.size == sizeof (int64_t))
            out = (float) *static_cast<const int64_t*> (body);
        else
            return false;
        return true;
    }

    // Sends the value in the type that the parameter's description asks for, and as a float if the
    // type is unknown or not listed. Integer types round to the nearest whole number, so 2.6 is
    // sent as 3; for Bool anything but 0 is true.
    void forgeValue (LV2_Atom_Forge& f, const std::string& parameterUri, float plainValue)
    {
        const auto found = ranges.find (parameterUri);
        const auto range = found != ranges.end() ? found->second : std::string();
        if (range == LV2_ATOM__Bool)
            lv2_atom_forge_bool (&f, plainValue != 0.0f);
        else if (range == LV2_ATOM__Int)
            lv2_atom_forge_int (&f, (int32_t) std::lround (plainValue));
        else if (range == LV2_ATOM__Long)
            lv2_atom_forge_long (&f, (int64_t) std::llround (plainValue));
        else if (range == LV2_ATOM__Double)
            lv2_atom_forge_double (&f, plainValue);
        else
            lv2_atom_forge_float (&f, plainValue);
    }
};

// Leaves the instance null if the plug-in is unknown or refuses to start; isValid reports that,
// and run, saveState and restoreState then do nothing.
Instance::Instance (World& world, const std::string& uri, double sampleRate, uint32_t maxBlockLength)
    : pimpl (std::make_unique<Impl> (world.impl(), sampleRate, maxBlockLength))
{
    auto& d = *pimpl;
    d.plugin = d.world.plugin (uri);
    if (d.plugin == nullptr)
        return;
    d.ports = world.ports (uri);
    // Kept by URI so that forgeValue can choose the atom type.
    for (const auto& parameter : world.parameters (uri))
        d.ranges[parameter.uri] = parameter.range;
    // Sized before the ports are connected, because the plug-in is given addresses inside these
    // buffers.
    d.controlValues.assign (d.ports.size(), 0.0f);
    d.silence.assign (maxBlockLength, 0.0f);
    d.inBuffer.assign (atomBufferBytes / sizeof (uint64_t), 0);
    d.outBuffer.assign (atomBufferBytes / sizeof (uint64_t), 0);

    d.instance = lilv_plugin_instantiate (d.plugin, sampleRate, d.features.data());
    if (d.instance == nullptr)
        return;

    for (const auto& port : d.ports)
    {
        // A port that is neither audio, atom nor control is connected to null.
        void* buffer = nullptr;
        if (port.isAudio)
        {
            (port.isInput ? d.audioInputs : d.audioOutputs).push_back (port.index);
            continue; // connected on every run
        }
        if (port.isAtom)
        {
            (port.isInput ? d.controlIn : d.controlOut) = (int32_t) port.index;
            buffer = port.isInput ? (void*) d.inBuffer.data() : (void*) d.outBuffer.data();
        }
        else if (port.isControl)
        {
            // Inputs at their defaults (free wheeling off, enabled on).
            d.controlValues[port.index] = port.isInput && port.designation == LV2_CORE__enabled ? 1.0f : 0.0f;
            // The plug-in reads or writes this very float during a run, which is how latency gets
            // its value.
            buffer = &d.controlValues[port.index];
        }
        lilv_instance_connect_port (d.instance, port.index, buffer);
    }
    // Has to come before the first run, and after the atom and control ports have their buffers.
    lilv_instance_activate (d.instance);
}

Instance::~Instance()
{
    // An existing instance was activated in the constructor, so it is deactivated before it is
    // freed. Both happen while the buffers it points to are still alive.
    if (pimpl->instance != nullptr)
    {
        lilv_instance_deactivate (pimpl->instance);
        lilv_instance_free (pimpl->instance);
    }
}

bool Instance::isValid() const { return pimpl->instance != nullptr; }
int Instance::numAudioInputs() const { return (int) pimpl->audioInputs.size(); }
int Instance::numAudioOutputs() const { return (int) pimpl->audioOutputs.size(); }

// Queues a patch:Set message; the plug-in sees it in the next run, at its first frame. Several
// calls before a run arrive in the order they were made.
void Instance::setParameter (const std::string& parameterUri, float plainValue)
{
    auto& d = *pimpl;
    d.forgeInto (d.pending, [&] (LV2_Atom_Forge& f)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&f, &frame, 0, d.urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&f, d.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (&f, d.urid (parameterUri.c_str()));
        lv2_atom_forge_key (&f, d.urid (LV2_PATCH__value));
        d.forgeValue (f, parameterUri, plainValue);
        lv2_atom_forge_pop (&f, &frame);
    });
    // Keep every queued atom padded to 8 bytes, as sequences are.
    d.pending.resize (lv2_atom_pad_size ((uint32_t) d.pending.size()), 0);
}

// Queues a patch:Get message. With an empty URI no property is named, so the request is not
// limited to one parameter. Answers appear in takeReportedValues after a run.
void Instance::requestValues (const std::string& parameterUri)
{
    auto& d = *pimpl;
    d.forgeInto (d.pending, [&] (LV2_Atom_Forge& f)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&f, &frame, 0, d.urid (LV2_PATCH__Get));
        if (! parameterUri.empty())
        {
            lv2_atom_forge_key (&f, d.urid (LV2_PATCH__property));
            lv2_atom_forge_urid (&f, d.urid (parameterUri.c_str()));
        }
        lv2_atom_forge_pop (&f, &frame);
    });
    // The same padding as in setParameter: prepareInputSequence steps through the queue in
    // multiples of 8 and would otherwise misread the next atom.
    d.pending.resize (lv2_atom_pad_size ((uint32_t) d.pending.size()), 0);
}

// Processes one block. A block longer than the maximum given at construction is ignored and leaves
// the outputs as they were, since the plug-in was promised that limit and the silent input is only
// that long.
void Instance::run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, uint32_t numSamples)
{
    auto& d = *pimpl;
    if (d.instance == nullptr || numSamples > d.maxBlock)
        return;
    // Connected anew each time, because the caller's pointers may change between blocks. An input
    // that is missing or null gets silence.
    for (size_t i = 0; i < d.audioInputs.size(); ++i)
        lilv_instance_connect_port (d.instance, d.audioInputs[i],
                                    const_cast<float*> (i < inputs.size() && inputs[i] != nullptr ? inputs[i] : d.silence.data()));
    // An output the caller does not supply is connected to null.
    for (size_t i = 0; i < d.audioOutputs.size(); ++i)
        lilv_instance_connect_port (d.instance, d.audioOutputs[i], i < outputs.size() ? outputs[i] : nullptr);
    // The order matters: the queue is handed over and the output reset, then the plug-in runs,
    // then its messages are read.
    d.prepareInputSequence();
    lilv_instance_run (d.instance, numSamples);
    d.readOutputSequence();
}

// Gives what the plug-in last wrote to its latency port: 0 until it has written something, and -1
// if it has no such port.
float Instance::latency() const
{
    for (const auto& port : pimpl->ports)
        if (port.isControl && ! port.isInput && port.designation == LV2_CORE__latency)
            return pimpl->controlValues[port.index];
    return -1.0f;
}

// Hands over the values gathered since the last call and starts again from empty, so each report
// is returned once.
std::map<std::string, float> Instance::takeReportedValues (std::map<std::string, std::string>* types)
{
    std::map<std::string, float> result;
    result.swap (pimpl->reported);
    if (types != nullptr)
        types->swap (pimpl->reportedTypes);
    // Also cleared when the types were not asked for, and after the swap, which would otherwise
    // leave the caller's old entries here. That keeps both maps in step.
    pimpl->reportedTypes.clear();
    return result;
}

// Returns the plug-in's state as Turtle text, or an empty string if there is no instance or the
// state cannot be made.
std::string Instance::saveState()
{
    auto& d = *pimpl;
    if (d.instance == nullptr)
        return {};
    // Port values are the host's own (free wheeling, enabled): leave them out of the comparison.
    LilvState* state = lilv_state_new_from_instance (
        d.plugin, d.instance, &d.urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
        [] (const char*, void*, uint32_t* size, uint32_t* type) -> const void*
        {
            *size = 0;
            *type = 0;
            // A null value with size and type 0 tells lilv that this port has nothing to save.
            return nullptr;
        },
        nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, d.features.data());
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string (d.world.world, &d.urids.mapFeature, &d.urids.unmapFeature, state,
                                       "urn:vortane-test:state", nullptr);
    std::string result = text != nullptr ? text : "";
    // The text was allocated by lilv, so it goes back through lilv's own free function, after it
    // has been copied into the result.
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// True means that the text was parsed and passed on to the plug-in; whether the values took effect
// has to be checked by reading them back. False means that there is no instance or the text is not
// a state.
bool Instance::restoreState (const std::string& turtle)
{
    auto& d = *pimpl;
    if (d.instance == nullptr)
        return false;
    LilvState* state = lilv_state_new_from_string (d.world.world, &d.urids.mapFeature, turtle.c_str());
    if (state == nullptr)
        return false;
    // No callback for port values is passed, matching saveState, which leaves them out.
    lilv_state_restore (state, d.instance, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, d.features.data());
    lilv_state_free (state);
    return true;
}
} // namespace lv2host
