// Cost per stereo frame at 48 kHz of the engine alone (processPhaserBlock on
// its record) and of the whole processBlock, beside two references in the
// same run: a floor loop making only the calls the design needs per sample,
// and juce::dsp::Phaser. Run: scripts/bench.sh (pairs and ratios) or
// build-bench/bench/sternhall_bench.

#include "dsp/SternhallPhaserDSP.h"
#include "plugin/SternhallPhaserProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, dist (rng));
}

// One second of stereo noise handed out block by block, as a host hands
// fresh audio to each call. Processing one buffer's own output again and
// again would not do: the phaser's gain above one drives it to infinity
// within a few hundred blocks, and the engine would be timed on NaN.
class NoiseSource
{
public:
    explicit NoiseSource (int blockSize) : noise (2, (int) sampleRate), block (2, blockSize) { fillNoise (noise); }

    juce::AudioBuffer<float>& next() noexcept
    {
        const int length = block.getNumSamples();
        if (position + length > noise.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, noise, c, position, length);
        position += length;
        return block;
    }

private:
    juce::AudioBuffer<float> noise, block;
    int position = 0;
};

void reportPerFrame (benchmark::State& state, int blockSize)
{
    // Seconds per stereo frame; the report prints it with an SI prefix (n = ns).
    state.counters["per_frame"] = benchmark::Counter ((double) blockSize * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// args: block size, dual LFO (0/1)
void BM_Engine (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    SternhallPhaserDSP dsp;
    dsp.sampleRate = sampleRate;
    dsp.stereoMode = state.range (1) != 0 ? 1.0 : 0.0;
    resetPhaserState (dsp);
    dsp.updateParams();
    NoiseSource source (blockSize);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        auto& buffer = source.next();
        processPhaserBlock (dsp, buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state, blockSize);
}

// args: block size, dual LFO (0/1), change one parameter every block (0/1)
void BM_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool dual = state.range (1) != 0;
    const bool changeEveryBlock = state.range (2) != 0;

    SternhallPhaserProcessor processor;
    auto* stereoMode = processor.apvts.getParameter ("stereoMode");
    stereoMode->setValueNotifyingHost (dual ? 1.0f : 0.0f);
    auto* rate = processor.apvts.getParameter ("rate");
    processor.prepareToPlay (sampleRate, blockSize);

    NoiseSource source (blockSize);
    juce::MidiBuffer midi;
    bool toggle = false;

    for (auto _ : state)
    {
        if (changeEveryBlock)
            rate->setValue ((toggle = ! toggle) ? 0.3f : 0.31f);
        auto& buffer = source.next();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state, blockSize);
}

// The per-sample calls the model cannot do without: sin, pow, exp and tan per
// oscillator, and the saturation's exp per channel, each feeding the next.
void BM_Floor (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int oscillators = state.range (1) != 0 ? 2 : 1;
    double phase[2] { 0.0, 3.14 }, carry[2] { 0.1, 0.2 };
    const double inc = 2.0 * 3.141592653589793 * 0.3 / sampleRate;

    for (auto _ : state)
    {
        for (int n = 0; n < blockSize; ++n)
        {
            for (int o = 0; o < oscillators; ++o)
            {
                const double s = std::sin (phase[o]);
                phase[o] += inc;
                if (phase[o] >= 6.283185307179586)
                    phase[o] -= 6.283185307179586;
                const double r = std::pow (0.85 + 0.5 * s, -0.65);
                const double f = std::exp (r * 0.3 + 5.3);
                carry[o] = std::tan (f * 3.141592653589793 / sampleRate);
            }
            for (int c = 0; c < 2; ++c)
                carry[c] = std::exp (carry[c] * 0.5 + carry[oscillators - 1] * 1.0e-3);
        }
        benchmark::DoNotOptimize (carry);
    }
    reportPerFrame (state, blockSize);
}

void BM_JucePhaser (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::dsp::Phaser<float> phaser;
    phaser.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    phaser.setRate (0.2f);
    phaser.setDepth (1.0f);
    phaser.setFeedback (0.8f);
    phaser.setMix (0.7f);

    NoiseSource source (blockSize);
    for (auto _ : state)
    {
        auto& buffer = source.next();
        juce::dsp::AudioBlock<float> block (buffer);
        phaser.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state, blockSize);
}
} // namespace

BENCHMARK (BM_Engine)->ArgsProduct ({ { 32, 512 }, { 0, 1 } })->ArgNames ({ "block", "dual" });
BENCHMARK (BM_ProcessBlock)->ArgsProduct ({ { 32, 512 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "block", "dual", "change" });
BENCHMARK (BM_Floor)->ArgsProduct ({ { 32, 512 }, { 0, 1 } })->ArgNames ({ "block", "dual" });
BENCHMARK (BM_JucePhaser)->Arg (32)->Arg (512)->ArgNames ({ "block" });

namespace
{
// --pairs=N registers N rounds of adjacent pairs (engine alone then floor;
// processBlock then floor; processBlock with a parameter change every block
// then without), in that order, so a burst of load on a shared machine falls
// on both sides of a pair and the ratio is taken pair by pair
// (scripts/bench.sh). Run them with --benchmark_filter=^pair/
int takePairsFlag (int& argc, char** argv)
{
    int pairs = 0;
    const std::string prefix = "--pairs=";
    int kept = 0;
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind (prefix, 0) == 0)
            pairs = std::max (0, std::atoi (arg.c_str() + prefix.size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return pairs;
}

void registerPairs (int pairs)
{
    for (int round = 0; round < pairs; ++round)
    {
        for (const int block : { 32, 512 })
        {
            for (const int dual : { 0, 1 })
            {
                const auto name = [&] (const char* side)
                {
                    std::ostringstream text;
                    text << "pair/" << side << "/" << round << "/block:" << block << "/dual:" << dual;
                    return text.str();
                };
                benchmark::RegisterBenchmark (name ("engine").c_str(), BM_Engine)->Args ({ block, dual });
                benchmark::RegisterBenchmark (name ("floor").c_str(), BM_Floor)->Args ({ block, dual });
                benchmark::RegisterBenchmark (name ("processBlock").c_str(), BM_ProcessBlock)->Args ({ block, dual, 0 });
                benchmark::RegisterBenchmark (name ("floorAgain").c_str(), BM_Floor)->Args ({ block, dual });
                benchmark::RegisterBenchmark (name ("changing").c_str(), BM_ProcessBlock)->Args ({ block, dual, 1 });
                benchmark::RegisterBenchmark (name ("steady").c_str(), BM_ProcessBlock)->Args ({ block, dual, 0 });
            }
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("sternhall-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    registerPairs (takePairsFlag (argc, argv));
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
