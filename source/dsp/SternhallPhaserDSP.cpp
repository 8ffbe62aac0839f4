// The engine's operation: parameter update, state reset and the block loop.

#include "dsp/SternhallPhaserDSP.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double flushThreshold = 1.0e-15;
constexpr double dcBlockerPole = 0.9995;
constexpr double saturationLimit = 10.0;
constexpr double twoPiTimes900Hz = 5654.8667764616275;

// Two doubles, left in lane 0, in the compiler's vector types: + - * / work
// lane by lane and compile to SSE2 on x86-64 and NEON on arm64, with the
// packed IEEE instructions that round exactly as the scalar ones do. Nothing
// is fused or re-associated (the engine is built with -ffp-contract=off), so
// each lane gives the bits the one-channel formulas give.
using Lanes = double __attribute__ ((vector_size (16)));
// A comparison's result: all ones or all zeros per lane; also the lanes' bits.
using Mask = decltype (Lanes {} < Lanes {});
// Two floats: both lanes rounded to float in one instruction (cvtpd2ps, fcvtn).
using FloatLanes = float __attribute__ ((vector_size (8)));

inline Lanes splat (double value) noexcept { return Lanes { value, value }; }
inline Mask bitsOf (Lanes v) noexcept { return (Mask) v; }
inline Lanes lanesOf (Mask m) noexcept { return (Lanes) m; }

// Both channels' ladders and feedback paths, as the two lanes of Lanes
// vectors: the one shape the filter state has while a block runs.
struct StereoLadder
{
    Lanes x1[SternhallPhaserDSP::numStages];
    Lanes y1[SternhallPhaserDSP::numStages];
    Lanes fbSample;
    Lanes fbLowpass;
    Lanes dcX1;
    Lanes dcY1;

    template <typename Visit>
    void forEachValue (Visit&& visit)
    {
        for (size_t k = 0; k < SternhallPhaserDSP::numStages; ++k)
        {
            visit (x1[k]);
            visit (y1[k]);
        }
        visit (fbSample);
        visit (fbLowpass);
        visit (dcX1);
        visit (dcY1);
    }
};

StereoLadder loadLadders (const SternhallPhaserDSP& d) noexcept
{
    StereoLadder s;
    for (size_t k = 0; k < SternhallPhaserDSP::numStages; ++k)
    {
        s.x1[k] = Lanes { d.apX1L[k], d.apX1R[k] };
        s.y1[k] = Lanes { d.apY1L[k], d.apY1R[k] };
    }
    s.fbSample = Lanes { d.fbSampleL, d.fbSampleR };
    s.fbLowpass = Lanes { d.fbLowpassL, d.fbLowpassR };
    s.dcX1 = Lanes { d.dcX1L, d.dcX1R };
    s.dcY1 = Lanes { d.dcY1L, d.dcY1R };
    return s;
}

void storeLadders (SternhallPhaserDSP& d, const StereoLadder& s) noexcept
{
    for (size_t k = 0; k < SternhallPhaserDSP::numStages; ++k)
    {
        d.apX1L[k] = s.x1[k][0];
        d.apX1R[k] = s.x1[k][1];
        d.apY1L[k] = s.y1[k][0];
        d.apY1R[k] = s.y1[k][1];
    }
    d.fbSampleL = s.fbSample[0];
    d.fbSampleR = s.fbSample[1];
    d.fbLowpassL = s.fbLowpass[0];
    d.fbLowpassR = s.fbLowpass[1];
    d.dcX1L = s.dcX1[0];
    d.dcX1R = s.dcX1[1];
    d.dcY1L = s.dcY1[0];
    d.dcY1R = s.dcY1[1];
}

// A channel whose filter state holds a value that is not finite starts again
// from silence. Returns true if either channel was cleared.
bool clearNonFiniteLanes (StereoLadder& s) noexcept
{
    bool cleared = false;
    for (int lane = 0; lane < 2; ++lane)
    {
        bool finite = true;
        s.forEachValue ([&] (const Lanes& v) { finite = finite && std::isfinite (v[lane]); });
        if (! finite)
        {
            s.forEachValue ([lane] (Lanes& v) { v[lane] = 0.0; });
            cleared = true;
        }
    }
    return cleared;
}

// Flushes both lanes: |v| < threshold becomes +0, anything else (NaN
// included, as its comparison is false) passes.
inline Lanes flushedLanes (Lanes v) noexcept
{
    const Lanes magnitude = lanesOf (bitsOf (v) & ~bitsOf (splat (-0.0)));
    const Mask tiny = magnitude < splat (flushThreshold);
    return lanesOf (bitsOf (v) & ~tiny);
}

// The saturation's exp stays a libm call per lane; the two clipped cases are
// chosen afterwards by lane masks.
inline Lanes saturatedFeedback (Lanes d, Lanes feedbackAmount) noexcept
{
    const Lanes twice = d + d;
    const Lanes e { std::exp (twice[0]), std::exp (twice[1]) };
    const Lanes one = splat (1.0);
    const Lanes negativeAmount = lanesOf (bitsOf (feedbackAmount) ^ bitsOf (splat (-0.0))); // negation, as unary minus
    const Lanes shaped = ((e - one) / (e + one)) * negativeAmount;

    // The masks and clipped values are ready before exp returns, so only two
    // bitwise steps follow it.
    const Mask above = d > splat (saturationLimit);
    const Mask below = d < splat (-saturationLimit);
    const Mask clipped = (above & bitsOf (negativeAmount)) | (below & bitsOf (feedbackAmount));
    return lanesOf (clipped | (~(above | below) & bitsOf (shaped)));
}

// Eight all-pass stages, then the feedback path taken after stage 2 (low-pass,
// DC blocker, tanh saturation), for both channels at once. Returns the last
// stage's output.
inline Lanes runLadders (StereoLadder& s, Lanes input, Lanes a, Lanes lowpassCoeff,
                           Lanes lowpassInputGain, Lanes feedbackAmount) noexcept
{
    Lanes v = input + s.fbSample;
    Lanes afterStage2 {};

    for (size_t k = 0; k < SternhallPhaserDSP::numStages; ++k)
    {
        const Lanes out = a * v + s.x1[k] - s.y1[k] * a;
        s.x1[k] = v;
        s.y1[k] = flushedLanes (out);
        v = out;

        if (k == 1)
            afterStage2 = out;
    }

    const Lanes lowpass = s.fbLowpass * lowpassCoeff + lowpassInputGain * afterStage2;
    const Lanes d = lowpass - s.dcX1 + dcBlockerPole * s.dcY1;
    s.dcX1 = lowpass;
    s.dcY1 = flushedLanes (d);
    s.fbLowpass = flushedLanes (lowpass);
    s.fbSample = saturatedFeedback (d, feedbackAmount);

    return v;
}

} // namespace

void SternhallPhaserDSP::updateParams() noexcept
{
    phaseInc = ((rate + rate) * pi) / sampleRate;
    curDepth = depth;
    curMix = mix;
    curSkew = skew;
    attackCoeff = 1.0 - std::exp (-1.0 / (sampleRate * attackTau));
    releaseCoeff = 1.0 - std::exp (-1.0 / (releaseTau * sampleRate));
    curFeedback = feedback;
    dualLfo = stereoMode >= 0.5;
    fbLowpassCoeff = std::exp (-twoPiTimes900Hz / sampleRate);
    maxBreakFrequency = 0.49 * sampleRate;
    // The sweep's top (1200 Hz) times two: far beyond any rounding of it.
    holdBelowNyquist = 2.0 * std::exp (logFreqMin + logFreqSpan) > maxBreakFrequency;
    curBias = bias;
    ldrBright = std::pow (1.0 + bias, -skew);
    ldrDark = std::pow (bias, -skew);
    ldrSpan = ldrDark - ldrBright;

    if (ldrSpan == 0.0)
        ldrSpan = 1.0e-10;
}

void resetPhaserState (SternhallPhaserDSP& dsp) noexcept
{
    dsp.lfoPhaseL = 0.0;
    dsp.lfoPhaseR = SternhallPhaserDSP::pi;
    dsp.lampL = 0.0;
    dsp.lampR = 0.0;
    storeLadders (dsp, StereoLadder {});
}

bool clearNonFiniteFilterState (SternhallPhaserDSP& dsp) noexcept
{
    auto ladders = loadLadders (dsp);
    const bool cleared = clearNonFiniteLanes (ladders);
    if (cleared)
        storeLadders (dsp, ladders);
    return cleared;
}

namespace
{
// One oscillator's control path cut into its four libm calls, each step
// reading what the step before left in a small ring. The block loop runs the
// steps as a software pipeline: while the ladders take sample n, the steps
// work on samples n+1 to n+4. The ladders are bound by the latency of their
// feedback loop and each call by its own latency, so issuing the calls of
// different samples side by side lets them hide behind the ladders instead
// of adding to them (a whole control path per sample is too long a chain for
// the processor's window). Every value is the same expression, and each
// oscillator's phase and lamp advance sample by sample in order, so no bit
// changes. holdBelowNyquist is false where no break frequency can reach the
// limit, which keeps the comparison off the path to tan at host rates.
template <bool holdBelowNyquist>
class ControlPipeline
{
public:
    // Samples in flight: one per step.
    static constexpr int depth = 4;

    ControlPipeline (const SternhallPhaserDSP& engine, double& oscillatorPhase, double& lampState) noexcept
        : d (engine), phase (oscillatorPhase), lamp (lampState)
    {
    }

    // The four steps of one sample in a row.
    double runOneSample() noexcept
    {
        oscillate (0);
        light (0);
        sweep (0);
        tune (0);
        return coefficient (0);
    }

    double coefficient (int sample) const noexcept { return coefficients[slot (sample)]; }

    // Oscillator output, then the phase steps on and wraps.
    void oscillate (int sample) noexcept
    {
        sines[slot (sample)] = std::sin (phase);
        phase = phase + d.phaseInc;
        if (phase >= SternhallPhaserDSP::twoPi)
            phase = phase - SternhallPhaserDSP::twoPi;
    }

    // The lamp follows the oscillator; the photocell's resistance follows the light.
    void light (int sample) noexcept
    {
        const double s = sines[slot (sample)];
        if (s > lamp)
            lamp = (s - lamp) * d.attackCoeff + lamp;
        else
            lamp = (s - lamp) * d.releaseCoeff + lamp;
        const double lightLevel = ((d.curDepth * lamp) + 1.0) * 0.5;
        resistances[slot (sample)] = std::pow (lightLevel + d.curBias, -d.curSkew);
    }

    // Break frequency on the logarithmic scale.
    void sweep (int sample) noexcept
    {
        const double normalised = (resistances[slot (sample)] - d.ldrBright) / d.ldrSpan;
        frequencies[slot (sample)] = std::exp ((1.0 - normalised) * d.logFreqSpan + d.logFreqMin);
    }

    // All-pass coefficient for the break frequency (held below Nyquist; a
    // frequency already below the limit passes unchanged).
    void tune (int sample) noexcept
    {
        const double frequency = holdBelowNyquist ? std::min (frequencies[slot (sample)], d.maxBreakFrequency)
                                                  : frequencies[slot (sample)];
        const double t = std::tan ((frequency * SternhallPhaserDSP::pi) / d.sampleRate);
        coefficients[slot (sample)] = (t - 1.0) / (t + 1.0);
    }

private:
    static constexpr int ringSize = 8; // a power of two above depth

    static size_t slot (int sample) noexcept { return (size_t) (sample & (ringSize - 1)); }

    const SternhallPhaserDSP& d;
    double& phase;
    double& lamp;
    std::array<double, ringSize> sines {}, resistances {}, frequencies {}, coefficients {};
};

// Issues, in each pipeline, every step that has a sample in [0, numSamples)
// while the ladders take sample n: afterwards the coefficients of sample
// n + 1 are ready. Step by step across the pipelines, so two oscillators'
// calls of the same kind sit side by side too.
template <typename... Pipelines>
void advancePipelines (int n, int numSamples, Pipelines&... pipelines) noexcept
{
    const auto inBlock = [numSamples] (int sample) { return sample >= 0 && sample < numSamples; };
    if (inBlock (n + 4))
        (pipelines.oscillate (n + 4), ...);
    if (inBlock (n + 3))
        (pipelines.light (n + 3), ...);
    if (inBlock (n + 2))
        (pipelines.sweep (n + 2), ...);
    if (inBlock (n + 1))
        (pipelines.tune (n + 1), ...);
}
} // namespace

double advanceControlPath (const SternhallPhaserDSP& d, double& phase, double& lamp) noexcept
{
    return ControlPipeline<true> { d, phase, lamp }.runOneSample();
}

namespace
{
// The block loop. Hardware mode gives both ladders the left oscillator's
// coefficient; Dual LFO gives each its own. The first depth turns only fill
// the pipelines.
template <bool dualLfo, bool holdBelowNyquist>
void runBlock (StereoLadder& ladders, SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept
{
    const Lanes lowpassCoeff = splat (dsp.fbLowpassCoeff);
    const Lanes lowpassInputGain = splat (1.0 - dsp.fbLowpassCoeff);
    const Lanes feedbackAmount = splat (dsp.curFeedback);
    const Lanes mix = splat (dsp.curMix);
    ControlPipeline<holdBelowNyquist> controlL { dsp, dsp.lfoPhaseL, dsp.lampL };
    ControlPipeline<holdBelowNyquist> controlR { dsp, dsp.lfoPhaseR, dsp.lampR };

    for (int n = -ControlPipeline<holdBelowNyquist>::depth; n < numSamples; ++n)
    {
        if constexpr (dualLfo)
            advancePipelines (n, numSamples, controlL, controlR);
        else
            advancePipelines (n, numSamples, controlL);
        if (n < 0)
            continue;

        const auto i = (size_t) n;
        const Lanes x { (double) left[i], (double) right[i] };
        const Lanes a = dualLfo ? Lanes { controlL.coefficient (n), controlR.coefficient (n) }
                                : splat (controlL.coefficient (n));
        const Lanes wet = runLadders (ladders, x, a, lowpassCoeff, lowpassInputGain, feedbackAmount);
        const FloatLanes out = __builtin_convertvector (x + wet * mix, FloatLanes);
        // Left first: for a mono buffer (left == right) the right result remains.
        left[i] = out[0];
        right[i] = out[1];
    }
}
} // namespace

void processPhaserBlock (SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept
{
    StereoLadder ladders = loadLadders (dsp);
    clearNonFiniteLanes (ladders);

    if (dsp.dualLfo)
        dsp.holdBelowNyquist ? runBlock<true, true> (ladders, dsp, left, right, numSamples)
                             : runBlock<true, false> (ladders, dsp, left, right, numSamples);
    else
        dsp.holdBelowNyquist ? runBlock<false, true> (ladders, dsp, left, right, numSamples)
                             : runBlock<false, false> (ladders, dsp, left, right, numSamples);

    storeLadders (dsp, ladders);
}
