// The engine on its own: the sound, its stability and its edge cases.

#include "dsp/SternhallPhaserDSP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Builds an engine with cleared state and coefficients worked out for the given rate. The rate is
// stored before updateParams so that what is derived there uses it. Tests that change a parameter,
// such as depth or mix, call updateParams again; tests that override a derived value, such as
// phaseInc or attackCoeff, must do so after this call and leave it at that.
SternhallPhaserDSP preparedEngine (double sampleRate = 44100.0)
{
    SternhallPhaserDSP dsp;
    dsp.sampleRate = sampleRate;
    resetPhaserState (dsp);
    dsp.updateParams();
    return dsp;
}

// Inverts the first-order all-pass formula a = (t - 1) / (t + 1), where t = tan (pi * f /
// sampleRate), to get back the frequency f in hertz. For example, a = -0.842 at 44100 Hz gives t =
// 0.158 / 1.842 = 0.0858 and f of about 1201 Hz.
double breakFrequencyOf (double coefficient, double sampleRate)
{
    const double t = (1.0 + coefficient) / (1.0 - coefficient);
    return std::atan (t) * sampleRate / SternhallPhaserDSP::pi;
}

// The fixed seed makes the signal repeatable: two calls with the same length, seed and level
// return identical samples, which lets tests feed the same input to separate engines.
std::vector<float> noise (size_t n, unsigned seed, float level = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> out (n);
    for (auto& s : out)
        s = dist (rng);
    return out;
}
} // namespace

TEST (SternhallPhaserDSP, DepthZeroHoldsBreakFrequencyNear767HzAtAnyRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto dsp = preparedEngine (rate);
        dsp.depth = 0.0;
        dsp.updateParams();
        for (int i = 0; i < 2000; ++i)
        {
            // The oscillator and lamp keep moving through the loop; only the coefficient has to
            // stand still. It is compared in hertz because the same frequency needs a different
            // coefficient at each rate: about -0.896 at 44100 Hz but -0.951 at 96000 Hz.
            const double a = advanceControlPath (dsp, dsp.lfoPhaseL, dsp.lampL);
            ASSERT_NEAR (breakFrequencyOf (a, rate), 767.1, 0.05) << "sample rate " << rate << ", sample " << i;
        }
    }
}

// Lamp -1 is the dark end and +1 the bright end. Through breakFrequencyOf the two expected
// coefficients come to about 199 Hz and 1201 Hz, so the sweep runs from roughly 200 to 1200 Hz.
TEST (SternhallPhaserDSP, CoefficientsAtTheEndsOfTheSweep)
{
    struct Case { double lamp; double expected; };
    for (const auto [lamp, expected] : { Case { -1.0, -0.972 }, Case { 1.0, -0.842 } })
    {
        auto dsp = preparedEngine();
        dsp.attackCoeff = dsp.releaseCoeff = 0.0; // hold the lamp where it is
        // The loop's binding is const, while the control path takes the lamp as state it can
        // update, so it gets a copy.
        double l = lamp;
        EXPECT_NEAR (advanceControlPath (dsp, dsp.lfoPhaseL, l), expected, 0.001) << "lamp " << lamp;
    }
}

// The top of the sweep (1200 Hz) is held at 49% of the sample rate where it
// would reach Nyquist; from 2449 Hz up nothing is held.
TEST (SternhallPhaserDSP, BreakFrequencyStaysBelowNyquist)
{
    // The rates straddle the point where the limit lets go: 0.49 * 2400 = 1176 Hz is still below
    // the 1200 Hz top, while 0.49 * 2449 = 1200.01 Hz just clears it.
    struct Case { double sampleRate; double expectedTop; };
    for (const auto [sampleRate, expectedTop] : { Case { 1000.0, 490.0 }, Case { 2000.0, 980.0 }, Case { 2400.0, 1176.0 },
                                                  Case { 2449.0, 1200.0 }, Case { 8000.0, 1200.0 }, Case { 44100.0, 1200.0 } })
    {
        auto dsp = preparedEngine (sampleRate);
        dsp.attackCoeff = dsp.releaseCoeff = 0.0; // hold the lamp at full light
        double lamp = 1.0;
        const double a = advanceControlPath (dsp, dsp.lfoPhaseL, lamp);
        // A first-order all-pass is stable only while its coefficient stays strictly inside -1 to
        // 1; at a break frequency of Nyquist or above it would leave that range.
        EXPECT_LT (std::abs (a), 1.0) << "sample rate " << sampleRate;
        EXPECT_NEAR (breakFrequencyOf (a, sampleRate), expectedTop, 1.0e-6 * sampleRate) << "sample rate " << sampleRate;
    }
}

// Loud input, full feedback and mix at sample rates where the sweep would
// pass Nyquist: the output stays finite and bounded (it ran to infinity at 2 kHz).
TEST (SternhallPhaserDSP, LowSampleRatesStayFinite)
{
    for (const double sampleRate : { 500.0, 1000.0, 2000.0, 2400.0 })
    {
        auto dsp = preparedEngine (sampleRate);
        dsp.feedback = 0.95;
        dsp.mix = 1.0;
        dsp.rate = 10.0;
        dsp.updateParams();
        float peak = 0.0f;
        // The engine's state carries over from block to block, so these 51200 samples also expose
        // a slow build-up that a single block could miss. The right channel's seeds start at 1000
        // and never meet the left's 0 to 99.
        for (unsigned block = 0; block < 100; ++block)
        {
            auto left = noise (512, block, 0.99f);
            auto right = noise (512, block + 1000, 0.99f);
            processPhaserBlock (dsp, left.data(), right.data(), 512);
            for (const auto* channel : { &left, &right })
                for (const float sample : *channel)
                {
                    ASSERT_TRUE (std::isfinite (sample)) << "sample rate " << sampleRate << ", block " << block;
                    peak = std::max (peak, std::abs (sample));
                }
        }
        EXPECT_LT (peak, 20.0f) << "sample rate " << sampleRate;
    }
}

// The expected value is 1 - exp (-1 / (0.0001 * 44100)) = 1 - exp (-0.2268), about 0.203: the
// share of the remaining gap that the lamp closes in one sample.
TEST (SternhallPhaserDSP, FollowerCoefficientsAtShortestTimeConstant)
{
    auto dsp = preparedEngine();
    dsp.attackTau = dsp.releaseTau = 0.0001;
    dsp.updateParams();
    EXPECT_NEAR (dsp.attackCoeff, 0.203, 0.001);
    EXPECT_NEAR (dsp.releaseCoeff, 0.203, 0.001);
}

TEST (SternhallPhaserDSP, PhaseReachingTwoPiWrapsToExactlyZero)
{
    auto dsp = preparedEngine();
    dsp.phaseInc = 0.5;
    double phase = SternhallPhaserDSP::twoPi - 0.5;
    // Checks first that the rounded sum lands exactly on twoPi. Otherwise the test would miss the
    // boundary it is about, where a phase equal to twoPi must already wrap instead of waiting for
    // the next sample.
    ASSERT_EQ (phase + 0.5, SternhallPhaserDSP::twoPi);
    double lamp = 0.0;
    advanceControlPath (dsp, phase, lamp);
    EXPECT_EQ (phase, 0.0);
}

// At phase pi / 2 the oscillator and the lamp are both sin (pi / 2), so the gap is zero and
// neither attack nor release may move the lamp. This depends on the sine being taken at the phase
// passed in, before the increment.
TEST (SternhallPhaserDSP, LampEqualToOscillatorStaysPut)
{
    auto dsp = preparedEngine();
    double phase = SternhallPhaserDSP::pi / 2.0;
    double lamp = std::sin (phase);
    const double before = lamp;
    advanceControlPath (dsp, phase, lamp);
    EXPECT_EQ (lamp, before);
}

TEST (SternhallPhaserDSP, ZeroPhotocellSpanIsReplaced)
{
    auto dsp = preparedEngine();
    dsp.skew = 0.0;
    dsp.updateParams();
    // The replacement is a constant that is assigned, not computed, so an exact comparison is
    // right here.
    EXPECT_EQ (dsp.ldrSpan, 1.0e-10);
}

TEST (SternhallPhaserDSP, MixZeroPassesEverySampleBitForBit)
{
    auto dsp = preparedEngine();
    dsp.mix = 0.0;
    dsp.updateParams();
    auto left = noise (4096, 1);
    auto right = noise (4096, 2);
    // Processing overwrites its buffers, so the inputs are copied first. The comparison has no
    // tolerance: a blend that rounds the dry signal, even in the last place, fails.
    const auto inL = left, inR = right;
    processPhaserBlock (dsp, left.data(), right.data(), 4096);
    EXPECT_EQ (left, inL);
    EXPECT_EQ (right, inR);
}

// With feedback at zero the first stage hears the dry input alone: whatever
// the feedback path holds (low-pass, DC blocker), the output is the same bits
// as with that path silent.
TEST (SternhallPhaserDSP, FeedbackZeroFeedsTheDryInputAlone)
{
    auto quietPath = preparedEngine();
    quietPath.feedback = 0.0;
    quietPath.updateParams();
    // Copied after updateParams, so both engines share every parameter and coefficient and differ
    // only in the feedback state set below.
    auto busyPath = quietPath;
    busyPath.fbLowpassL = busyPath.fbLowpassR = 3.0;
    busyPath.dcX1L = busyPath.dcX1R = -2.0;
    busyPath.dcY1L = busyPath.dcY1R = 5.0;

    auto left = noise (1024, 3), right = noise (1024, 4);
    auto busyLeft = left, busyRight = right;
    processPhaserBlock (quietPath, left.data(), right.data(), 1024);
    processPhaserBlock (busyPath, busyLeft.data(), busyRight.data(), 1024);
    EXPECT_EQ (busyLeft, left);
    EXPECT_EQ (busyRight, right);

    // The same state with feedback on is heard at once.
    auto heard = preparedEngine();
    heard.fbLowpassL = 3.0;
    auto heardLeft = noise (1024, 3), heardRight = noise (1024, 4);
    auto plainLeft = heardLeft, plainRight = heardRight;
    auto plain = preparedEngine();
    processPhaserBlock (heard, heardLeft.data(), heardRight.data(), 1024);
    processPhaserBlock (plain, plainLeft.data(), plainRight.data(), 1024);
    // Only the left channel is compared, because only the left low-pass was changed. This also
    // shows that the equality above comes from the zero feedback and not from state that is never
    // read.
    EXPECT_NE (heardLeft, plainLeft);
}

// Passing one buffer as both channels means each sample's input must be read for both paths before
// either output is written, and the right output must be written last. Otherwise the right path
// would hear the left's result, or the left's result would remain in the buffer.
TEST (SternhallPhaserDSP, MonoBufferWritesTheRightPathsResult)
{
    for (const bool dual : { false, true })
    {
        auto mono = preparedEngine();
        auto stereo = preparedEngine();
        mono.stereoMode = stereo.stereoMode = dual ? 1.0 : 0.0;
        mono.updateParams();
        stereo.updateParams();

        auto monoBuffer = noise (2048, 5);
        auto left = monoBuffer, right = monoBuffer;
        processPhaserBlock (mono, monoBuffer.data(), monoBuffer.data(), 2048);
        processPhaserBlock (stereo, left.data(), right.data(), 2048);

        EXPECT_EQ (monoBuffer, right) << (dual ? "Dual LFO" : "Hardware");
        if (! dual)
            EXPECT_EQ (left, right) << "both paths hold identical state in Hardware mode";
        else
            EXPECT_NE (left, right) << "the right oscillator runs half a cycle behind";
    }
}

TEST (SternhallPhaserDSP, SaturationTakesTanhUpToTenAndClipsBeyond)
{
    struct Case { double dcOutput; bool clipped; };
    for (const auto [dcOutput, clipped] : { Case { 10.0, false }, Case { -10.0, false }, Case { 10.5, true }, Case { -10.5, true } })
    {
        auto dsp = preparedEngine();
        dsp.fbLowpassCoeff = 1.0; // the low-pass then holds its state, so the DC blocker sees it
        dsp.fbLowpassL = dcOutput;
        float l = 0.0f, r = 0.0f;
        // One sample is enough, and a second would overwrite fbSampleL. From a cleared state the
        // DC blocker passes its first input unchanged, so dcOutput reaches the saturator as it is.
        processPhaserBlock (dsp, &l, &r, 1);

        // (e - 1) / (e + 1) with e = exp (2x) is tanh (x). It is spelled out because the
        // comparison is exact, and std::tanh could round differently in the last bit.
        const double e = std::exp (dcOutput + dcOutput);
        const double expected = clipped ? (dcOutput > 0 ? -dsp.curFeedback : dsp.curFeedback)
                                        : ((e - 1.0) / (e + 1.0)) * (-dsp.curFeedback);
        EXPECT_EQ (dsp.fbSampleL, expected) << "DC blocker output " << dcOutput;
        // At 10, tanh is still about 4e-9 short of 1, which a double can tell apart, so a
        // magnitude exactly equal to curFeedback proves the clip was taken. The sign is inverted
        // on both routes.
        EXPECT_EQ (std::abs (dsp.fbSampleL) == dsp.curFeedback, clipped) << "DC blocker output " << dcOutput;
    }
}

// The threshold itself is kept and only smaller magnitudes become zero: 1.0e-15 is stored as it
// is, 0.99e-15 as 0.
TEST (SternhallPhaserDSP, SmallStageOutputsAreFlushedBelowOneFemto)
{
    struct Case { double value; double stored; };
    for (const auto [value, stored] : { Case { 1.0e-15, 1.0e-15 }, Case { -1.0e-15, -1.0e-15 }, Case { 0.99e-15, 0.0 } })
    {
        auto dsp = preparedEngine();
        dsp.apX1L[0] = value; // with a silent input, stage 1 outputs its previous input
        float l = 0.0f, r = 0.0f;
        processPhaserBlock (dsp, &l, &r, 1);
        EXPECT_EQ (dsp.apY1L[0], stored) << "stage output " << value;
        // Stage 2's previous input is stage 1's output before flushing, so in the last case it
        // holds 0.99e-15 while apY1L[0] holds 0.
        EXPECT_EQ (dsp.apX1L[1], value) << "previous inputs are never flushed";
    }
}

// A NaN or infinite sample in the left input fills the left ladder with it;
// the next block clears that ladder and plays finite audio again, while the
// right channel, never touched, and the oscillators go on exactly as in an
// engine that never saw the bad sample.
TEST (SternhallPhaserDSP, NonFiniteInputIsClearedAtTheNextBlockWithoutTouchingOscillators)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto dsp = preparedEngine();
        dsp.stereoMode = 1.0; // two oscillators, so both are checked
        dsp.updateParams();
        auto clean = dsp;
        auto left = noise (256, 6), right = noise (256, 8);
        // The clean copies must be taken before the bad sample is written, or both engines would
        // receive it.
        auto cleanLeft = left, cleanRight = right;
        left[100] = bad;

        processPhaserBlock (dsp, left.data(), right.data(), 256);
        processPhaserBlock (clean, cleanLeft.data(), cleanRight.data(), 256);
        // The last stage is still non-finite 155 samples after the bad one, since the recursive
        // state feeds itself. This confirms there is something for the next block to clear.
        ASSERT_FALSE (std::isfinite (dsp.apY1L[7]));
        EXPECT_EQ (right, cleanRight) << "the right channel never saw the bad sample";

        auto nextLeft = noise (256, 7), nextRight = noise (256, 9);
        auto cleanNextLeft = nextLeft, cleanNextRight = nextRight;
        processPhaserBlock (dsp, nextLeft.data(), nextRight.data(), 256);
        processPhaserBlock (clean, cleanNextLeft.data(), cleanNextRight.data(), 256);
        // The left output is checked only for being finite: its ladder restarted from zero while
        // the clean engine kept its history, so the samples need not match.
        for (const float s : nextLeft)
            ASSERT_TRUE (std::isfinite (s));
        EXPECT_EQ (nextRight, cleanNextRight);

        EXPECT_EQ (dsp.lfoPhaseL, clean.lfoPhaseL);
        EXPECT_EQ (dsp.lampL, clean.lampL);
        EXPECT_EQ (dsp.lfoPhaseR, clean.lfoPhaseR);
        EXPECT_EQ (dsp.lampR, clean.lampR);
    }
}

TEST (SternhallPhaserDSP, FiniteStateIsLeftAlone)
{
    auto dsp = preparedEngine();
    dsp.apY1R[3] = 0.25;
    dsp.dcY1L = -0.5;
    EXPECT_FALSE (clearNonFiniteFilterState (dsp));
    EXPECT_EQ (dsp.apY1R[3], 0.25);
    EXPECT_EQ (dsp.dcY1L, -0.5);

    // A single bad value in the DC blocker is enough to clear the right channel's all-pass state
    // as well, and the return value reports that something was cleared.
    dsp.dcX1R = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (clearNonFiniteFilterState (dsp));
    EXPECT_EQ (dsp.apY1R[3], 0.0) << "the whole right ladder is cleared";
    EXPECT_EQ (dsp.dcY1L, -0.5) << "the left ladder is finite and kept";
}
