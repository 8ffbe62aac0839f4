// The LV2 through lilv plays the golden renders (GoldenRenders.h): the
// defaults, Dual LFO, and each factory preset as hosts apply it (its port
// values and state), at 44.1 and 48 kHz in blocks of 256 and 1024.

// JUCE's headers before Xlib's (lv2/Lv2TestHost.h), whose macros clash with them.
#include "GoldenRenders.h"
#include "PluginHost.h"

#include "lv2/Lv2TestHost.h"

#include <lv2/presets/presets.h>

using namespace lv2host;

TEST_F (Lv2HostTest, PlaysTheGoldenRenders)
{
    std::map<std::string, std::string> presetByLabel;
    LilvNodes* presets = lilv_plugin_get_related (lv2.plugin, lv2.nodes.uri (LV2_PRESETS__Preset));
    LILV_FOREACH (nodes, it, presets)
    {
        const auto* preset = lilv_nodes_get (presets, it);
        lilv_world_load_resource (lv2.world, preset);
        presetByLabel[stringOf (preset, "http://www.w3.org/2000/01/rdf-schema#label")] = lilv_node_as_uri (preset);
    }
    lilv_nodes_free (presets);

    sternhall::test::expectTheGoldenRenders ([&] (const sternhall::test::GoldenCase& c, const Audio& input) -> Audio
    {
        Lv2Instance instance (lv2, HostOffer { .rate = c.sampleRate, .maxBlockLength = c.blockSize });
        if (instance.instance == nullptr)
            return {};
        if (c.through == "defaults, Dual LFO")
            instance.setPorts ({ { "stereoMode", 1.0f } });
        else if (c.through != "defaults")
        {
            LilvState* state = lilv_state_new_from_world (lv2.world, &lv2.urids.mapFeatureData, lv2.nodes.uri (presetByLabel[c.through]));
            if (state == nullptr)
                return {};
            instance.restoreState (state);
            lilv_state_free (state);
        }
        return instance.render (input, (size_t) c.blockSize);
    });
}
