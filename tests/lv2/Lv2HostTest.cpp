// Loads the LV2 bundle through lilv, the reference LV2 host library, as LV2
// hosts do: discovery, ports, parameters, presets, state, and rendering
// compared sample for sample with the VST3 bundle hosted through JUCE.
//
// lv2apply cannot drive a plug-in with atom ports, so this is a small host of
// its own: urid:map/unmap, options, bufs:boundedBlockLength, and the nine
// parameters as input control ports, set as a host's controls set them.

#include "PluginHost.h"
#include "TestSupport.h"
#include "host/Vst3Reference.h"
#include "realtime/RealtimeSection.h"
#include "plugin/SternhallPhaserProcessor.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string pluginUri = "urn:quorvane:lv2:sternhall-phaser";
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 24;

// One value per parameter, each on its parameter's step grid, so the two
// formats' conversions land on the same value.
const std::vector<std::pair<std::string, float>> settings {
    { "rate", 1.25f }, { "depth", 0.8f }, { "mix", 0.5f }, { "skew", 0.9f }, { "attackTau", 0.002f },
    { "releaseTau", 0.1f }, { "feedback", 0.4f }, { "stereoMode", 1.0f }, { "bias", 0.3f },
};

// Thread-safe, as hosts' maps are: a plug-in may map from any thread.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::scoped_lock lock (mutex);
        const auto [it, added] = ids.try_emplace (uri, (LV2_URID) (uris.size() + 1));
        if (added)
            uris.push_back (it->first);
        return it->second;
    }
    const char* unmap (LV2_URID id) const
    {
        const std::scoped_lock lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeatureData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    mutable std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;   // unmapped strings stay where they are as it grows
};

using sternhall::test::Audio;
using sternhall::test::expectSameAudio;

Audio noise (unsigned seed)
{
    return sternhall::test::noise (seed, blockSize * numBlocks);
}

struct Nodes
{
    explicit Nodes (LilvWorld* w) : world (w) {}
    ~Nodes() { freeAll(); }
    void freeAll()
    {
        for (auto* node : owned)
            lilv_node_free (node);
        owned.clear();
    }
    const LilvNode* uri (const std::string& text) { return owned.emplace_back (lilv_new_uri (world, text.c_str())); }

    LilvWorld* world;
    std::vector<LilvNode*> owned;
};

// A lilv world that knows the system's LV2 specifications and exactly one
// plug-in bundle: an installed copy has the same URI, and lilv keeps the
// first bundle it meets with a URI, so no other bundle naming it is loaded.
class Lv2World
{
public:
    explicit Lv2World (const juce::File& bundle)
    {
        for (const auto& other : juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (! other.getChildFile ("manifest.ttl").loadFileAsString().contains (juce::String (pluginUri)))
                loadBundle (other);
        loadBundle (bundle);
        lilv_world_load_specifications (world);
        lilv_world_load_plugin_classes (world);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), nodes.uri (pluginUri));
        // Reads the plug-in's own Turtle files (parameters, presets) into the world.
        if (plugin != nullptr)
            lilv_plugin_get_num_ports (plugin);
    }

    // The URI lilv gives a bundle folder (a file URI ending in a slash).
    std::string bundleUri (const juce::File& bundle)
    {
        LilvNode* node = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
        std::string text = lilv_node_as_uri (node);
        lilv_node_free (node);
        return text;
    }

    void loadBundle (const juce::File& bundle)
    {
        LilvNode* uri = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, uri);
        lilv_node_free (uri);
    }

    ~Lv2World()
    {
        nodes.freeAll(); // before the world that made them
        lilv_world_free (world);
    }

    LilvWorld* const world = lilv_world_new();
    Nodes nodes { world };
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
};

// How a host passes the maximum block length: the atom type and its size.
struct BlockLengthOption
{
    const char* type = LV2_ATOM__Int;
    uint32_t size = sizeof (int32_t);
};

// One running instance with its ports connected, processing whole blocks.
// The parameters' control ports start at their declared defaults, as in a host.
class Lv2Instance
{
public:
    explicit Lv2Instance (Lv2World& w, BlockLengthOption blockLength = {}, bool connectControlPorts = true)
        : lv2 (w), connectControls (connectControlPorts)
    {
        // Little-endian: the first four bytes of the 64-bit value are the 32-bit one.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), blockLength.size, map (blockLength.type), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), blockLength.size, map (blockLength.type), &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &rateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        features = { { LV2_URID__map, &lv2.urids.mapFeatureData },
                     { LV2_URID__unmap, &lv2.urids.unmapFeatureData },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);

        instance = lilv_plugin_instantiate (lv2.plugin, sampleRate, featureList.data());
        if (instance == nullptr)
            return;
        connectPorts();
        lilv_instance_activate (instance);
    }

    ~Lv2Instance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    LV2_URID map (const char* uri) { return lv2.urids.map (uri); }

    // Sets the parameters' control ports, as a host's controls, automation
    // or preset do; the plug-in reads them at the next block.
    void setPorts (const std::vector<std::pair<std::string, float>>& values)
    {
        for (const auto& [symbol, value] : values)
        {
            ASSERT_EQ (controls.count (symbol), 1u) << "a control port " << symbol;
            controls[symbol] = value;
        }
    }

    // Port values as lilv hands them over (lilv_state_emit_port_values).
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& instance = *static_cast<Lv2Instance*> (self);
        if (type == instance.map (LV2_ATOM__Float) && size == sizeof (float) && instance.controls.count (symbol) == 1)
        {
            instance.controls[symbol] = *static_cast<const float*> (value);
            ++instance.portValuesSet;
        }
    }

    // The state as a host saves it for a session: the plug-in's own state and
    // the control ports' values.
    LilvState* saveState()
    {
        return lilv_state_new_from_instance (lv2.plugin, instance, &lv2.urids.mapFeatureData, nullptr, nullptr, nullptr, nullptr,
                                             getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    // Restores a session's or preset's state as hosts do: the port values
    // into the host's controls, the rest through the plug-in's state interface.
    void restoreState (const LilvState* state)
    {
        lilv_state_restore (state, instance, setPortValue, this, 0, nullptr);
    }

    // What a host does on saving a session and opening it again: the other
    // instance's state, as saveState() gives it, restored into this one.
    bool restoreFrom (Lv2Instance& other)
    {
        LilvState* state = other.saveState();
        if (state == nullptr)
            return false;
        restoreState (state);
        lilv_state_free (state);
        return true;
    }

    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& instance = *static_cast<Lv2Instance*> (self);
        const auto found = instance.controls.find (symbol);
        if (found == instance.controls.end())
            return nullptr;
        *size = sizeof (float);
        *type = instance.map (LV2_ATOM__Float);
        return &found->second;
    }

    // The index of the control port with this symbol.
    uint32_t portIndex (const std::string& symbol)
    {
        LilvNode* name = lilv_new_string (lv2.world, symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (lv2.plugin, name);
        lilv_node_free (name);
        return port != nullptr ? lilv_port_get_index (lv2.plugin, port) : UINT32_MAX;
    }

    Audio render (const Audio& input)
    {
        Audio output (2, std::vector<float> (input[0].size()));
        for (size_t start = 0; start < input[0].size(); start += blockSize)
        {
            renderBlock (input, start);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (outputBlock[c].begin(), blockSize, output[c].begin() + (long) start);
        }
        return output;
    }

    // As render(), from a thread of its own, as a host's audio thread calls run().
    Audio renderOnAudioThread (const Audio& input)
    {
        Audio output;
        std::thread ([&] { output = render (input); }).join();
        return output;
    }

    // One block of the input from start; its output stays in the output ports.
    void renderBlock (const Audio& input, size_t start)
    {
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (input[c].begin() + (long) start, blockSize, inputBlock[c].begin());
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
        out->atom = { (uint32_t) (controlOut.size() * sizeof (controlOut[0]) - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
        {
            const sternhall::test::RealtimeSection audioThread;
            lilv_instance_run (instance, blockSize);
        }
        clearControlInput();
    }

    float enabled = 1.0f;
    LilvInstance* instance = nullptr;
    std::map<std::string, float> controls; // by symbol; stable addresses
    int portValuesSet = 0;                  // values a state handed over

private:
    void clearControlInput()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (controlIn.data());
        in->atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        in->body = { 0, 0 };
    }

    void connectPorts()
    {
        clearControlInput();
        auto& nodes = lv2.nodes;
        const auto* audioClass = nodes.uri (LV2_CORE__AudioPort);
        const auto* atomClass = nodes.uri (LV2_ATOM__AtomPort);
        const auto* inputClass = nodes.uri (LV2_CORE__InputPort);
        const auto* enabledPort = lilv_plugin_get_port_by_designation (lv2.plugin, inputClass, nodes.uri (LV2_CORE_PREFIX "enabled"));
        size_t audioIns = 0, audioOuts = 0;
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (lv2.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (lv2.plugin, i);
            const bool isInput = lilv_port_is_a (lv2.plugin, port, inputClass);
            void* data = nullptr;
            if (lilv_port_is_a (lv2.plugin, port, audioClass))
                data = isInput ? inputBlock[audioIns++ % 2].data() : outputBlock[audioOuts++ % 2].data();
            else if (lilv_port_is_a (lv2.plugin, port, atomClass))
                data = isInput ? controlIn.data() : controlOut.data();
            else if (port == enabledPort)
                data = &enabled;
            else if (isParameterPort (port))
                data = connectControls ? &controlFor (port) : nullptr;
            else
                data = &controlScratch.emplace_back (0.0f); // latency out, free-wheeling in
            lilv_instance_connect_port (instance, i, data);
        }
    }

    bool isParameterPort (const LilvPort* port)
    {
        auto& nodes = lv2.nodes;
        return lilv_port_is_a (lv2.plugin, port, nodes.uri (LV2_CORE__ControlPort))
            && lilv_port_is_a (lv2.plugin, port, nodes.uri (LV2_CORE__InputPort))
            && ! lilv_port_has_property (lv2.plugin, port, nodes.uri (LV2_PORT_PROPS__notOnGUI));
    }

    float& controlFor (const LilvPort* port)
    {
        LilvNode* defaultValue = nullptr;
        lilv_port_get_range (lv2.plugin, port, &defaultValue, nullptr, nullptr);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (lv2.plugin, port));
        auto& control = controls[symbol];
        control = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        lilv_node_free (defaultValue);
        return control;
    }

    Lv2World& lv2;
    const bool connectControls;
    int64_t maxBlock = blockSize, minBlock = 1;
    float rateOption = (float) sampleRate;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    std::array<std::vector<float>, 2> inputBlock { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::array<std::vector<float>, 2> outputBlock { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<uint64_t> controlIn = std::vector<uint64_t> (1024);
    std::vector<uint64_t> controlOut = std::vector<uint64_t> (1024);
    std::deque<float> controlScratch; // stable addresses
};

// The same audio through the VST3 bundle, hosted as the other host tests do.
class Vst3Reference : public sternhall::test::Vst3Reference
{
public:
    Vst3Reference() : sternhall::test::Vst3Reference (sampleRate, blockSize) {}
};

// The bundle under test: the one this build made, or (STERNHALL_LV2_BUNDLE)
// the one unpacked from the .deb.
juce::File bundleUnderTest()
{
    if (const char* path = std::getenv ("STERNHALL_LV2_BUNDLE"); path != nullptr && *path != '\0')
        return juce::File (path);
    return juce::File (STERNHALL_BUILT_LV2_BUNDLE);
}
} // namespace

class Lv2HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundleUnderTest().isDirectory()) << bundleUnderTest().getFullPathName();
        ASSERT_NE (lv2.plugin, nullptr) << "lilv did not find " << pluginUri << " in " << bundleUnderTest().getFullPathName();
        // The plug-in lilv found is the one in the bundle under test.
        ASSERT_EQ (std::string (lilv_node_as_uri (lilv_plugin_get_bundle_uri (lv2.plugin))), lv2.bundleUri (bundleUnderTest()));
    }

    std::string stringOf (const LilvNode* subject, const char* predicate)
    {
        LilvNode* value = lilv_world_get (lv2.world, subject, lv2.nodes.uri (predicate), nullptr);
        std::string text = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        return text;
    }

    Lv2World lv2 { bundleUnderTest() };
};

TEST_F (Lv2HostTest, DescribesThePluginAsAPhaserWithItsPorts)
{
    LilvNode* name = lilv_plugin_get_name (lv2.plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Sternhall Phaser");
    lilv_node_free (name);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (lv2.plugin))),
                  LV2_CORE__PhaserPlugin);

    auto& n = lv2.nodes;
    const auto count = [&] (const char* a, const char* b)
    { return lilv_plugin_get_num_ports_of_class (lv2.plugin, n.uri (a), n.uri (b), nullptr); };
    EXPECT_EQ (count (LV2_CORE__AudioPort, LV2_CORE__InputPort), 2u);
    EXPECT_EQ (count (LV2_CORE__AudioPort, LV2_CORE__OutputPort), 2u);
    EXPECT_EQ (count (LV2_ATOM__AtomPort, LV2_CORE__InputPort), 1u);
    EXPECT_EQ (count (LV2_ATOM__AtomPort, LV2_CORE__OutputPort), 1u);
    EXPECT_EQ (count (LV2_CORE__ControlPort, LV2_CORE__InputPort), 11u) << "nine parameters, bypass, free-wheeling";
    EXPECT_NE (lilv_plugin_get_port_by_designation (lv2.plugin, n.uri (LV2_CORE__InputPort), n.uri (LV2_CORE_PREFIX "enabled")), nullptr)
        << "a bypass (enabled) port";

    LilvUIs* editor = lilv_plugin_get_uis (lv2.plugin);
    EXPECT_EQ (lilv_uis_size (editor), 1u) << "the plug-in window as an X11 UI";
    lilv_uis_free (editor);
}

TEST_F (Lv2HostTest, DeclaresTheNineParametersAsControlPorts)
{
    const std::string hz = "http://lv2plug.in/ns/extensions/units#hz", seconds = "http://lv2plug.in/ns/extensions/units#s";
    struct Expected { const char* symbol; const char* name; float min, max, def; std::string unit; };
    const Expected expected[] {
        // Without the unit in the name where the unit is declared: hosts add it.
        { "rate", "Rate", 0.01f, 10.0f, 0.2f, hz },           { "depth", "Depth", 0.0f, 1.0f, 1.0f, "" },
        { "mix", "Mix", 0.0f, 1.0f, 0.7f, "" },               { "skew", "Skew (LDR gamma)", 0.2f, 1.1f, 0.65f, "" },
        { "attackTau", "Attack Tau", 0.0001f, 0.05f, 0.014f, seconds },
        { "releaseTau", "Release Tau", 0.0001f, 0.2f, 0.04f, seconds },
        { "feedback", "Feedback", 0.0f, 0.95f, 0.8f, "" },    { "stereoMode", "Stereo Mode", 0.0f, 1.0f, 0.0f, "" },
        { "bias", "Bias", 0.25f, 0.5f, 0.35f, "" },
    };

    const auto bitsOf = [] (float value)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    };
    // The processor's defaults as it holds them (after its range's round trip).
    std::map<std::string, float> processorDefaults;
    {
        SternhallPhaserProcessor processor;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                processorDefaults[ranged->getParameterID().toStdString()] = ranged->convertFrom0to1 (ranged->getDefaultValue());
    }

    auto& n = lv2.nodes;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.symbol);
        LilvNode* symbol = lilv_new_string (lv2.world, e.symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (lv2.plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (lilv_port_is_a (lv2.plugin, port, n.uri (LV2_CORE__ControlPort)));
        EXPECT_TRUE (lilv_port_is_a (lv2.plugin, port, n.uri (LV2_CORE__InputPort)));

        LilvNode* name = lilv_port_get_name (lv2.plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), e.name);
        lilv_node_free (name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (lv2.plugin, port, &def, &min, &max);
        ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
        EXPECT_FLOAT_EQ (lilv_node_as_float (min), e.min);
        EXPECT_FLOAT_EQ (lilv_node_as_float (max), e.max);
        EXPECT_FLOAT_EQ (lilv_node_as_float (def), e.def);
        // The same float, bit for bit, so a host reporting its default is no change.
        ASSERT_EQ (processorDefaults.count (e.symbol), 1u);
        EXPECT_EQ (bitsOf (lilv_node_as_float (def)), bitsOf (processorDefaults[e.symbol]))
            << lilv_node_as_string (def) << " read as " << lilv_node_as_float (def) << ", the processor's default is "
            << processorDefaults[e.symbol];
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);

        LilvNodes* units = lilv_port_get_value (lv2.plugin, port, n.uri ("http://lv2plug.in/ns/extensions/units#unit"));
        EXPECT_EQ (units != nullptr && lilv_nodes_size (units) == 1 ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "", e.unit);
        lilv_nodes_free (units);
    }

    // No parameter is also a patch property: hosts would show it twice.
    LilvNodes* writable = lilv_world_find_nodes (lv2.world, n.uri (pluginUri), n.uri (LV2_PATCH__writable), nullptr);
    EXPECT_EQ (lilv_nodes_size (writable), 0u);
    lilv_nodes_free (writable);

    // Stereo Mode is an integer enumeration of its two names.
    LilvNode* stereoSymbol = lilv_new_string (lv2.world, "stereoMode");
    const auto* stereoMode = lilv_plugin_get_port_by_symbol (lv2.plugin, stereoSymbol);
    lilv_node_free (stereoSymbol);
    ASSERT_NE (stereoMode, nullptr);
    EXPECT_TRUE (lilv_port_has_property (lv2.plugin, stereoMode, n.uri (LV2_CORE__integer)));
    EXPECT_TRUE (lilv_port_has_property (lv2.plugin, stereoMode, n.uri (LV2_CORE__enumeration)));
    LilvScalePoints* points = lilv_port_get_scale_points (lv2.plugin, stereoMode);
    std::map<float, std::string> labels;
    LILV_FOREACH (scale_points, it, points)
    {
        const auto* point = lilv_scale_points_get (points, it);
        labels[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
    }
    lilv_scale_points_free (points);
    EXPECT_EQ (labels, (std::map<float, std::string> { { 0.0f, "Hardware" }, { 1.0f, "Dual LFO" } }));
}

// Port values at the edges and in the middle of every range, in both stereo
// modes, render as the VST3 does at the same values.
TEST_F (Lv2HostTest, RendersTheSameSamplesAsTheVst3AtTheSamePortValues)
{
    using Settings = std::vector<std::pair<std::string, float>>;
    const std::vector<std::pair<const char*, Settings>> cases {
        { "one value of each", settings },
        { "lowest", { { "rate", 0.01f }, { "depth", 0.0f }, { "mix", 0.0f }, { "skew", 0.2f }, { "attackTau", 0.0001f },
                      { "releaseTau", 0.0001f }, { "feedback", 0.0f }, { "stereoMode", 0.0f }, { "bias", 0.25f } } },
        { "highest", { { "rate", 10.0f }, { "depth", 1.0f }, { "mix", 1.0f }, { "skew", 1.1f }, { "attackTau", 0.05f },
                       { "releaseTau", 0.2f }, { "feedback", 0.95f }, { "stereoMode", 1.0f }, { "bias", 0.5f } } },
        { "middles, hardware", { { "rate", 5.0f }, { "depth", 0.5f }, { "mix", 0.5f }, { "skew", 0.65f }, { "attackTau", 0.025f },
                                 { "releaseTau", 0.1f }, { "feedback", 0.5f }, { "stereoMode", 0.0f }, { "bias", 0.375f } } },
        { "middles, dual LFO", { { "rate", 5.0f }, { "depth", 0.5f }, { "mix", 0.5f }, { "skew", 0.65f }, { "attackTau", 0.025f },
                                 { "releaseTau", 0.1f }, { "feedback", 0.5f }, { "stereoMode", 1.0f }, { "bias", 0.375f } } },
    };

    const auto input = noise (7);
    for (const auto& [name, values] : cases)
    {
        SCOPED_TRACE (name);
        Lv2Instance instance (lv2);
        ASSERT_NE (instance.instance, nullptr);
        instance.setPorts (values);
        const auto lv2Output = instance.render (input);

        Vst3Reference vst3;
        ASSERT_NE (vst3.plugin, nullptr);
        vst3.set (values);
        expectSameAudio (lv2Output, vst3.render (input));
    }
}

// A port moved between blocks takes effect at the next block, as a VST3
// host's automation does.
TEST_F (Lv2HostTest, APortMovedMidwayTakesEffectAtTheNextBlock)
{
    const auto input = noise (12);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts (settings);
    const auto firstHalf = instance.render (Audio { std::vector<float> (input[0].begin(), input[0].begin() + blockSize * numBlocks / 2),
                                                    std::vector<float> (input[1].begin(), input[1].begin() + blockSize * numBlocks / 2) });
    instance.setPorts ({ { "rate", 3.0f }, { "stereoMode", 0.0f } });
    const auto secondHalf = instance.render (Audio { std::vector<float> (input[0].begin() + blockSize * numBlocks / 2, input[0].end()),
                                                     std::vector<float> (input[1].begin() + blockSize * numBlocks / 2, input[1].end()) });
    Audio lv2Output = firstHalf;
    for (size_t c = 0; c < 2; ++c)
        lv2Output[c].insert (lv2Output[c].end(), secondHalf[c].begin(), secondHalf[c].end());

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    expectSameAudio (lv2Output, vst3.render (input, { { (size_t) numBlocks / 2, { { "rate", 3.0f }, { "stereoMode", 0.0f } } } }));
}

// A host that connects no parameter port gets the defaults.
TEST_F (Lv2HostTest, UnconnectedParameterPortsLeaveTheDefaults)
{
    const auto input = noise (13);
    Lv2Instance instance (lv2, {}, false);
    ASSERT_NE (instance.instance, nullptr);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    expectSameAudio (instance.render (input), vst3.render (input));
}

// NaN and infinite port values are no values (the last good one stays); far
// out-of-range ones are clamped to the range. Output stays finite and the
// saved state never holds a bad value.
TEST_F (Lv2HostTest, BadPortValuesNeverReachTheEngineOrTheState)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; float bad; float expected; };
    const Case cases[] {
        { "NaN", nan, 3.0f }, { "+infinity", inf, 3.0f }, { "-infinity", -inf, 3.0f },
        { "far above", 1.0e30f, 10.0f }, { "far below", -1.0e30f, 0.01f }, { "just above", 10.5f, 10.0f },
    };

    const auto input = noise (14);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Instance instance (lv2);
        ASSERT_NE (instance.instance, nullptr);
        instance.setPorts (settings);
        instance.setPorts ({ { "rate", 3.0f } });
        instance.render (input);
        for (const auto& [symbol, value] : settings)
            instance.setPorts ({ { symbol, symbol == "rate" ? c.bad : value } });
        const auto output = instance.render (input);
        for (const auto& channel : output)
            for (const float sample : channel)
                ASSERT_TRUE (std::isfinite (sample));

        Vst3Reference vst3;
        ASSERT_NE (vst3.plugin, nullptr);
        vst3.set (settings);
        vst3.set ({ { "rate", 3.0f } });
        vst3.render (input);
        vst3.set ({ { "rate", c.expected } });
        expectSameAudio (output, vst3.render (input));

        // The state saved now restores the good value into a fresh instance.
        Lv2Instance fresh (lv2);
        ASSERT_NE (fresh.instance, nullptr);
        ASSERT_TRUE (fresh.restoreFrom (instance));
        Vst3Reference expected;
        ASSERT_NE (expected.plugin, nullptr);
        expected.set (settings);
        expected.set ({ { "rate", c.expected } });
        expectSameAudio (fresh.render (input), expected.render (input));
    }
}

// For the clean-root check (tests/packaging/check-clean-roots.sh): writes the
// render of the bundle under test as raw 32-bit floats (left, then right), so
// renders made on two systems can be compared. Skipped unless asked for.
TEST_F (Lv2HostTest, WritesItsRenderForComparison)
{
    const char* path = std::getenv ("STERNHALL_LV2_RENDER_OUT");
    if (path == nullptr || *path == '\0')
        GTEST_SKIP() << "STERNHALL_LV2_RENDER_OUT names the file to write";

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts (settings);
    const auto output = instance.render (noise (7));

    const juce::File file (path);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << path;
    for (const auto& channel : output)
        for (const float sample : channel)
            out.writeFloat (sample);
    out.flush();
    EXPECT_FALSE (out.getStatus().failed()) << path;
}

// A state a real host saved (its state folder: state.ttl with the port
// values and the plug-in's state), restored as lilv-based hosts restore it,
// plays a factory preset with some values moved: run by the host tests
// (tests/ardour/check-ardour-lv2.sh) with
//   STERNHALL_SAVED_STATE   the state.ttl
//   STERNHALL_SAVED_PRESET  the factory preset's name
//   STERNHALL_SAVED_MOVED   symbol=value pairs moved since, space-separated
//   STERNHALL_SAVED_PORTS   the port values the host saved beside the state
//                           (symbol=value pairs), set first as hosts do
TEST_F (Lv2HostTest, AStateAHostSavedPlaysWhatWasSaved)
{
    const char* path = std::getenv ("STERNHALL_SAVED_STATE");
    const char* preset = std::getenv ("STERNHALL_SAVED_PRESET");
    if (path == nullptr || *path == '\0' || preset == nullptr)
        GTEST_SKIP() << "STERNHALL_SAVED_STATE and STERNHALL_SAVED_PRESET name the state and what it should play";
    const auto pairsIn = [] (const char* variable)
    {
        std::vector<std::pair<std::string, float>> pairs;
        for (const auto& pair : juce::StringArray::fromTokens (std::getenv (variable) != nullptr ? std::getenv (variable) : "", " ", ""))
            pairs.emplace_back (pair.upToFirstOccurrenceOf ("=", false, false).toStdString(),
                                pair.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        return pairs;
    };
    const auto moved = pairsIn ("STERNHALL_SAVED_MOVED");

    LilvState* state = lilv_state_new_from_file (lv2.world, &lv2.urids.mapFeatureData, nullptr, path);
    ASSERT_NE (state, nullptr) << "lilv could not read " << path;
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    for (const auto& [symbol, value] : pairsIn ("STERNHALL_SAVED_PORTS"))
        if (instance.controls.count (symbol) == 1)
            instance.controls[symbol] = value;
    instance.restoreState (state);
    lilv_state_free (state);

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.applyPreset (juce::File (STERNHALL_RESOURCES_DIR).getChildFile (juce::String (preset).replaceCharacter (' ', '_') + ".vstpreset"));
    vst3.set (moved);
    const auto input = noise (23);
    expectSameAudio (instance.render (input), vst3.render (input));
}

TEST_F (Lv2HostTest, DisabledPassesTheInputThrough)
{
    const auto input = noise (8);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.enabled = 0.0f;
    expectSameAudio (instance.render (input), input);
}

TEST_F (Lv2HostTest, StateSavedByTheHostRestoresIntoAFreshInstance)
{
    const auto input = noise (9);
    auto* map = &lv2.urids.mapFeatureData;
    auto* unmap = &lv2.urids.unmapFeatureData;

    Lv2Instance first (lv2);
    ASSERT_NE (first.instance, nullptr);
    first.setPorts (settings);
    first.render (input);
    LilvState* saved = first.saveState();
    ASSERT_NE (saved, nullptr);

    Lv2Instance second (lv2);
    ASSERT_NE (second.instance, nullptr);
    second.restoreState (saved);
    EXPECT_FLOAT_EQ (second.controls["rate"], 1.25f) << "the host's control holds the saved value";
    const auto restored = second.render (input);

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    expectSameAudio (restored, vst3.render (input));

    // The second instance saves the same state again.
    LilvState* again = second.saveState();
    char* a = lilv_state_to_string (lv2.world, map, unmap, saved, "urn:test:state", nullptr);
    char* b = lilv_state_to_string (lv2.world, map, unmap, again, "urn:test:state", nullptr);
    EXPECT_STREQ (a, b);
    EXPECT_NE (std::string (a).find (":StateString"), std::string::npos) << a;
    lilv_free (a);
    lilv_free (b);
    lilv_state_free (again);
    lilv_state_free (saved);
}

TEST_F (Lv2HostTest, StateStringThatIsNotAStateBlockIsIgnored)
{
    const auto input = noise (10);
    auto* map = &lv2.urids.mapFeatureData;
    const std::string turtle = "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                               "<urn:test:bad> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                               "  <http://lv2plug.in/ns/lv2core#appliesTo> <" + pluginUri + "> ;\n"
                               "  state:state [ <" + pluginUri + ":StateString> \"12.not a state block\" ] .\n";
    LilvState* bad = lilv_state_new_from_string (lv2.world, map, turtle.c_str());
    ASSERT_NE (bad, nullptr);

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts (settings);
    instance.render (input);
    lilv_state_restore (bad, instance.instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free (bad);

    // Still the settings it had, not reset and not garbage.
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    vst3.render (input);
    expectSameAudio (instance.render (input), vst3.render (input));
}

// A session saved before the parameters were ports holds them in the state
// string only: restored, they stay, though the host's controls sit at their
// defaults; a control the user then moves applies, and only that one.
// A state as the 1.0.0 LV2 saved it (its own state string, no port values),
// holding these values.
LilvState* olderState (Lv2World& lv2, const std::vector<std::pair<std::string, float>>& values)
{
    auto* map = &lv2.urids.mapFeatureData;
    Lv2Instance source (lv2);
    if (source.instance == nullptr)
        return nullptr;
    source.setPorts (values);
    source.render (noise (1));
    LilvState* current = source.saveState();
    char* text = lilv_state_to_string (lv2.world, map, &lv2.urids.unmapFeatureData, current, "urn:test:state", nullptr);
    lilv_state_free (current);
    const std::string saved = text;
    lilv_free (text);
    const auto key = saved.find (":StateString> \"");
    if (key == std::string::npos)
        return nullptr;
    const auto begin = key + std::string (":StateString> \"").size();
    const std::string stateString = saved.substr (begin, saved.find ('"', begin) - begin);

    const std::string olderSession = "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                     "<urn:test:older> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                                     "  <http://lv2plug.in/ns/lv2core#appliesTo> <" + pluginUri + "> ;\n"
                                     "  state:state [ <" + pluginUri + ":StateString> \"" + stateString + "\" ] .\n";
    return lilv_state_new_from_string (lv2.world, map, olderSession.c_str());
}

TEST_F (Lv2HostTest, AnOlderSessionsStateKeepsItsValuesAtTheFirstRun)
{
    const auto input = noise (15);
    LilvState* older = olderState (lv2, settings);
    ASSERT_NE (older, nullptr);

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.restoreState (older);
    lilv_state_free (older);
    EXPECT_FLOAT_EQ (instance.controls["rate"], 0.2f) << "the host's control is still at its default";

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    expectSameAudio (instance.render (input), vst3.render (input));

    instance.setPorts ({ { "rate", 3.0f } });
    vst3.set ({ { "rate", 3.0f } });
    expectSameAudio (instance.render (input), vst3.render (input));
}

// A session of the 1.0.0 LV2 opened, saved and opened again, as lilv-based
// hosts do it (the host saves its controls' values and the plug-in's state;
// reopening sets the controls, then restores the state): what played stays,
// however often it is saved, whether it ran before the save or not, and what
// the user moved since is kept with it. A preset of port values applied after
// it wins.
TEST_F (Lv2HostTest, AnOlderSessionKeepsItsValuesThroughSavesAndReopens)
{
    using Values = std::vector<std::pair<std::string, float>>;
    struct Case
    {
        const char* what;
        bool runBeforeSaving;
        Values movedAfterOpening;   // host controls moved, then played
        Values expected;            // on top of settings
    };
    const Case cases[] {
        { "saved after playing", true, {}, {} },
        { "saved without playing (a host stopped)", false, {}, {} },
        { "Rate moved to 5, then saved", true, { { "rate", 5.0f } }, { { "rate", 5.0f } } },
    };

    const auto input = noise (17);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Values expected = settings;
        for (const auto& [symbol, value] : c.expected)
            for (auto& [s, v] : expected)
                if (s == symbol)
                    v = value;
        Vst3Reference vst3;
        ASSERT_NE (vst3.plugin, nullptr);
        vst3.set (expected);
        const auto reference = vst3.render (input);

        LilvState* state = olderState (lv2, settings);
        ASSERT_NE (state, nullptr);
        for (int reopening = 0; reopening < 3; ++reopening)
        {
            SCOPED_TRACE ("opened " + std::to_string (reopening + 1) + " times");
            Lv2Instance instance (lv2);
            ASSERT_NE (instance.instance, nullptr);
            instance.restoreState (state);
            lilv_state_free (state);
            if (reopening == 0 && ! c.movedAfterOpening.empty())
            {
                // Played, then the control moved and played again.
                instance.render (input);
                instance.setPorts (c.movedAfterOpening);
                instance.render (input);
            }
            else if (c.runBeforeSaving || reopening > 0)
            {
                expectSameAudio (instance.render (input), reference);
            }
            state = instance.saveState();
            ASSERT_NE (state, nullptr);
        }
        Lv2Instance last (lv2);
        ASSERT_NE (last.instance, nullptr);
        last.restoreState (state);
        lilv_state_free (state);
        expectSameAudio (last.render (input), reference);
    }
}

TEST_F (Lv2HostTest, APresetOfPortValuesAppliedAfterAnOlderSessionWins)
{
    // Every value differs from the defaults the host's controls held (a
    // control set to the value it already holds is no change a plug-in sees).
    const std::vector<std::pair<std::string, float>> preset {
        { "rate", 2.5f }, { "depth", 0.6f }, { "mix", 0.75f }, { "skew", 0.6f }, { "attackTau", 0.004f },
        { "releaseTau", 0.2f }, { "feedback", 0.6f }, { "stereoMode", 1.0f }, { "bias", 0.5f },
    };
    std::string text = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "<urn:test:ports-only> a pset:Preset ;\n  lv2:appliesTo <" + pluginUri + "> ;\n  lv2:port ";
    for (size_t i = 0; i < preset.size(); ++i)
        text += std::string (i == 0 ? "" : " , ") + "[ lv2:symbol \"" + preset[i].first + "\" ; pset:value "
              + juce::String (preset[i].second, 6).toStdString() + " ]";
    text += " .\n";
    LilvState* portsOnly = lilv_state_new_from_string (lv2.world, &lv2.urids.mapFeatureData, text.c_str());
    ASSERT_NE (portsOnly, nullptr) << text;
    LilvState* older = olderState (lv2, settings);
    ASSERT_NE (older, nullptr);

    const auto input = noise (18);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.restoreState (older);
    lilv_state_free (older);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    expectSameAudio (instance.render (input), vst3.render (input));

    instance.restoreState (portsOnly);
    lilv_state_free (portsOnly);
    EXPECT_EQ (instance.portValuesSet, (int) preset.size());
    vst3.set (preset);
    expectSameAudio (instance.render (input), vst3.render (input));
}

// Hosts pass the maximum block length as a 32- or 64-bit integer (Audacity
// 3.2 to 3.7: an atom:Int of 8 bytes); anything else gives no instance.
TEST_F (Lv2HostTest, TakesTheBlockLengthAsHostsPassIt)
{
    struct Case { const char* what; BlockLengthOption option; bool loads; };
    const Case cases[] {
        { "atom:Int, 4 bytes", { LV2_ATOM__Int, 4 }, true },
        { "atom:Int, 8 bytes (Audacity)", { LV2_ATOM__Int, 8 }, true },
        { "atom:Long, 8 bytes", { LV2_ATOM__Long, 8 }, true },
        { "atom:Long, 4 bytes", { LV2_ATOM__Long, 4 }, true },
        { "atom:Float", { LV2_ATOM__Float, 4 }, false },
        { "atom:Int, 2 bytes", { LV2_ATOM__Int, 2 }, false },
        { "atom:Int, 16 bytes", { LV2_ATOM__Int, 16 }, false },
    };

    const auto input = noise (16);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    const auto expected = vst3.render (input);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Instance instance (lv2, c.option);
        ASSERT_EQ (instance.instance != nullptr, c.loads);
        if (! c.loads)
            continue;
        instance.setPorts (settings);
        expectSameAudio (instance.render (input), expected);
    }
}

TEST_F (Lv2HostTest, FactoryPresetsRestoreTheFactoryValues)
{
    const char* names[] { "Kestrom Classic", "Dreams of Tangerines", "Dual Kosmiche", "Resonant Sweep", "Subtle Width" };

    LilvNodes* presets = lilv_plugin_get_related (lv2.plugin, lv2.nodes.uri (LV2_PRESETS__Preset));
    std::map<std::string, std::string> uriByLabel;
    LILV_FOREACH (nodes, it, presets)
    {
        const auto* preset = lilv_nodes_get (presets, it);
        lilv_world_load_resource (lv2.world, preset);
        uriByLabel[stringOf (preset, "http://www.w3.org/2000/01/rdf-schema#label")] = lilv_node_as_uri (preset);
    }
    lilv_nodes_free (presets);
    EXPECT_EQ (uriByLabel.size(), 5u);

    const auto input = noise (11);
    for (const char* name : names)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (uriByLabel.count (name), 1u);
        LilvState* state = lilv_state_new_from_world (lv2.world, &lv2.urids.mapFeatureData, lv2.nodes.uri (uriByLabel[name]));
        ASSERT_NE (state, nullptr);
        EXPECT_STREQ (lilv_state_get_label (state), name);

        EXPECT_EQ (lilv_state_get_num_properties (state), 2u) << "the state block, and that the port values are the preset";

        // As Ardour and jalv apply a preset: port values and state.
        Lv2Instance restored (lv2);
        ASSERT_NE (restored.instance, nullptr);
        restored.restoreState (state);
        // As Audacity and pedalboard hosts apply it: the port values only.
        Lv2Instance byPorts (lv2);
        ASSERT_NE (byPorts.instance, nullptr);
        lilv_state_emit_port_values (state, Lv2Instance::setPortValue, &byPorts);
        lilv_state_free (state);
        EXPECT_EQ (byPorts.portValuesSet, 9) << "the preset gives every parameter's port value, each as atom:Float";

        Vst3Reference vst3;
        ASSERT_NE (vst3.plugin, nullptr);
        vst3.applyPreset (juce::File (STERNHALL_RESOURCES_DIR).getChildFile (juce::String (name).replaceCharacter (' ', '_') + ".vstpreset"));
        const auto expected = vst3.render (input);
        {
            SCOPED_TRACE ("port values and state");
            expectSameAudio (restored.render (input), expected);
        }
        {
            SCOPED_TRACE ("port values only");
            expectSameAudio (byPorts.render (input), expected);
        }
    }
}

// Qtractor with its transport stopped runs no plug-in: a factory preset
// applied (port values, then state), then its "(default)" entry (every
// control back to its default), then playback. The host's controls are the
// truth: the defaults play, and a state saved then holds them.
TEST_F (Lv2HostTest, ControlsResetAfterAPresetWithoutAudioBetweenWin)
{
    LilvNodes* presets = lilv_plugin_get_related (lv2.plugin, lv2.nodes.uri (LV2_PRESETS__Preset));
    ASSERT_GT (lilv_nodes_size (presets), 0u);
    const auto* presetUri = lilv_nodes_get (presets, lilv_nodes_begin (presets));
    lilv_world_load_resource (lv2.world, presetUri);
    LilvState* preset = lilv_state_new_from_world (lv2.world, &lv2.urids.mapFeatureData, presetUri);
    lilv_nodes_free (presets);
    ASSERT_NE (preset, nullptr);

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    const auto defaults = instance.controls;
    instance.restoreState (preset);
    lilv_state_free (preset);
    EXPECT_NE (instance.controls, defaults) << "the preset moved the host's controls";
    for (auto& [symbol, value] : instance.controls)
        value = defaults.at (symbol);

    const auto input = noise (22);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    const auto expected = vst3.render (input);
    expectSameAudio (instance.render (input), expected);

    Lv2Instance reopened (lv2);
    ASSERT_NE (reopened.instance, nullptr);
    ASSERT_TRUE (reopened.restoreFrom (instance));
    EXPECT_EQ (reopened.controls, defaults);
    expectSameAudio (reopened.render (input), expected);
}

namespace
{
// What the plug-in window told the host: port writes and touches.
struct WindowMessages
{
    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    Lv2Instance* host = nullptr; // where set, a write moves that host's control

    static void write (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        auto& messages = *static_cast<WindowMessages*> (self);
        if (protocol != 0 || size != sizeof (float))
            return;
        const auto value = *static_cast<const float*> (data);
        messages.writes.emplace_back (port, value);
        if (messages.host != nullptr)
            for (auto& [symbol, control] : messages.host->controls)
                if (messages.host->portIndex (symbol) == port)
                    control = value;
    }

    static void touch (LV2UI_Feature_Handle self, uint32_t port, bool grabbed)
    {
        static_cast<WindowMessages*> (self)->touches.emplace_back (port, grabbed);
    }
};

// A turn of the mouse wheel over a point of the window, as the X server
// delivers it.
void wheelAt (Display* display, Window window, int x, int y, unsigned button)
{
    for (const bool press : { true, false })
    {
        XEvent event {};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = button;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XFlush (display);
}

// The plug-in window as a host opens it: the UI library loaded, embedded in
// a window of the host's, given the instance (instance-access), resize and
// touch; idle() runs its events. A host that writes the window's port
// writes into its controls does so through setsPorts.
class PluginWindow
{
public:
    PluginWindow (Display* displayIn, Lv2World& lv2, Lv2Instance& instanceIn, bool hostSetsPortsOnWrites = false)
        : display (displayIn), instance (instanceIn)
    {
        if (hostSetsPortsOnWrites)
            messages.host = &instance;
        LilvUIs* uis = lilv_plugin_get_uis (lv2.plugin);
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
        library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free (binary);
        lilv_uis_free (uis);
        if (library == nullptr)
        {
            problem = dlerror();
            lilv_free (bundle);
            return;
        }
        const auto descriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        descriptor = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;
        if (descriptor == nullptr)
        {
            problem = "no lv2ui_descriptor";
            lilv_free (bundle);
            return;
        }

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 200, 200, 0, 0, 0);
        XMapWindow (display, parent);
        // Made on the server before the plug-in, on a connection of its own,
        // is told of it: flushing alone lets its request overtake ours.
        XSync (display, False);

        map = { LV2_URID__map, &lv2.urids.mapFeatureData };
        access = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.instance) };
        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        resizeFeature = { LV2_UI__resize, &resize };
        touchFeature = { LV2_UI__touch, &touch };
        const LV2_Feature* features[] { &map, &access, &parentFeature, &resizeFeature, &touchFeature, nullptr };
        handle = descriptor->instantiate (descriptor, pluginUri.c_str(), bundle, WindowMessages::write, &messages, &widget, features);
        lilv_free (bundle);
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        if (handle == nullptr || idleInterface == nullptr)
            problem = "the window did not open";
    }

    ~PluginWindow()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (parent != 0)
            XDestroyWindow (display, parent);
        if (library != nullptr)
            dlclose (library);
    }

    bool isOpen() const { return problem.empty(); }

    // As hosts tell the window of a control's value.
    void portEvent (const std::string& symbol, float value)
    {
        descriptor->port_event (handle, instance.portIndex (symbol), sizeof (float), 0, &value);
    }

    // As hosts do on opening a window: every control's value.
    void tellEveryControl()
    {
        for (const auto& [symbol, value] : instance.controls)
            portEvent (symbol, value);
    }

    int idle() { return idleInterface->idle (handle); }

    Display* const display;
    Lv2Instance& instance;
    std::string problem;
    std::string uiUri;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    Window parent = 0;
    std::pair<int, int> requested { 0, 0 };
    LV2UI_Resize resize { &requested, [] (LV2UI_Feature_Handle self, int width, int height)
                          {
                              *static_cast<std::pair<int, int>*> (self) = { width, height };
                              return 0;
                          } };
    WindowMessages messages;
    LV2UI_Touch touch { &messages, WindowMessages::touch };
    LV2_Feature map {}, access {}, parentFeature {}, resizeFeature {}, touchFeature {};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

struct DisplayConnection
{
    Display* const display = XOpenDisplay (nullptr);
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};
} // namespace

// The plug-in window as the host's X11 UI: JUCE's LV2 UI wraps the same
// editor, embedded into a window of the host's. It stays in step with the
// host's controls both ways: a control the host moves reaches the parameter
// (and so the knob) through the port at the next block, a knob turned in the
// window arrives as a port write.
TEST_F (Lv2HostTest, OpensThePluginWindowAsItsX11UiInStepWithTheControls)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        GTEST_SKIP() << "no display";
    Display* display = connection.display;

    // The host's control moved before the window opens: the plug-in takes
    // it at the next block, and the window opens showing it.
    const auto input = noise (17);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts ({ { "rate", 5.0f } });
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set ({ { "rate", 5.0f } });
    expectSameAudio (instance.renderOnAudioThread (input), vst3.render (input));

    PluginWindow window (display, lv2, instance);
    ASSERT_TRUE (window.isOpen()) << window.problem;
    EXPECT_EQ (window.uiUri, pluginUri + ":UI");
    EXPECT_EQ (std::string (window.descriptor->URI), window.uiUri);
    EXPECT_NE (window.widget, nullptr) << "an X11 window inside the host's";
    EXPECT_EQ (window.requested, std::make_pair (740, 302)) << "the editor's size";
    auto& messages = window.messages;

    window.tellEveryControl();
    EXPECT_EQ (window.idle(), 0);
    EXPECT_TRUE (messages.writes.empty()) << "the host's controls already hold the plug-in's values";

    // A control moves with the window open: the plug-in follows from the
    // audio thread, and the window writes nothing back.
    instance.setPorts ({ { "depth", 0.6f } });
    window.portEvent ("depth", 0.6f);
    EXPECT_EQ (window.idle(), 0);
    vst3.set ({ { "depth", 0.6f } });
    expectSameAudio (instance.renderOnAudioThread (input), vst3.render (input));
    EXPECT_EQ (window.idle(), 0);
    EXPECT_TRUE (messages.writes.empty());

    // The rate knob turned with the mouse wheel in the window: a port write.
    const auto ratePort = instance.portIndex ("rate");
    wheelAt (display, (Window) reinterpret_cast<uintptr_t> (window.widget), 88, 124, 4);
    for (int round = 0; round < 10000 && messages.writes.empty(); ++round)
    {
        XSync (display, False);
        window.idle();
    }
    ASSERT_FALSE (messages.writes.empty()) << "no port write after the wheel turned the rate knob";
    EXPECT_EQ (messages.writes.front().first, ratePort);
    EXPECT_GT (messages.writes.front().second, 5.0f);
    EXPECT_LE (messages.writes.front().second, 10.0f);
    // The turn is a gesture: touches of the rate port, each begin followed by its end.
    ASSERT_FALSE (messages.touches.empty()) << "the window wrote the port without touching it";
    EXPECT_EQ (messages.touches.size() % 2, 0u);
    for (size_t i = 0; i < messages.touches.size(); ++i)
    {
        EXPECT_EQ (messages.touches[i].first, ratePort);
        EXPECT_EQ (messages.touches[i].second, i % 2 == 0) << "touch " << i;
    }
}

// Only run() applies a port's value. A host's port event is what its
// control shows, which may lag behind the port (hosts batch their UI
// updates): one older than what run() already read changes nothing, now or
// at the next block.
TEST_F (Lv2HostTest, AStalePortEventChangesNothing)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        GTEST_SKIP() << "no display";

    const auto input = noise (19);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    PluginWindow window (connection.display, lv2, instance);
    ASSERT_TRUE (window.isOpen()) << window.problem;
    window.tellEveryControl();
    window.idle();

    instance.setPorts ({ { "rate", 5.0f } });
    instance.renderOnAudioThread (input);
    window.portEvent ("rate", 3.0f); // an event from before the automation reached 5
    window.idle();
    window.portEvent ("rate", 5.0f);
    window.idle();

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set ({ { "rate", 5.0f } });
    vst3.render (input);
    expectSameAudio (instance.renderOnAudioThread (input), vst3.render (input));
    for (const auto& [port, value] : window.messages.writes)
        ADD_FAILURE() << "the window wrote " << value << " to port " << port;
}

// A session of the 1.0.0 LV2 restored and its window opened before any audio
// runs: the host's controls sit at their defaults and it tells the window
// so. The window writes the restored values into the host's controls, and
// what plays is the session.
TEST_F (Lv2HostTest, TheWindowOpenedBeforeTheFirstRunAfterAnOlderSessionChangesNothing)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        GTEST_SKIP() << "no display";

    LilvState* older = olderState (lv2, settings);
    ASSERT_NE (older, nullptr);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.restoreState (older);
    lilv_state_free (older);

    PluginWindow window (connection.display, lv2, instance, true);
    ASSERT_TRUE (window.isOpen()) << window.problem;
    window.tellEveryControl();
    window.idle();
    EXPECT_FLOAT_EQ (instance.controls["rate"], 1.25f) << "the host's control shows what plays";

    const auto input = noise (20);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    const auto expected = vst3.render (input);
    expectSameAudio (instance.renderOnAudioThread (input), expected);

    // Saved now, the ports hold the values; reopened, they still play.
    Lv2Instance reopened (lv2);
    ASSERT_NE (reopened.instance, nullptr);
    ASSERT_TRUE (reopened.restoreFrom (instance));
    expectSameAudio (reopened.render (input), expected);
}

// A window opened and closed again and again while the audio thread applies
// moving ports: the window listens to each parameter, and a change the audio
// thread makes never reaches a window that has gone (run again by the
// real-time test host, 300 windows with the plug-in's audio thread checked).
TEST_F (Lv2HostTest, WindowsOpenedAndClosedWhilePortsMove)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        GTEST_SKIP() << "no display";

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    const int windows = std::max (1, std::atoi (std::getenv ("STERNHALL_WINDOW_ROUNDS") != nullptr ? std::getenv ("STERNHALL_WINDOW_ROUNDS") : "300"));

    // The audio thread moves Rate and Depth every block until the windows
    // are done (and at least a block ran).
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    const auto input = noise (21);
    float& rate = instance.controls.at ("rate");
    float& depth = instance.controls.at ("depth");
    {
        std::jthread audio ([&]
        {
            for (int block = 0; ! done.load() || block == 0; ++block)
            {
                rate = block % 2 == 0 ? 1.0f : 2.0f;
                depth = block % 2 == 0 ? 0.3f : 0.7f;
                instance.renderBlock (input, (size_t) (block % numBlocks) * blockSize);
                blocks.fetch_add (1);
            }
        });
        const auto stopAudio = [&] { done = true; };
        for (int round = 0; round < windows; ++round)
        {
            PluginWindow window (connection.display, lv2, instance);
            if (! window.isOpen())
            {
                stopAudio();
                FAIL() << window.problem << " (window " << round << ")";
            }
            window.idle();
        }
        stopAudio();
    }
    EXPECT_GT (blocks.load(), 0);

    // Still the plug-in the ports say: its state, restored elsewhere, plays them.
    instance.setPorts ({ { "rate", 5.0f }, { "depth", 0.6f } });
    instance.render (input);
    Lv2Instance fresh (lv2);
    ASSERT_NE (fresh.instance, nullptr);
    ASSERT_TRUE (fresh.restoreFrom (instance));
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set ({ { "rate", 5.0f }, { "depth", 0.6f } });
    expectSameAudio (fresh.render (input), vst3.render (input));
}
