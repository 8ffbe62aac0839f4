#include "SternhallPhaserDSP.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double flushThreshold = 1.0e-15;
constexpr double dcBlockerPole = 0.9995;
constexpr double saturationLimit = 10.0;
constexpr double twoPiTimes900Hz = 5654.8667764616275;

// Coefficients are computed for a chunk of samples before the ladders run over
// it. The oscillators never read the ladders, so this changes no bit, but it
// lets the transcendental calls of the control path run back to back.
constexpr int chunkSize = 64;

inline double flushed (double value) noexcept
{
    return std::abs (value) < flushThreshold ? 0.0 : value;
}

struct LadderState
{
    std::array<double, SternhallPhaserDSP::numStages>& x1;
    std::array<double, SternhallPhaserDSP::numStages>& y1;
    double& fbSample;
    double& fbLowpass;
    double& dcX1;
    double& dcY1;
};

LadderState leftLadder (SternhallPhaserDSP& d) noexcept
{
    return { d.apX1L, d.apY1L, d.fbSampleL, d.fbLowpassL, d.dcX1L, d.dcY1L };
}

LadderState rightLadder (SternhallPhaserDSP& d) noexcept
{
    return { d.apX1R, d.apY1R, d.fbSampleR, d.fbLowpassR, d.dcX1R, d.dcY1R };
}

// Eight all-pass stages, then the feedback path taken after stage 2 (low-pass,
// DC blocker, tanh saturation). Returns the last stage's output.
inline double runLadder (const LadderState& s, double input, double a,
                         double lowpassCoeff, double feedbackAmount) noexcept
{
    double v = input + s.fbSample;
    double afterStage2 = 0.0;

    for (int k = 0; k < SternhallPhaserDSP::numStages; ++k)
    {
        const double out = ((a * v) + s.x1[(size_t) k]) - (s.y1[(size_t) k] * a);
        s.x1[(size_t) k] = v;
        s.y1[(size_t) k] = flushed (out);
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

bool ladderIsFinite (const LadderState& s) noexcept
{
    const auto finite = [] (double v) { return std::isfinite (v); };
    return std::all_of (s.x1.begin(), s.x1.end(), finite)
        && std::all_of (s.y1.begin(), s.y1.end(), finite)
        && finite (s.fbSample) && finite (s.fbLowpass) && finite (s.dcX1) && finite (s.dcY1);
}

void clearLadder (const LadderState& s) noexcept
{
    s.x1.fill (0.0);
    s.y1.fill (0.0);
    s.fbSample = 0.0;
    s.fbLowpass = 0.0;
    s.dcX1 = 0.0;
    s.dcY1 = 0.0;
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
    clearLadder (leftLadder (dsp));
    clearLadder (rightLadder (dsp));
}

bool clearNonFiniteFilterState (SternhallPhaserDSP& dsp) noexcept
{
    bool cleared = false;

    for (const auto& ladder : { leftLadder (dsp), rightLadder (dsp) })
    {
        if (! ladderIsFinite (ladder))
        {
            clearLadder (ladder);
            cleared = true;
        }
    }

    return cleared;
}

double advanceControlPath (const SternhallPhaserDSP& d, double& phase, double& lamp) noexcept
{
    const double s = std::sin (phase);

    phase = phase + d.phaseInc;
    if (phase >= SternhallPhaserDSP::twoPi)
        phase = phase - SternhallPhaserDSP::twoPi;

    if (s > lamp)
        lamp = (s - lamp) * d.attackCoeff + lamp;
    else
        lamp = (s - lamp) * d.releaseCoeff + lamp;

    const double light = ((d.curDepth * lamp) + 1.0) * 0.5;
    const double resistance = std::pow (light + d.curBias, -d.curSkew);
    const double normalised = (resistance - d.ldrBright) / d.ldrSpan;
    const double frequency = std::exp ((1.0 - normalised) * d.logFreqSpan + d.logFreqMin);
    const double t = std::tan ((frequency * SternhallPhaserDSP::pi) / d.sampleRate);
    return (t - 1.0) / (t + 1.0);
}

void processPhaserBlock (SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept
{
    clearNonFiniteFilterState (dsp);

    const LadderState leftState = leftLadder (dsp);
    const LadderState rightState = rightLadder (dsp);
    std::array<double, chunkSize> coeffL;
    std::array<double, chunkSize> coeffR;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = std::min (chunkSize, numSamples - start);

        for (int i = 0; i < count; ++i)
            coeffL[(size_t) i] = advanceControlPath (dsp, dsp.lfoPhaseL, dsp.lampL);

        if (dsp.dualLfo)
            for (int i = 0; i < count; ++i)
                coeffR[(size_t) i] = advanceControlPath (dsp, dsp.lfoPhaseR, dsp.lampR);
        else
            std::copy_n (coeffL.begin(), count, coeffR.begin());

        for (int i = 0; i < count; ++i)
        {
            const int n = start + i;
            const double xL = (double) left[n];
            const double xR = (double) right[n];
            const double wetL = runLadder (leftState, xL, coeffL[(size_t) i], dsp.fbLowpassCoeff, dsp.curFeedback);
            const double wetR = runLadder (rightState, xR, coeffR[(size_t) i], dsp.fbLowpassCoeff, dsp.curFeedback);
            left[n] = (float) (xL + (wetL * dsp.curMix));
            right[n] = (float) (xR + (wetR * dsp.curMix));
        }
    }
}
