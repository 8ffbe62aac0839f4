#include "SternhallPhaserDSP.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace
{
constexpr double flushThreshold = 1.0e-15;
constexpr double dcBlockerPole = 0.9995;
constexpr double saturationLimit = 10.0;
constexpr double twoPiTimes900Hz = 5654.8667764616275;

// Samples whose all-pass coefficients are computed together (see processPhaserBlock).
constexpr int chunkSize = 64;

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
// The control path for count consecutive samples of one oscillator, written
// as separate passes (oscillator, lamp, photocell, all-pass coefficient).
// Every value comes from the same expression as one sample at a time would
// use; only independent work is regrouped, so the transcendental calls of
// different samples can overlap instead of waiting on each other.
// count is at most chunkSize.
void controlPath (const SternhallPhaserDSP& d, double& phase, double& lamp, double* coefficients, size_t count) noexcept
{
    std::array<double, chunkSize> values;

    for (size_t i = 0; i < count; ++i)
    {
        values[i] = std::sin (phase);
        phase = phase + d.phaseInc;
        if (phase >= SternhallPhaserDSP::twoPi)
            phase = phase - SternhallPhaserDSP::twoPi;
    }

    for (size_t i = 0; i < count; ++i)
    {
        const double s = values[i];
        if (s > lamp)
            lamp = (s - lamp) * d.attackCoeff + lamp;
        else
            lamp = (s - lamp) * d.releaseCoeff + lamp;
        values[i] = ((d.curDepth * lamp) + 1.0) * 0.5; // light level
    }

    for (size_t i = 0; i < count; ++i)
    {
        const double resistance = std::pow (values[i] + d.curBias, -d.curSkew);
        const double normalised = (resistance - d.ldrBright) / d.ldrSpan;
        values[i] = std::exp ((1.0 - normalised) * d.logFreqSpan + d.logFreqMin); // break frequency
    }

    for (size_t i = 0; i < count; ++i)
    {
        const double t = std::tan ((values[i] * SternhallPhaserDSP::pi) / d.sampleRate);
        coefficients[i] = (t - 1.0) / (t + 1.0);
    }
}
} // namespace

double advanceControlPath (const SternhallPhaserDSP& d, double& phase, double& lamp) noexcept
{
    double coefficient = 0.0;
    controlPath (d, phase, lamp, &coefficient, 1);
    return coefficient;
}

namespace
{
// The ladders over one chunk. Hardware mode gives both lanes the left
// coefficient; Dual LFO gives each lane its own.
template <bool dualLfo>
void runChunk (StereoLadder& ladders, const SternhallPhaserDSP& dsp, const double* coeffL, const double* coeffR,
               float* left, float* right, size_t count) noexcept
{
    const __m128d lowpassCoeff = _mm_set1_pd (dsp.fbLowpassCoeff);
    const __m128d lowpassInputGain = _mm_set1_pd (1.0 - dsp.fbLowpassCoeff);
    const __m128d feedbackAmount = _mm_set1_pd (dsp.curFeedback);
    const __m128d mix = _mm_set1_pd (dsp.curMix);

    for (size_t n = 0; n < count; ++n)
    {
        const __m128d x = _mm_setr_pd ((double) left[n], (double) right[n]);
        const __m128d a = dualLfo ? _mm_setr_pd (coeffL[n], coeffR[n]) : _mm_set1_pd (coeffL[n]);
        const __m128d wet = runLadders (ladders, x, a, lowpassCoeff, lowpassInputGain, feedbackAmount);
        const __m128 out = _mm_cvtpd_ps (x + wet * mix);
        // Left first: for a mono buffer (left == right) the right result remains.
        _mm_store_ss (&left[n], out);
        _mm_store_ss (&right[n], _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }
}
} // namespace

void processPhaserBlock (SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept
{
    StereoLadder ladders = loadLadders (dsp);
    clearNonFiniteLanes (ladders);

    // Coefficients for a chunk of samples are computed before the ladders run
    // over it. The oscillators never read the ladders, so this changes no bit,
    // but it lets the control path's transcendental calls run back to back,
    // apart from the ladders' long chain of dependent arithmetic.
    std::array<double, chunkSize> coeffL, coeffR;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = (size_t) std::min (chunkSize, numSamples - start);
        controlPath (dsp, dsp.lfoPhaseL, dsp.lampL, coeffL.data(), count);
        if (dsp.dualLfo)
        {
            controlPath (dsp, dsp.lfoPhaseR, dsp.lampR, coeffR.data(), count);
            runChunk<true> (ladders, dsp, coeffL.data(), coeffR.data(), left + start, right + start, count);
        }
        else
        {
            runChunk<false> (ladders, dsp, coeffL.data(), nullptr, left + start, right + start, count);
        }
    }

    storeLadders (dsp, ladders);
}
