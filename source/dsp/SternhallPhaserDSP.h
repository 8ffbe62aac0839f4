#pragma once

// The phaser engine: a plain record of parameters and state, and the functions
// that run it. No framework and no host types.

#include <array>

// The phaser engine: a plain record holding the parameter mirror, the sample
// rate, every piece of per-channel state and the coefficients derived from the
// parameters. No framework types, no heap memory; copying or resetting it is a
// matter of its fields. All arithmetic is double precision and its order of
// operations is part of the sound, so keep it exactly as written.
struct SternhallPhaserDSP
{
    static constexpr int numStages = 8;
    static constexpr double pi = 3.141592653589793;
    static constexpr double twoPi = 6.283185307179586;

    // Parameter mirror, plain values in the parameters' own units.
    double rate = 0.2;
    double depth = 1.0;
    double mix = 0.7;
    double skew = 0.65;
    double attackTau = 0.014;
    double releaseTau = 0.04;
    double feedback = 0.8;
    double stereoMode = 0.0;
    double bias = 0.35;
    double sampleRate = 44100.0;

    // Per-channel state.
    std::array<double, numStages> apX1L {};
    std::array<double, numStages> apY1L {};
    std::array<double, numStages> apX1R {};
    std::array<double, numStages> apY1R {};
    double lfoPhaseL = 0.0;
    double lfoPhaseR = pi;
    double lampL = 0.0;
    double lampR = 0.0;
    double fbSampleL = 0.0;
    double fbLowpassL = 0.0;
    double dcX1L = 0.0;
    double dcY1L = 0.0;
    double fbSampleR = 0.0;
    double fbLowpassR = 0.0;
    double dcX1R = 0.0;
    double dcY1R = 0.0;

    // Derived values (updateParams), then the two constants of the frequency scale.
    double phaseInc = 0.0;
    double curDepth = 1.0;
    double curMix = 0.7;
    double curSkew = 0.65;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double curBias = 0.35;
    double ldrBright = 0.0;
    double ldrDark = 0.0;
    double ldrSpan = 1.0;
    double curFeedback = 0.8;
    bool dualLfo = false;
    double fbLowpassCoeff = 0.0;
    double logFreqMin = 5.298317366548036;  // ln 200
    double logFreqSpan = 1.791759469228055; // ln 6: 200 Hz to 1200 Hz
    // The highest break frequency the all-pass stages take: below Nyquist, or
    // the coefficient leaves its range and the ladders blow up (only at
    // sample rates under 2449 Hz, where 1200 Hz reaches it).
    double maxBreakFrequency = 0.49 * 44100.0;
    // Whether a break frequency can reach that limit at this sample rate.
    bool holdBelowNyquist = false;

    // Recomputes every derived value from the mirror and the sample rate.
    void updateParams() noexcept;
};

// Resets phases, lamps, ladders and feedback paths as a fresh preparation does.
void resetPhaserState (SternhallPhaserDSP& dsp) noexcept;

// Clears the ladder and feedback-path state of a channel that holds a value
// that is not finite (left by a NaN or infinite input sample), so one bad
// sample cannot silence the plug-in until the host prepares it again. Phases,
// lamps and parameters are left alone. Returns true if anything was cleared.
bool clearNonFiniteFilterState (SternhallPhaserDSP& dsp) noexcept;

// One step of an oscillator's control path: advances the phase and the lamp
// and returns the all-pass coefficient for this sample.
double advanceControlPath (const SternhallPhaserDSP& dsp, double& phase, double& lamp) noexcept;

// Processes numSamples frames in place, first clearing non-finite filter state
// as clearNonFiniteFilterState does. For a mono buffer pass the same pointer
// for both sides: the right path's result is the one that remains.
void processPhaserBlock (SternhallPhaserDSP& dsp, float* left, float* right, int numSamples) noexcept;
