#include "SternhallPhaserDSP.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double flushThreshold = 1.0e-15;
constexpr double dcBlockerPole = 0.9995;
constexpr double saturationLimit = 10.0;
constexpr double twoPiTimes900Hz = 5654.8667764616275;

// Samples whose all-pass coefficients are computed together (see processPhaserBlock).
constexpr int chunkSize = 64;

inline double flushed (double value) noexcept
{
    return std::abs (value) < flushThreshold ? 0.0 : value;
}

using StageArray = std::array<double, SternhallPhaserDSP::numStages>;

// One channel's ladder and feedback path, copied out of the record for the
// length of a block so the compiler can keep it in registers.
struct Ladder
{
    StageArray x1;
    StageArray y1;
    double fbSample;
    double fbLowpass;
    double dcX1;
    double dcY1;
};

struct LadderFields
{
    StageArray SternhallPhaserDSP::*x1;
    StageArray SternhallPhaserDSP::*y1;
    double SternhallPhaserDSP::*fbSample;
    double SternhallPhaserDSP::*fbLowpass;
    double SternhallPhaserDSP::*dcX1;
    double SternhallPhaserDSP::*dcY1;
};

constexpr LadderFields leftFields { &SternhallPhaserDSP::apX1L, &SternhallPhaserDSP::apY1L, &SternhallPhaserDSP::fbSampleL,
                                    &SternhallPhaserDSP::fbLowpassL, &SternhallPhaserDSP::dcX1L, &SternhallPhaserDSP::dcY1L };
constexpr LadderFields rightFields { &SternhallPhaserDSP::apX1R, &SternhallPhaserDSP::apY1R, &SternhallPhaserDSP::fbSampleR,
                                     &SternhallPhaserDSP::fbLowpassR, &SternhallPhaserDSP::dcX1R, &SternhallPhaserDSP::dcY1R };

Ladder loadLadder (const SternhallPhaserDSP& d, const LadderFields& f) noexcept
{
    return { d.*f.x1, d.*f.y1, d.*f.fbSample, d.*f.fbLowpass, d.*f.dcX1, d.*f.dcY1 };
}

void storeLadder (SternhallPhaserDSP& d, const LadderFields& f, const Ladder& l) noexcept
{
    d.*f.x1 = l.x1;
    d.*f.y1 = l.y1;
    d.*f.fbSample = l.fbSample;
    d.*f.fbLowpass = l.fbLowpass;
    d.*f.dcX1 = l.dcX1;
    d.*f.dcY1 = l.dcY1;
}

bool isFinite (const Ladder& l) noexcept
{
    const auto finite = [] (double v) { return std::isfinite (v); };
    return std::all_of (l.x1.begin(), l.x1.end(), finite) && std::all_of (l.y1.begin(), l.y1.end(), finite)
        && finite (l.fbSample) && finite (l.fbLowpass) && finite (l.dcX1) && finite (l.dcY1);
}

// A ladder holding a value that is not finite starts again from silence.
Ladder finiteOrCleared (const Ladder& ladder) noexcept
{
    return isFinite (ladder) ? ladder : Ladder {};
}

// Eight all-pass stages, then the feedback path taken after stage 2 (low-pass,
// DC blocker, tanh saturation). Returns the last stage's output.
inline double runLadder (Ladder& s, double input, double a, double lowpassCoeff, double feedbackAmount) noexcept
{
    double v = input + s.fbSample;
    double afterStage2 = 0.0;

    for (size_t k = 0; k < SternhallPhaserDSP::numStages; ++k)
    {
        const double out = ((a * v) + s.x1[k]) - (s.y1[k] * a);
        s.x1[k] = v;
        s.y1[k] = flushed (out);
        v = out;

        if (k == 1)
            afterStage2 = out;
    }

    const double lowpass = (s.fbLowpass * lowpassCoeff) + ((1.0 - lowpassCoeff) * afterStage2);
    const double d = (lowpass - s.dcX1) + (dcBlockerPole * s.dcY1);
    s.dcX1 = lowpass;
    s.dcY1 = flushed (d);
    s.fbLowpass = flushed (lowpass);

    if (d > saturationLimit)
        s.fbSample = -feedbackAmount;
    else if (d < -saturationLimit)
        s.fbSample = feedbackAmount;
    else
    {
        const double e = std::exp (d + d);
        s.fbSample = ((e - 1.0) / (e + 1.0)) * (-feedbackAmount);
    }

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
    storeLadder (dsp, leftFields, Ladder {});
    storeLadder (dsp, rightFields, Ladder {});
}

bool clearNonFiniteFilterState (SternhallPhaserDSP& dsp) noexcept
{
    bool cleared = false;

    for (const auto* fields : { &leftFields, &rightFields })
    {
        if (! isFinite (loadLadder (dsp, *fields)))
        {
            storeLadder (dsp, *fields, Ladder {});
            cleared = true;
        }
    }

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

void processPhaserBlock (SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept
{
    Ladder ladderL = finiteOrCleared (loadLadder (dsp, leftFields));
    Ladder ladderR = finiteOrCleared (loadLadder (dsp, rightFields));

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
            controlPath (dsp, dsp.lfoPhaseR, dsp.lampR, coeffR.data(), count);
        else
            std::copy_n (coeffL.begin(), count, coeffR.begin());

        for (size_t k = 0; k < count; ++k)
        {
            const auto n = (size_t) start + k;
            const double xL = (double) left[n];
            const double xR = (double) right[n];
            const double wetL = runLadder (ladderL, xL, coeffL[k], dsp.fbLowpassCoeff, dsp.curFeedback);
            const double wetR = runLadder (ladderR, xR, coeffR[k], dsp.fbLowpassCoeff, dsp.curFeedback);
            left[n] = (float) (xL + (wetL * dsp.curMix));
            right[n] = (float) (xR + (wetR * dsp.curMix));
        }
    }

    storeLadder (dsp, leftFields, ladderL);
    storeLadder (dsp, rightFields, ladderR);
}
