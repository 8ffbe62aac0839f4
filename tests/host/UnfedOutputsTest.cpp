// Output channels that no input feeds, through a raw VST3 host whose output
// buffers are its own and still hold their last contents (real hosts reuse
// them): filled with noise before every call here. JUCE's own hosting hands
// over cleared buffers, so a test through it could not fail.

#include "PluginHost.h"
#include "RawVst3Host.h"
#include "TestSupport.h"
#include "Vst3Reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace sternhall;
using namespace Steinberg;
using test::RawVst3Host;

constexpr int32 blockSize = 256;
constexpr int blocks = 40;

struct Channels
{
    explicit Channels (int count) : samples ((size_t) count, std::vector<float> (blockSize)) {}
    std::vector<float*> pointers()
    {
        std::vector<float*> p;
        for (auto& channel : samples)
            p.push_back (channel.data());
        return p;
    }
    std::vector<std::vector<float>> samples;
};

void fillWithNoise (Channels& channels, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (auto& channel : channels.samples)
        for (auto& sample : channel)
            sample = dist (rng);
}

struct Layout
{
    const char* name;
    Vst::SpeakerArrangement in, out;
    int inputs, outputs;
};

// Silent input: every output channel is silent, those the input does not
// feed included, block after block of noise left in the host's buffers. Each
// layout follows a stereo run of noise in the same instance, as when a user
// changes a track's channels: the wrapper's working buffers still hold audio.
TEST (UnfedOutputs, SilentInputGivesSilenceOnEveryOutputWhateverTheHostLeftThere)
{
    test::ScopedHome home;
    const Layout layouts[] {
        { "0 in, 2 out", Vst::SpeakerArr::kEmpty, Vst::SpeakerArr::kStereo, 0, 2 },
        { "1 in, 1 out", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, 1, 1 },
        { "1 in, 2 out", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, 1, 2 },
        { "2 in, 2 out", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 2, 2 },
        { "2 in, 3 out", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::k30Cine, 2, 3 },
    };
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        RawVst3Host host (host::builtBundle());
        ASSERT_TRUE (host.ready());
        std::mt19937 rng (7);
        {
            ASSERT_TRUE (host.startProcessing (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 48000.0, blockSize));
            Channels in (2), out (2);
            auto inPointers = in.pointers(), outPointers = out.pointers();
            for (int block = 0; block < 4; ++block)
            {
                fillWithNoise (in, rng);
                host.process (inPointers, outPointers, blockSize);
            }
            host.stopProcessing();
        }
        ASSERT_TRUE (host.startProcessing (layout.in, layout.out, 48000.0, blockSize)) << "layout refused";

        Channels in (layout.inputs), out (layout.outputs);
        auto inPointers = in.pointers(), outPointers = out.pointers();
        for (int block = 0; block < blocks; ++block)
        {
            fillWithNoise (out, rng);
            host.process (inPointers, outPointers, blockSize);
            for (int c = 0; c < layout.outputs; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (out.samples[(size_t) c][(size_t) i], 0.0f) << "output " << c << ", block " << block << ", sample " << i;
        }
    }
}

// Stereo through the raw host, its output buffers full of noise before each
// call, is the same to the bit as through JUCE's hosting.
TEST (UnfedOutputs, StereoIsTheSameWithNoiseLeftInTheOutputBuffers)
{
    test::ScopedHome home;
    const auto input = test::noise (11, (size_t) (blockSize * blocks));
    test::Vst3Reference reference (48000.0, blockSize);
    ASSERT_NE (reference.plugin, nullptr);
    const auto expected = reference.render (input);

    RawVst3Host host (host::builtBundle());
    ASSERT_TRUE (host.ready());
    ASSERT_TRUE (host.startProcessing (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 48000.0, blockSize));
    std::mt19937 rng (3);
    Channels in (2), out (2);
    auto inPointers = in.pointers(), outPointers = out.pointers();
    test::Audio rendered (2, std::vector<float> (input[0].size()));
    for (int block = 0; block < blocks; ++block)
    {
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (input[c].begin() + block * blockSize, blockSize, in.samples[c].begin());
        fillWithNoise (out, rng);
        host.process (inPointers, outPointers, blockSize);
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (out.samples[c].begin(), blockSize, rendered[c].begin() + block * blockSize);
    }
    test::expectSameAudio (rendered, expected);
}
} // namespace
