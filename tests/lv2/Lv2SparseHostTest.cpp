// Hosts that give the LV2 less than jalv or Ardour do: no feature at all
// (lv2apply, ecasound), no options (GStreamer), no atom port (PipeWire's
// filter-chain), options without their terminating entry (guitarix), runs
// longer than any maximum announced or of no frames, ports left unconnected
// or connected to NULL. Each still plays what the VST3 plays.

// JUCE's headers before Xlib's (lv2/Lv2TestHost.h), whose macros clash with them.
#include "PluginHost.h"
#include "host/Vst3Reference.h"

#include "lv2/Lv2TestHost.h"

using namespace lv2host;

namespace
{
Audio referenceRender (const Audio& input)
{
    sternhall::test::Vst3Reference vst3 (sampleRate, blockSize);
    EXPECT_NE (vst3.plugin, nullptr);
    if (vst3.plugin == nullptr)
        return {};
    vst3.set (settings);
    return vst3.render (input);
}

Audio withSilentLeft (Audio audio)
{
    std::fill (audio[0].begin(), audio[0].end(), 0.0f);
    return audio;
}
} // namespace

TEST_F (Lv2HostTest, PlaysTheSameInEveryHostWhateverItGives)
{
    struct Case
    {
        const char* host;
        HostOffer offer;
        size_t framesPerRun = blockSize;
        bool emptyRuns = false;
    };
    const auto noFeature = [] (HostOffer offer)
    {
        offer.urids = offer.options = offer.boundedBlockLength = false;
        return offer;
    };
    const Case cases[] {
        { "all it can use (jalv)", {} },
        { "no atom port connected (PipeWire's filter-chain)", { .connectAtomPorts = false } },
        { "urid:map only, atom ports connected (GStreamer)", { .options = false, .boundedBlockLength = false } },
        { "no feature, no atom port (lv2apply, ecasound)", noFeature ({ .connectAtomPorts = false }) },
        { "no feature, atom ports connected all the same", noFeature ({}) },
        { "options without their terminating entry (guitarix)", { .terminateOptions = false, .connectAtomPorts = false } },
        { "a run of the whole input past the announced 256 frames", {}, Lv2Instance::maxFramesPerRun },
        { "runs of 5,000 frames without any announced maximum", noFeature ({}), 5000 },
        { "a run of no frames before every block", {}, blockSize, true },
        { "maximum block length as atom:Float", { .blockLength = { LV2_ATOM__Float, 4 } }, 1000 },
        { "maximum block length in 2 bytes", { .blockLength = { LV2_ATOM__Int, 2 } }, 1000 },
        { "maximum block length in 16 bytes", { .blockLength = { LV2_ATOM__Int, 16 } }, 1000 },
    };

    const auto input = noise (45);
    const auto expected = referenceRender (input);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        Lv2Instance instance (lv2, c.offer);
        ASSERT_NE (instance.instance, nullptr);
        instance.setPorts (settings);
        expectSameAudio (instance.render (input, c.framesPerRun, c.emptyRuns), expected);
    }
}

// An unconnected input plays silence; an unconnected output is left alone
// while the other one plays.
TEST_F (Lv2HostTest, AnUnconnectedAudioPortIsSilenceOrLeftAlone)
{
    const auto input = noise (46);
    const auto expected = referenceRender (withSilentLeft (input));

    Lv2Instance withoutLeftInput (lv2, HostOffer { .connectLeftInput = false });
    ASSERT_NE (withoutLeftInput.instance, nullptr);
    withoutLeftInput.setPorts (settings);
    expectSameAudio (withoutLeftInput.render (input), expected);

    Lv2Instance withoutLeftOutput (lv2, HostOffer { .connectLeftInput = false, .connectLeftOutput = false });
    ASSERT_NE (withoutLeftOutput.instance, nullptr);
    withoutLeftOutput.setPorts (settings);
    const auto output = withoutLeftOutput.render (input);
    EXPECT_EQ (output[1], expected[1]);
}

// A host may connect a port to NULL after it was connected: from then on the
// plug-in neither reads nor writes it.
TEST_F (Lv2HostTest, APortConnectedToNullAfterwardsIsNeverTouched)
{
    const auto input = noise (47);
    const auto expected = referenceRender (input);

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts (settings);
    Audio output (2);
    const auto append = [&] (const Audio& part)
    {
        for (size_t c = 0; c < 2; ++c)
            output[c].insert (output[c].end(), part[c].begin(), part[c].end());
    };
    const auto slice = [&] (size_t from, size_t to)
    {
        return Audio { std::vector<float> (input[0].begin() + (long) from, input[0].begin() + (long) to),
                       std::vector<float> (input[1].begin() + (long) from, input[1].begin() + (long) to) };
    };
    const size_t half = blockSize * numBlocks / 2;
    append (instance.render (slice (0, half)));
    instance.connect (instance.firstPortOf (LV2_ATOM__AtomPort, true), nullptr);
    instance.connect (instance.firstPortOf (LV2_ATOM__AtomPort, false), nullptr);
    append (instance.render (slice (half, input[0].size())));
    expectSameAudio (output, expected);
}

// activate() starts the instance afresh, as LV2 asks: a host that ran it
// before activating it (Carla's latency probe) or switched it off and on.
TEST_F (Lv2HostTest, ActivateStartsAfreshAfterARunOrADeactivate)
{
    const auto input = noise (48);
    const auto expected = referenceRender (input);

    Lv2Instance instance (lv2);
    ASSERT_NE (instance.instance, nullptr);
    instance.setPorts (settings);
    const auto first = instance.render (input);
    expectSameAudio (first, expected);
    lilv_instance_deactivate (instance.instance);
    lilv_instance_activate (instance.instance);
    expectSameAudio (instance.render (input), expected);
}
