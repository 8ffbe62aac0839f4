// Blocks a host fills in wrongly, through the raw VST3 host: more buses
// announced than passed (Carla 2.5.9 gives its channel count as the number of
// buses and passes one), a bus with fewer channels than its arrangement or
// with null channel pointers, a null bus array, no frames. The bus arrays end
// where readable memory ends, so a read past what the host passed crashes
// the test. The plug-in processes what is really there, or leaves the
// outputs silent or passes the input through, and never takes the host down.

#include "GuardedMemory.h"
#include "PluginHost.h"
#include "RawVst3Host.h"
#include "TestSupport.h"
#include "Vst3Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace sternhall;
using namespace Steinberg;
using test::RawVst3Host;

constexpr int32 blockSize = 256;
constexpr int blocks = 8;

// One stereo input and output bus as a host passes them, each bus array in
// guarded memory; adjust() spoils the block as a case says.
struct Block
{
    std::vector<std::vector<float>> in { 2, std::vector<float> (blockSize) }, out { 2, std::vector<float> (blockSize) };
    std::vector<float*> inPointers { in[0].data(), in[1].data() }, outPointers { out[0].data(), out[1].data() };
    test::BytesBeforeAGuardPage inBusMemory { sizeof (Vst::AudioBusBuffers) }, outBusMemory { sizeof (Vst::AudioBusBuffers) };
    Vst::AudioBusBuffers* inBus = nullptr;
    Vst::AudioBusBuffers* outBus = nullptr;
    Vst::ProcessData data {};

    Block()
    {
        Vst::AudioBusBuffers bus {};
        bus.numChannels = 2;
        bus.channelBuffers32 = inPointers.data();
        inBus = test::guardedCopy (inBusMemory, &bus, 1);
        bus.channelBuffers32 = outPointers.data();
        outBus = test::guardedCopy (outBusMemory, &bus, 1);
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = inBus;
        data.outputs = outBus;
    }
};

// theSound: what a right block gives; aSafeOutput: for each sample that,
// silence or the input (never what the host's memory held, never garbage).
enum class Expect { theSound, aSafeOutput };

struct Case
{
    const char* what;
    void (*adjust) (Block&);
    Expect expect;
};

const Case cases[] {
    { "as a host should", [] (Block&) {}, Expect::theSound },
    { "Carla 2.5.9: the channel count as the number of buses", [] (Block& b) { b.data.numInputs = b.data.numOutputs = 2; }, Expect::theSound },
    { "64 buses announced, one passed", [] (Block& b) { b.data.numInputs = b.data.numOutputs = 64; }, Expect::theSound },
    { "an input bus of one channel for two", [] (Block& b) { b.inBus->numChannels = 1; }, Expect::aSafeOutput },
    { "an output bus of one channel for two", [] (Block& b) { b.outBus->numChannels = 1; }, Expect::aSafeOutput },
    { "null channel pointers in", [] (Block& b) { b.inBus->channelBuffers32 = nullptr; }, Expect::aSafeOutput },
    { "null channel pointers out", [] (Block& b) { b.outBus->channelBuffers32 = nullptr; }, Expect::aSafeOutput },
    { "one null channel in", [] (Block& b) { b.inPointers[1] = nullptr; }, Expect::aSafeOutput },
    { "one null channel out", [] (Block& b) { b.outPointers[1] = nullptr; }, Expect::aSafeOutput },
    { "input buses announced, no array", [] (Block& b) { b.data.inputs = nullptr; }, Expect::aSafeOutput },
    { "output buses announced, no array", [] (Block& b) { b.data.outputs = nullptr; }, Expect::aSafeOutput },
    { "no frames", [] (Block& b) { b.data.numSamples = 0; }, Expect::aSafeOutput },
    { "a negative number of frames", [] (Block& b) { b.data.numSamples = -256; }, Expect::aSafeOutput },
};

TEST (ProcessData, ABlockTheHostFillsInWronglyNeverCrashesThePlugin)
{
    test::ScopedHome home;
    const auto input = test::noise (47, (size_t) (blockSize * blocks));
    test::Vst3Reference reference (48000.0, blockSize);
    ASSERT_NE (reference.plugin, nullptr);
    const auto expected = reference.render (input);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RawVst3Host host (host::builtBundle());
        ASSERT_TRUE (host.ready());
        ASSERT_TRUE (host.startProcessing (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 48000.0, blockSize));
        for (int block = 0; block < blocks; ++block)
        {
            Block b;
            for (size_t ch = 0; ch < 2; ++ch)
            {
                std::copy_n (input[ch].begin() + block * blockSize, blockSize, b.in[ch].begin());
                std::fill (b.out[ch].begin(), b.out[ch].end(), 0.0f);
            }
            c.adjust (b);
            host.process (b.data);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < (size_t) blockSize; ++i)
                {
                    const auto sample = b.out[ch][i];
                    const auto sound = expected[ch][(size_t) block * blockSize + i];
                    if (c.expect == Expect::theSound)
                        ASSERT_EQ (sample, sound) << "channel " << ch << ", sample " << i;
                    else
                        ASSERT_TRUE (sample == 0.0f || sample == b.in[ch][i] || sample == sound)
                            << "channel " << ch << ", sample " << i << ": " << sample;
                }
        }
    }
}
} // namespace
