// Loads the LV2 bundle through lilv, the reference LV2 host library, as LV2
// hosts do: discovery, ports, parameters, presets, state, and rendering
// compared sample for sample with the VST3 bundle hosted through JUCE.
//
// lv2apply cannot drive a plug-in with atom ports, so this is a small host of
// its own: urid:map/unmap, options, bufs:boundedBlockLength, and patch:Set
// messages on the control atom port (JUCE's LV2 parameters are properties).

#include "PluginHost.h"
#include "TestSupport.h"
#include "host/Vst3Reference.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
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

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.try_emplace (uri, (LV2_URID) (uris.size() + 1));
        if (added)
            uris.push_back (it->first);
        return it->second;
    }
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeatureData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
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

// One running instance with its ports connected, processing whole blocks.
class Lv2Instance
{
public:
    explicit Lv2Instance (Lv2World& w) : lv2 (w)
    {
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &minBlock },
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

    // Queues one patch:Set per parameter for the next block, as a host's
    // automation or generic UI does.
    void queueParameters (const std::vector<std::pair<std::string, float>>& values)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &lv2.urids.mapFeatureData);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), controlIn.size() * sizeof (controlIn[0]));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [id, value] : values)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map ((pluginUri + ":" + id).c_str()));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    Audio render (const Audio& input)
    {
        Audio output (2, std::vector<float> (input[0].size()));
        for (size_t start = 0; start < input[0].size(); start += blockSize)
        {
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (input[c].begin() + (long) start, blockSize, inputBlock[c].begin());
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
            out->atom = { (uint32_t) (controlOut.size() * sizeof (controlOut[0]) - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
            lilv_instance_run (instance, blockSize);
            clearControlInput();
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (outputBlock[c].begin(), blockSize, output[c].begin() + (long) start);
        }
        return output;
    }

    float enabled = 1.0f;
    LilvInstance* instance = nullptr;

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
            else
                data = &controlScratch.emplace_back (0.0f); // latency out, free-wheeling in
            lilv_instance_connect_port (instance, i, data);
        }
    }

    Lv2World& lv2;
    int32_t maxBlock = blockSize, minBlock = 1;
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
    EXPECT_NE (lilv_plugin_get_port_by_designation (lv2.plugin, n.uri (LV2_CORE__InputPort), n.uri (LV2_CORE_PREFIX "enabled")), nullptr)
        << "a bypass (enabled) port";

    LilvUIs* editor = lilv_plugin_get_uis (lv2.plugin);
    EXPECT_EQ (lilv_uis_size (editor), 1u) << "the plug-in window as an X11 UI";
    lilv_uis_free (editor);
}

TEST_F (Lv2HostTest, DeclaresTheNineParametersWithTheirRanges)
{
    const std::string hz = "http://lv2plug.in/ns/extensions/units#hz", seconds = "http://lv2plug.in/ns/extensions/units#s";
    struct Expected { const char* id; const char* label; float min, max, def; std::string unit; };
    const Expected expected[] {
        { "rate", "Rate (Hz)", 0.01f, 10.0f, 0.2f, hz },      { "depth", "Depth", 0.0f, 1.0f, 1.0f, "" },
        { "mix", "Mix", 0.0f, 1.0f, 0.7f, "" },               { "skew", "Skew (LDR gamma)", 0.2f, 1.1f, 0.65f, "" },
        { "attackTau", "Attack Tau (s)", 0.0001f, 0.05f, 0.014f, seconds },
        { "releaseTau", "Release Tau (s)", 0.0001f, 0.2f, 0.04f, seconds },
        { "feedback", "Feedback", 0.0f, 0.95f, 0.8f, "" },    { "stereoMode", "Stereo Mode", 0.0f, 1.0f, 0.0f, "" },
        { "bias", "Bias", 0.25f, 0.5f, 0.35f, "" },
    };

    LilvNodes* writable = lilv_world_find_nodes (lv2.world, lv2.nodes.uri (pluginUri), lv2.nodes.uri (LV2_PATCH__writable), nullptr);
    EXPECT_EQ (lilv_nodes_size (writable), 9u);
    lilv_nodes_free (writable);

    for (const auto& e : expected)
    {
        const auto* parameter = lv2.nodes.uri (pluginUri + ":" + e.id);
        EXPECT_EQ (stringOf (parameter, "http://www.w3.org/2000/01/rdf-schema#label"), e.label);
        EXPECT_EQ (stringOf (parameter, "http://lv2plug.in/ns/extensions/units#unit"), e.unit) << e.id;
        EXPECT_FLOAT_EQ (std::stof (stringOf (parameter, LV2_CORE__minimum)), e.min) << e.id;
        EXPECT_FLOAT_EQ (std::stof (stringOf (parameter, LV2_CORE__maximum)), e.max) << e.id;
        EXPECT_FLOAT_EQ (std::stof (stringOf (parameter, LV2_CORE__default)), e.def) << e.id;
    }

    // Stereo Mode is an enumeration of its two names.
    const auto* stereoMode = lv2.nodes.uri (pluginUri + ":stereoMode");
    LilvNodes* points = lilv_world_find_nodes (lv2.world, stereoMode, lv2.nodes.uri (LV2_CORE__scalePoint), nullptr);
    std::map<std::string, std::string> labels;
    LILV_FOREACH (nodes, it, points)
    {
        const auto* point = lilv_nodes_get (points, it);
        labels[stringOf (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value")] = stringOf (point, "http://www.w3.org/2000/01/rdf-schema#label");
    }
    lilv_nodes_free (points);
    ASSERT_EQ (labels.size(), 2u);
    EXPECT_EQ (labels.begin()->second, "Hardware");
    EXPECT_EQ (labels.rbegin()->second, "Dual LFO");
}

TEST_F (Lv2HostTest, RendersTheSameSamplesAsTheVst3)
{
    const auto input = noise (7);

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.queueParameters (settings);
    const auto lv2Output = instance.render (input);

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    expectSameAudio (lv2Output, vst3.render (input));
    EXPECT_NE (lv2Output, input) << "the phaser changed the sound";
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
    instance.queueParameters (settings);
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
    first.queueParameters (settings);
    first.render (input);
    LilvState* saved = lilv_state_new_from_instance (lv2.plugin, first.instance, map, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE (saved, nullptr);

    Lv2Instance second (lv2);
    ASSERT_NE (second.instance, nullptr);
    lilv_state_restore (saved, second.instance, nullptr, nullptr, 0, nullptr);
    const auto restored = second.render (input);

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    expectSameAudio (restored, vst3.render (input));

    // The second instance saves the same state again.
    LilvState* again = lilv_state_new_from_instance (lv2.plugin, second.instance, map, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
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
    instance.queueParameters (settings);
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

        Lv2Instance instance (lv2);
        ASSERT_NE (instance.instance, nullptr);
        lilv_state_restore (state, instance.instance, nullptr, nullptr, 0, nullptr);
        lilv_state_free (state);

        Vst3Reference vst3;
        ASSERT_NE (vst3.plugin, nullptr);
        vst3.applyPreset (juce::File (STERNHALL_RESOURCES_DIR).getChildFile (juce::String (name).replaceCharacter (' ', '_') + ".vstpreset"));
        expectSameAudio (instance.render (input), vst3.render (input));
    }
}

// The plug-in window as the host's X11 UI: JUCE's LV2 UI wraps the same
// editor, embedded into a window of the host's.
TEST_F (Lv2HostTest, OpensThePluginWindowAsItsX11Ui)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no display";

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);

    LilvUIs* uis = lilv_plugin_get_uis (lv2.plugin);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    void* library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    lilv_free (binary);
    lilv_uis_free (uis);
    ASSERT_NE (library, nullptr) << dlerror();
    EXPECT_EQ (uiUri, pluginUri + ":UI");

    const auto descriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (descriptorFunction, nullptr);
    const LV2UI_Descriptor* descriptor = descriptorFunction (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (std::string (descriptor->URI), uiUri);

    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 200, 200, 0, 0, 0);
    XMapWindow (display, parent);
    XFlush (display);

    std::pair<int, int> requested { 0, 0 };
    LV2UI_Resize resize { &requested, [] (LV2UI_Feature_Handle handle, int width, int height)
                          {
                              *static_cast<std::pair<int, int>*> (handle) = { width, height };
                              return 0;
                          } };
    const LV2_Feature map { LV2_URID__map, &lv2.urids.mapFeatureData };
    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.instance) };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature* features[] { &map, &access, &parentFeature, &resizeFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Handle handle = descriptor->instantiate (descriptor, pluginUri.c_str(), bundle, write, nullptr, &widget, features);
    lilv_free (bundle);
    ASSERT_NE (handle, nullptr);
    EXPECT_NE (widget, nullptr) << "an X11 window inside the host's";
    EXPECT_EQ (requested, std::make_pair (740, 302)) << "the editor's size";

    if (const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface)))
        EXPECT_EQ (idle->idle (handle), 0);

    descriptor->cleanup (handle);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    dlclose (library);
}
