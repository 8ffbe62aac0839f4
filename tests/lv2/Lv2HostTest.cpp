// Loads the LV2 bundle through lilv, as LV2 hosts do (lv2/Lv2TestHost.h):
// discovery, ports, parameters, presets, state, the window, and rendering
// compared sample for sample with the VST3 bundle hosted through JUCE.

// JUCE's headers before Xlib's (lv2/Lv2TestHost.h), whose macros clash with them.
#include "PluginHost.h"
#include "host/Vst3Reference.h"
#include "plugin/SternhallPhaserProcessor.h"

#include "lv2/Lv2TestHost.h"

#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

using namespace lv2host;

namespace
{
// The same audio through the VST3 bundle, hosted as the other host tests do.
class Vst3Reference : public sternhall::test::Vst3Reference
{
public:
    Vst3Reference() : sternhall::test::Vst3Reference (sampleRate, blockSize) {}
};
} // namespace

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
    // The host's ports are the one truth: the state says so and holds no copy of their values.
    EXPECT_NE (std::string (a).find (":PortsHoldParameters"), std::string::npos) << a;
    EXPECT_EQ (std::string (a).find (":StateString"), std::string::npos) << a;
    lilv_free (a);
    lilv_free (b);
    lilv_state_free (again);
    lilv_state_free (saved);
}

// A host may save right after moving a control, before run() has read it
// (mod-host saves from a thread of its own), or before any audio at all. The
// host saves what its ports hold, and that plays when the session reopens: a
// moved control's new value, and where the host wrote a NaN that no run read
// (what mod-host passes on and then saves as no value), the control's
// default, as in a fresh instance given that NaN. Before any audio the state
// holds the parameters, and of the ports those away from their defaults count.
TEST_F (Lv2HostTest, AStateSavedBeforeRunReadsTheControlsHoldsTheirValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto moved = settings;
    moved[1].second = 0.2f; // depth
    auto movedWithDefaultMix = moved;
    movedWithDefaultMix[2].second = 0.7f; // mix
    struct Case
    {
        const char* what;
        bool playedFirst;
        std::vector<std::pair<std::string, float>> setBeforeSave, expected;
    };
    const Case cases[] {
        { "depth moved after audio", true, { { "depth", 0.2f } }, moved },
        { "depth moved after audio, mix NaN", true, { { "depth", 0.2f }, { "mix", nan } }, movedWithDefaultMix },
        { "every control set before any audio", false, moved, moved },
    };

    const auto input = noise (15);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Instance first (lv2);
        ASSERT_NE (first.instance, nullptr);
        if (c.playedFirst)
        {
            first.setPorts (settings);
            first.render (input);
        }
        first.setPorts (c.setBeforeSave);
        LilvState* saved = first.saveState();
        ASSERT_NE (saved, nullptr);

        Lv2Instance reopened (lv2);
        ASSERT_NE (reopened.instance, nullptr);
        reopened.restoreState (saved);
        Vst3Reference vst3;
        ASSERT_NE (vst3.plugin, nullptr);
        vst3.set (c.expected);
        expectSameAudio (reopened.render (input), vst3.render (input));
        lilv_state_free (saved);
    }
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

// A session's state as 1.0.0 saved it: the state string only, no port values.
LilvState* olderStateFromString (Lv2World& lv2, const std::string& stateString)
{
    const std::string olderSession = "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                     "<urn:test:older> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                                     "  <http://lv2plug.in/ns/lv2core#appliesTo> <" + pluginUri + "> ;\n"
                                     "  state:state [ <" + pluginUri + ":StateString> \"" + stateString + "\" ] .\n";
    return lilv_state_new_from_string (lv2.world, &lv2.urids.mapFeatureData, olderSession.c_str());
}

// The state string at those values: the processor's own state block.
std::string stateStringAt (const std::vector<std::pair<std::string, float>>& values)
{
    SternhallPhaserProcessor processor;
    for (const auto& [id, value] : values)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toBase64Encoding().toStdString();
}

// 1.0.0's state at those values: the string, without the marker.
LilvState* olderState (Lv2World& lv2, const std::vector<std::pair<std::string, float>>& values)
{
    return olderStateFromString (lv2, stateStringAt (values));
}

// The state, restored into a fresh instance (and freed), plays as the VST3 at the expected values.
void expectRestoredStatePlays (Lv2World& lv2, LilvState* state, const std::vector<std::pair<std::string, float>>& expected,
                               const Audio& input)
{
    ASSERT_NE (state, nullptr);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.restoreState (state);
    lilv_state_free (state);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (expected);
    expectSameAudio (instance.render (input), vst3.render (input));
}

// A 1.0.0 state holding values out of range or not numbers at all: each
// plays as the processor reads it (clamped to its range; NaN is no number),
// not as the host's controls at their defaults.
TEST_F (Lv2HostTest, AnOlderStateWithValuesOutOfRangeOrNotNumbersPlaysThemAsReadAndClamped)
{
    const char* cases[] {
        R"(<PARAM id="rate" value="1e9"/><PARAM id="mix" value="-inf"/>)",
        R"(<PARAM id="depth" value="nan"/><PARAM id="feedback" value="2"/>)",
        R"(<PARAM id="bias" value="-NaN"/><PARAM id="stereoMode" value="7"/>)",
    };
    const auto input = noise (25);
    for (const auto* body : cases)
    {
        SCOPED_TRACE (body);
        const auto xml = juce::parseXML (juce::String ("<Parameters>") + body + "</Parameters>");
        ASSERT_NE (xml, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        // What the processor makes of that block: the values expected.
        SternhallPhaserProcessor reader;
        reader.setStateInformation (block.getData(), (int) block.getSize());
        std::vector<std::pair<std::string, float>> expected;
        for (auto* parameter : reader.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                expected.emplace_back (ranged->getParameterID().toStdString(), ranged->convertFrom0to1 (ranged->getValue()));

        expectRestoredStatePlays (lv2, olderStateFromString (lv2, block.toBase64Encoding().toStdString()), expected, input);
    }
}

// A session saved before the parameters were ports holds them in the state
// string only: restored, they stay, though the host's controls sit at their
// defaults; a control the user then moves applies, and only that one.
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
// the user moved since is kept with it, whether moved after it played or
// before its first run. A preset of port values applied after it wins.
TEST_F (Lv2HostTest, AnOlderSessionKeepsItsValuesThroughSavesAndReopens)
{
    using Values = std::vector<std::pair<std::string, float>>;
    enum class Moved { afterPlaying, beforeTheFirstRun };
    struct Case
    {
        const char* what;
        bool runBeforeSaving;
        Values moved;               // host controls moved on the first opening
        Moved when;
        Values expected;            // on top of settings
    };
    const Values rate5 { { "rate", 5.0f } };
    const Case cases[] {
        { "saved after playing", true, {}, Moved::afterPlaying, {} },
        { "saved without playing (a host stopped)", false, {}, Moved::afterPlaying, {} },
        { "Rate moved to 5 after playing, then saved", true, rate5, Moved::afterPlaying, rate5 },
        // A host that runs nothing while stopped (Qtractor): the move comes
        // before the first run() after the restore.
        { "Rate moved to 5 before the first run, played, saved", true, rate5, Moved::beforeTheFirstRun, rate5 },
        { "Rate moved to 5 before the first run, saved without playing", false, rate5, Moved::beforeTheFirstRun, rate5 },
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
            if (reopening == 0 && ! c.moved.empty() && c.when == Moved::afterPlaying)
            {
                // Played, then the control moved and played again.
                instance.render (input);
                instance.setPorts (c.moved);
                instance.render (input);
            }
            else if (reopening == 0 && ! c.moved.empty())
            {
                // What the host shows plays from the first block.
                instance.setPorts (c.moved);
                if (c.runBeforeSaving)
                    expectSameAudio (instance.render (input), reference);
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

// A state of this build: the host's ports hold the values. Rate set through
// its port, saved and reopened with the saved port values, plays Rate 5; the
// same state reopened with the host's control at its default plays the default.
TEST_F (Lv2HostTest, AStateOfThisBuildPlaysWhatTheHostsPortsHold)
{
    const auto input = noise (23);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts ({ { "rate", 5.0f } });
    instance.render (input);
    LilvState* saved = instance.saveState();
    ASSERT_NE (saved, nullptr);

    struct Case { const char* what; bool portAtItsDefault; float expectedRate; };
    const Case cases[] {
        { "reopened with the saved port values", false, 5.0f },
        { "reopened with the host's control at its default", true, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Instance reopened (lv2);
        ASSERT_NE (reopened.instance, nullptr);
        reopened.restoreState (saved);
        if (c.portAtItsDefault)
            reopened.setPorts ({ { "rate", 0.2f } });
        Vst3Reference vst3;
        ASSERT_NE (vst3.plugin, nullptr);
        vst3.set ({ { "rate", c.expectedRate } });
        expectSameAudio (reopened.render (input), vst3.render (input));
    }
    lilv_state_free (saved);
}

// A state as the builds between 1.0.0 and this one saved it: the string with
// the values beside the marker, and the host's port values. The ports are
// the truth: each value the session holds for its port plays, and a port
// the session holds no value for plays what the host's control holds.
TEST_F (Lv2HostTest, AStateWithTheStringAndTheMarkerPlaysTheHostsPorts)
{
    auto rateAt5 = settings;
    rateAt5[0].second = 5.0f;
    auto withoutRate = rateAt5;
    withoutRate.erase (withoutRate.begin());
    auto rateAtItsDefault = rateAt5;
    rateAtItsDefault[0].second = 0.2f;
    struct Case { const char* what; std::vector<std::pair<std::string, float>> portValues, expected; };
    const Case cases[] {
        { "every port value saved", rateAt5, rateAt5 },
        { "no value saved for Rate", withoutRate, rateAtItsDefault },
    };

    const auto input = noise (27);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string ports;
        for (const auto& [symbol, value] : c.portValues)
            ports += std::string (ports.empty() ? "" : " , ") + "[ lv2:symbol \"" + symbol + "\" ; pset:value "
                   + juce::String (value, 6).toStdString() + " ]";
        const std::string session = "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                    "<urn:test:between> a pset:Preset ;\n"
                                    "  lv2:appliesTo <" + pluginUri + "> ;\n"
                                    "  lv2:port " + ports + " ;\n"
                                    "  state:state [ <" + pluginUri + ":StateString> \"" + stateStringAt (settings) + "\" ;\n"
                                    "    <" + pluginUri + ":PortsHoldParameters> true ] .\n";
        expectRestoredStatePlays (lv2, lilv_state_new_from_string (lv2.world, &lv2.urids.mapFeatureData, session.c_str()),
                                  c.expected, input);
    }
}

// The host's port memory is the host's outside run(): saving reads none of
// it (a host may write its ports on another thread while it saves). Every
// parameter port is connected to memory that faults when read, then the
// state is saved, and restored it plays what was set.
TEST_F (Lv2HostTest, SavingReadsNoPortMemory)
{
    const auto input = noise (24);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts (settings);
    instance.render (input);
    instance.setPorts ({ { "rate", 3.0f } });   // moved since the last run, as a host does before saving

    sternhall::test::BytesBeforeAGuardPage memory (sizeof (float));
    void* unreadable = static_cast<char*> (memory.data()) + sizeof (float);
    instance.connectParameterPortsTo (unreadable);
    LilvState* saved = instance.saveState();
    ASSERT_NE (saved, nullptr);

    Lv2Instance reopened (lv2);
    ASSERT_NE (reopened.instance, nullptr);
    reopened.restoreState (saved);
    lilv_state_free (saved);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    vst3.set ({ { "rate", 3.0f } });
    expectSameAudio (reopened.render (input), vst3.render (input));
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
// 3.2 to 3.7: an atom:Int of 8 bytes); any other form is no maximum (see
// Lv2SparseHostTest.cpp).
TEST_F (Lv2HostTest, TakesTheBlockLengthAsHostsPassIt)
{
    struct Case { const char* what; BlockLengthOption option; };
    const Case cases[] {
        { "atom:Int, 4 bytes", { LV2_ATOM__Int, 4 } },
        { "atom:Int, 8 bytes (Audacity)", { LV2_ATOM__Int, 8 } },
        { "atom:Long, 8 bytes", { LV2_ATOM__Long, 8 } },
        { "atom:Long, 4 bytes", { LV2_ATOM__Long, 4 } },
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
        ASSERT_NE (instance.instance, nullptr);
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

        EXPECT_EQ (lilv_state_get_num_properties (state), 1u) << "the marker alone: the port values are the preset";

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
// control back to its default), then playback; on a fresh instance and on
// one that opened a 1.0.0 session first. The host's controls are the truth:
// the defaults play, and a state saved then holds them.
TEST_F (Lv2HostTest, ControlsResetAfterAPresetWithoutAudioBetweenWin)
{
    LilvNodes* presets = lilv_plugin_get_related (lv2.plugin, lv2.nodes.uri (LV2_PRESETS__Preset));
    ASSERT_GT (lilv_nodes_size (presets), 0u);
    const auto* presetUri = lilv_nodes_get (presets, lilv_nodes_begin (presets));
    lilv_world_load_resource (lv2.world, presetUri);
    LilvState* preset = lilv_state_new_from_world (lv2.world, &lv2.urids.mapFeatureData, presetUri);
    lilv_nodes_free (presets);
    ASSERT_NE (preset, nullptr);

    const auto input = noise (22);
    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    const auto expected = vst3.render (input);

    for (const bool afterAnOlderSession : { false, true })
    {
        SCOPED_TRACE (afterAnOlderSession ? "after a 1.0.0 session" : "on a fresh instance");
        Lv2Instance instance (lv2);
        ASSERT_NE (instance.instance, nullptr);
        const auto defaults = instance.controls;
        if (afterAnOlderSession)
        {
            LilvState* older = olderState (lv2, settings);
            ASSERT_NE (older, nullptr);
            instance.restoreState (older);
            lilv_state_free (older);
        }
        instance.restoreState (preset);
        EXPECT_NE (instance.controls, defaults) << "the preset moved the host's controls";
        for (auto& [symbol, value] : instance.controls)
            value = defaults.at (symbol);

        expectSameAudio (instance.render (input), expected);

        Lv2Instance reopened (lv2);
        ASSERT_NE (reopened.instance, nullptr);
        ASSERT_TRUE (reopened.restoreFrom (instance));
        EXPECT_EQ (reopened.controls, defaults);
        expectSameAudio (reopened.render (input), expected);
    }
    lilv_state_free (preset);
}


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

// A window that took the host's controls as they were: it wrote none back.
static void expectTheWindowWroteNoPort (const PluginWindow& window)
{
    for (const auto& [port, value] : window.messages.writes)
        ADD_FAILURE() << "the window wrote " << value << " to port " << port;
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
    expectTheWindowWroteNoPort (window);
}

// Port events the window has no parameter for, or that carry no float:
// for the latency and bypass ports, past the last port, an atom event, a
// value of the wrong size, no buffer. None changes what plays, and the
// window writes nothing back.
TEST_F (Lv2HostTest, PortEventsForNoParameterChangeNothing)
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        GTEST_SKIP() << "no display";

    const auto input = noise (28);
    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts (settings);
    instance.renderOnAudioThread (input);
    PluginWindow window (connection.display, lv2, instance);
    ASSERT_TRUE (window.isOpen()) << window.problem;
    window.tellEveryControl();
    window.idle();

    const float value = 7.0f;
    const double wide = 7.0;
    const auto rate = instance.portIndex ("rate");
    window.portEvent (instance.portIndex ("latency"), sizeof (float), 0, &value);
    window.portEvent (instance.portIndex ("enabled"), sizeof (float), 0, &value);
    window.portEvent (1000, sizeof (float), 0, &value);
    window.portEvent (rate, sizeof (float), instance.map (LV2_ATOM__eventTransfer), &value);
    window.portEvent (rate, sizeof (wide), 0, &wide);
    window.portEvent (rate, sizeof (float), 0, nullptr);
    window.idle();

    Vst3Reference vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    vst3.set (settings);
    vst3.render (input);
    expectSameAudio (instance.renderOnAudioThread (input), vst3.render (input));
    expectTheWindowWroteNoPort (window);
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
