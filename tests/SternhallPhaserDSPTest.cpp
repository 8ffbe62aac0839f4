/*
 * Exercises the phaser engine through its open fields and free functions, with no plug-in around
 * it. Tests start from a fresh engine made by preparedEngine, then change parameters and call
 * updateParams, or write derived coefficients and filter state straight in. They step
 * advanceControlPath one sample at a time or run processPhaserBlock in place on their buffers.
 * Many checks compare floating-point values exactly, so even reordering the engine's arithmetic
 * can fail them.
 */
#include "SternhallPhaserDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The sample rate goes in before updateParams, which derives coefficients from it. A test that
// changes a parameter afterwards must call updateParams again, and one that overrides a derived
// coefficient must do so after that call.
SternhallPhaserDSP preparedEngine (double sampleRate = 44100.0)
{
    SternhallPhaserDSP dsp;
    dsp.sampleRate = sampleRate;
    resetPhaserState (dsp);
    dsp.updateParams();
    return dsp;
}

// Inverts the first-order all-pass formula a = (t - 1) / (t + 1) with t = tan (pi * f / rate). At
// 44100 Hz, a = -0.972 gives t = 0.0142 and about 199 Hz.
double breakFrequencyOf (double coefficient, double sampleRate)
{
    const double t = (1.0 + coefficient) / (1.0 - coefficient);
    return std::atan (t) * sampleRate / SternhallPhaserDSP::pi;
}

// The same seed gives the same samples on every call, so a test can rebuild its input.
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
        // The oscillator and lamp keep moving here, yet the break frequency must not. The
        // comparison is in Hz because the coefficient for 767.1 Hz depends on the rate: about
        // -0.896 at 44100 Hz and -0.951 at 96000 Hz.
        for (int i = 0; i < 2000; ++i)
        {
            const double a = advanceControlPath (dsp, dsp.lfoPhaseL, dsp.lampL);
            ASSERT_NEAR (breakFrequencyOf (a, rate), 767.1, 0.05) << "sample rate " << rate << ", sample " << i;
        }
    }
}

TEST (SternhallPhaserDSP, CoefficientsAtTheEndsOfTheSweep)
{
    struct Case { double lamp; double expected; };
    // The two expected coefficients correspond to break frequencies of about 199 Hz and 1201 Hz at
    // 44100 Hz.
    for (const auto [lamp, expected] : { Case { -1.0, -0.972 }, Case { 1.0, -0.842 } })
    {
        auto dsp = preparedEngine();
        dsp.attackCoeff = dsp.releaseCoeff = 0.0; // hold the lamp where it is
        double l = lamp;
        EXPECT_NEAR (advanceControlPath (dsp, dsp.lfoPhaseL, l), expected, 0.001) << "lamp " << lamp;
    }
}

TEST (SternhallPhaserDSP, FollowerCoefficientsAtShortestTimeConstant)
{
    auto dsp = preparedEngine();
    dsp.attackTau = dsp.releaseTau = 0.0001;
    dsp.updateParams();
    // 0.203 is 1 - exp (-1 / (tau * rate)): 0.0001 * 44100 = 4.41 samples, and 1 - exp (-0.2268) =
    // 0.203.
    EXPECT_NEAR (dsp.attackCoeff, 0.203, 0.001);
    EXPECT_NEAR (dsp.releaseCoeff, 0.203, 0.001);
}

TEST (SternhallPhaserDSP, PhaseReachingTwoPiWrapsToExactlyZero)
{
    auto dsp = preparedEngine();
    dsp.phaseInc = 0.5;
    double phase = SternhallPhaserDSP::twoPi - 0.5;
    // Confirms that the sum lands on twoPi without rounding, so the step below tests the equality
    // case of the wrap and not a value just beside it.
    ASSERT_EQ (phase + 0.5, SternhallPhaserDSP::twoPi);
    double lamp = 0.0;
    advanceControlPath (dsp, phase, lamp);
    EXPECT_EQ (phase, 0.0);
}

TEST (SternhallPhaserDSP, LampEqualToOscillatorStaysPut)
{
    auto dsp = preparedEngine();
    double phase = SternhallPhaserDSP::pi / 2.0;
    // The lamp starts at the sine of the very phase passed in, so the follower has no difference
    // to act on, whichever of its two coefficients applies.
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
    EXPECT_EQ (dsp.ldrSpan, 1.0e-10);
}

TEST (SternhallPhaserDSP, MixZeroPassesEverySampleBitForBit)
{
    auto dsp = preparedEngine();
    dsp.mix = 0.0;
    dsp.updateParams();
    auto left = noise (4096, 1);
    auto right = noise (4096, 2);
    // Processing overwrites the buffers, so the inputs are copied first.
    const auto inL = left, inR = right;
    processPhaserBlock (dsp, left.data(), right.data(), 4096);
    EXPECT_EQ (left, inL);
    EXPECT_EQ (right, inR);
}

TEST (SternhallPhaserDSP, FeedbackZeroFeedsTheDryInputAlone)
{
    auto dsp = preparedEngine();
    dsp.feedback = 0.0;
    dsp.updateParams();
    auto left = noise (1024, 3);
    auto right = noise (1024, 4);
    processPhaserBlock (dsp, left.data(), right.data(), 1024);
    // The stored feedback sample is the saturated signal times the negated feedback amount, so at
    // zero feedback the product may be zero of either sign.
    EXPECT_EQ (std::abs (dsp.fbSampleL), 0.0);
    EXPECT_EQ (std::abs (dsp.fbSampleR), 0.0);
}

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
        // Both channel pointers name the same buffer, so the left result must be overwritten by
        // the right one and both inputs must be read before either output is written.
        processPhaserBlock (mono, monoBuffer.data(), monoBuffer.data(), 2048);
        processPhaserBlock (stereo, left.data(), right.data(), 2048);

        // Only the Dual LFO pass shows which path's result survives, since in Hardware mode the
        // two are equal.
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
        processPhaserBlock (dsp, &l, &r, 1);

        // This is tanh (x) written as (e^2x - 1) / (e^2x + 1), in a form that must match the
        // engine bit for bit. At 10 it falls about 4e-9 short of 1, which a double still resolves,
        // so the last check can tell tanh from the clip.
        const double e = std::exp (dcOutput + dcOutput);
        const double expected = clipped ? (dcOutput > 0 ? -dsp.curFeedback : dsp.curFeedback)
                                        : ((e - 1.0) / (e + 1.0)) * (-dsp.curFeedback);
        EXPECT_EQ (dsp.fbSampleL, expected) << "DC blocker output " << dcOutput;
        EXPECT_EQ (std::abs (dsp.fbSampleL) == dsp.curFeedback, clipped) << "DC blocker output " << dcOutput;
    }
}

TEST (SternhallPhaserDSP, SmallStageOutputsAreFlushedBelowOneFemto)
{
    struct Case { double value; double stored; };
    // The threshold itself is kept: a magnitude of exactly 1.0e-15 survives and 0.99e-15 becomes
    // zero.
    for (const auto [value, stored] : { Case { 1.0e-15, 1.0e-15 }, Case { -1.0e-15, -1.0e-15 }, Case { 0.99e-15, 0.0 } })
    {
        auto dsp = preparedEngine();
        dsp.apX1L[0] = value; // with a silent input, stage 1 outputs its previous input
        float l = 0.0f, r = 0.0f;
        processPhaserBlock (dsp, &l, &r, 1);
        EXPECT_EQ (dsp.apY1L[0], stored) << "stage output " << value;
        // Stage 2 receives stage 1's output before the flush, so even the 0.99e-15 case arrives
        // here unchanged.
        EXPECT_EQ (dsp.apX1L[1], value) << "previous inputs are never flushed";
    }
}

TEST (SternhallPhaserDSP, NonFiniteInputIsClearedAtTheNextBlockWithoutTouchingOscillators)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto dsp = preparedEngine();
        auto clean = preparedEngine();
        auto block = noise (256, 6);
        auto cleanBlock = block;
        block[100] = bad;
        auto right = block;
        auto cleanRight = cleanBlock;

        processPhaserBlock (dsp, block.data(), right.data(), 256);
        processPhaserBlock (clean, cleanBlock.data(), cleanRight.data(), 256);
        // Proves the bad sample spread to the last element of the ladder and outlived its block;
        // without this the recovery below could pass with nothing to recover from.
        ASSERT_FALSE (std::isfinite (dsp.apY1L[7]));

        auto next = noise (256, 7);
        auto nextRight = next;
        auto cleanNext = next;
        auto cleanNextRight = next;
        processPhaserBlock (dsp, next.data(), nextRight.data(), 256);
        processPhaserBlock (clean, cleanNext.data(), cleanNextRight.data(), 256);
        for (const float s : next)
            ASSERT_TRUE (std::isfinite (s));

        // The clean engine saw the same number of samples, so equality here means that clearing
        // the filters neither reset nor delayed the oscillator and lamp.
        EXPECT_EQ (dsp.lfoPhaseL, clean.lfoPhaseL);
        EXPECT_EQ (dsp.lampL, clean.lampL);
        EXPECT_EQ (dsp.mix, clean.mix);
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

    // One bad value in the DC blocker is enough to clear that side's all-pass stages too, while
    // the other side is judged separately.
    dsp.dcX1R = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (clearNonFiniteFilterState (dsp));
    EXPECT_EQ (dsp.apY1R[3], 0.0) << "the whole right ladder is cleared";
    EXPECT_EQ (dsp.dcY1L, -0.5) << "the left ladder is finite and kept";
}
