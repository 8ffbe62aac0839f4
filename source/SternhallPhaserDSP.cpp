#include "SternhallPhaserDSP.h"

#include <cmath>

#include <emmintrin.h>

namespace
{
constexpr double flushThreshold = 1.0e-15;
constexpr double dcBlockerPole = 0.9995;
constexpr double saturationLimit = 10.0;
constexpr double twoPiTimes900Hz = 5654.8667764616275;

// Both channels' ladders and feedback paths, as the two lanes of SSE2
// vectors (left in lane 0): the one shape the filter state has while a block
// runs. The vectors' + - * / work lane by lane with the packed IEEE
// instructions, which round exactly as the scalar ones do, and nothing is
// fused or re-associated, so each lane gives the bits the one-channel
// formulas give.
struct StereoLadder
{
    __m128d x1[SternhallPhaserDSP::numStages];
    __m128d y1[SternhallPhaserDSP::numStages];
    __m128d fbSample;
    __m128d fbLowpass;
    __m128d dcX1;
    __m128d dcY1;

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
        s.x1[k] = __m128d { d.apX1L[k], d.apX1R[k] };
        s.y1[k] = __m128d { d.apY1L[k], d.apY1R[k] };
    }
    s.fbSample = __m128d { d.fbSampleL, d.fbSampleR };
    s.fbLowpass = __m128d { d.fbLowpassL, d.fbLowpassR };
    s.dcX1 = __m128d { d.dcX1L, d.dcX1R };
    s.dcY1 = __m128d { d.dcY1L, d.dcY1R };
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
        s.forEachValue ([&] (const __m128d& v) { finite = finite && std::isfinite (v[lane]); });
        if (! finite)
        {
            s.forEachValue ([lane] (__m128d& v) { v[lane] = 0.0; });
            cleared = true;
        }
    }
    return cleared;
}

// Flushes both lanes: |v| < threshold becomes +0, anything else (NaN
// included, as its comparison is false) passes.
inline __m128d flushedLanes (__m128d v) noexcept
{
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
    const __m128d tiny = _mm_cmplt_pd (magnitude, _mm_set1_pd (flushThreshold));
    return _mm_andnot_pd (tiny, v);
}

// The saturation's exp stays a libm call per lane; the two clipped cases are
// chosen afterwards by lane masks.
inline __m128d saturatedFeedback (__m128d d, __m128d feedbackAmount) noexcept
{
    const __m128d twice = _mm_add_pd (d, d);
    const double left = std::exp (_mm_cvtsd_f64 (twice));
    const double right = std::exp (_mm_cvtsd_f64 (_mm_unpackhi_pd (twice, twice)));
    const __m128d e = _mm_setr_pd (left, right);
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d negativeAmount = _mm_xor_pd (feedbackAmount, _mm_set1_pd (-0.0)); // negation, as unary minus
    const __m128d shaped = _mm_mul_pd (_mm_div_pd (_mm_sub_pd (e, one), _mm_add_pd (e, one)), negativeAmount);

    // The masks and clipped values are ready before exp returns, so only two
    // bitwise steps follow it.
    const __m128d above = _mm_cmpgt_pd (d, _mm_set1_pd (saturationLimit));
    const __m128d below = _mm_cmplt_pd (d, _mm_set1_pd (-saturationLimit));
    const __m128d clipped = _mm_or_pd (_mm_and_pd (above, negativeAmount), _mm_and_pd (below, feedbackAmount));
    return _mm_or_pd (clipped, _mm_andnot_pd (_mm_or_pd (above, below), shaped));
}

// Eight all-pass stages, then the feedback path taken after stage 2 (low-pass,
// DC blocker, tanh saturation), for both channels at once. Returns the last
// stage's output.
inline __m128d runLadders (StereoLadder& s, __m128d input, __m128d a, __m128d lowpassCoeff,
                           __m128d lowpassInputGain, __m128d feedbackAmount) noexcept
{
    __m128d v = input + s.fbSample;
    __m128d afterStage2 {};

    for (size_t k = 0; k < SternhallPhaserDSP::numStages; ++k)
    {
        const __m128d out = a * v + s.x1[k] - s.y1[k] * a;
        s.x1[k] = v;
        s.y1[k] = flushedLanes (out);
        v = out;

        if (k == 1)
            afterStage2 = out;
    }

    const __m128d lowpass = s.fbLowpass * lowpassCoeff + lowpassInputGain * afterStage2;
    const __m128d d = lowpass - s.dcX1 + dcBlockerPole * s.dcY1;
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
// changes.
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

    // All-pass coefficient for the break frequency.
    void tune (int sample) noexcept
    {
        const double t = std::tan ((frequencies[slot (sample)] * SternhallPhaserDSP::pi) / d.sampleRate);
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
    return ControlPipeline { d, phase, lamp }.runOneSample();
}

namespace
{
// The block loop. Hardware mode gives both ladders the left oscillator's
// coefficient; Dual LFO gives each its own. The first depth turns only fill
// the pipelines.
template <bool dualLfo>
void runBlock (StereoLadder& ladders, SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept
{
    const __m128d lowpassCoeff = _mm_set1_pd (dsp.fbLowpassCoeff);
    const __m128d lowpassInputGain = _mm_set1_pd (1.0 - dsp.fbLowpassCoeff);
    const __m128d feedbackAmount = _mm_set1_pd (dsp.curFeedback);
    const __m128d mix = _mm_set1_pd (dsp.curMix);
    ControlPipeline controlL { dsp, dsp.lfoPhaseL, dsp.lampL };
    ControlPipeline controlR { dsp, dsp.lfoPhaseR, dsp.lampR };

    for (int n = -ControlPipeline::depth; n < numSamples; ++n)
    {
        if constexpr (dualLfo)
            advancePipelines (n, numSamples, controlL, controlR);
        else
            advancePipelines (n, numSamples, controlL);
        if (n < 0)
            continue;

        const auto i = (size_t) n;
        const __m128d x = _mm_setr_pd ((double) left[i], (double) right[i]);
        const __m128d a = dualLfo ? _mm_setr_pd (controlL.coefficient (n), controlR.coefficient (n))
                                  : _mm_set1_pd (controlL.coefficient (n));
        const __m128d wet = runLadders (ladders, x, a, lowpassCoeff, lowpassInputGain, feedbackAmount);
        const __m128 out = _mm_cvtpd_ps (x + wet * mix);
        // Left first: for a mono buffer (left == right) the right result remains.
        _mm_store_ss (&left[i], out);
        _mm_store_ss (&right[i], _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }
}
} // namespace

void processPhaserBlock (SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept
{
    StereoLadder ladders = loadLadders (dsp);
    clearNonFiniteLanes (ladders);

    if (dsp.dualLfo)
        runBlock<true> (ladders, dsp, left, right, numSamples);
    else
        runBlock<false> (ladders, dsp, left, right, numSamples);

    storeLadders (dsp, ladders);
}
