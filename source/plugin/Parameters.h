#pragma once

// The parameter table: every fact about each of the nine parameters, in one place.

#include "dsp/SternhallPhaserDSP.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

// The nine parameters, one row each: the processor's layout, the engine
// push, the CLAP's remote controls and the window's controls are all built
// from this table. A new parameter is a row here plus its engine code.
namespace sternhall
{
// Where the window shows a parameter, in logical pixels: a knob with its
// caption and read-out decimals, or (for a choice) a box.
struct ControlPlace
{
    const char* caption;
    int decimals;
    int x, y, width, height;
};

struct ParameterDescriptor
{
    // Hosts key automation and saved sessions on the ID: it never changes.
    const char* id;
    const char* name;
    float minimum, maximum, step, defaultValue;
    // The label hosts show beside the value (" Hz"), empty for none.
    const char* unit;
    // A choice parameter's names; empty for a number.
    std::span<const char* const> choices;
    double SternhallPhaserDSP::* engineField;
    ControlPlace place;
    // Whether a CLAP host may modulate it (monophonic, without writing it).
    bool clapModulatable;

    constexpr bool isChoice() const noexcept { return ! choices.empty(); }
    constexpr bool hasKnob() const noexcept { return ! isChoice(); }
};

inline constexpr const char* stereoModeChoices[] { "Hardware", "Dual LFO" };

// In layout (host) order: hosts number parameters by this order.
inline constexpr std::array parameterTable {
    ParameterDescriptor { "rate", "Rate (Hz)", 0.01f, 10.0f, 0.01f, 0.2f, " Hz", {}, &SternhallPhaserDSP::rate,
                    { "RATE", 2, 42, 74, 92, 100 }, true },
    ParameterDescriptor { "depth", "Depth", 0.0f, 1.0f, 0.01f, 1.0f, "", {}, &SternhallPhaserDSP::depth,
                    { "DEPTH", 2, 42, 186, 92, 100 }, true },
    ParameterDescriptor { "mix", "Mix", 0.0f, 1.0f, 0.01f, 0.7f, "", {}, &SternhallPhaserDSP::mix,
                    { "MIX", 2, 210, 186, 92, 100 }, true },
    ParameterDescriptor { "skew", "Skew (LDR gamma)", 0.2f, 1.1f, 0.01f, 0.65f, "", {}, &SternhallPhaserDSP::skew,
                    { "SKEW", 2, 372, 74, 92, 100 }, true },
    ParameterDescriptor { "attackTau", "Attack Tau (s)", 0.0001f, 0.05f, 0.0001f, 0.014f, " s", {}, &SternhallPhaserDSP::attackTau,
                    { "ATTACK", 3, 492, 74, 92, 100 }, true },
    ParameterDescriptor { "releaseTau", "Release Tau (s)", 0.0001f, 0.2f, 0.0001f, 0.04f, " s", {}, &SternhallPhaserDSP::releaseTau,
                    { "RELEASE", 3, 612, 74, 92, 100 }, true },
    ParameterDescriptor { "feedback", "Feedback", 0.0f, 0.95f, 0.01f, 0.8f, "", {}, &SternhallPhaserDSP::feedback,
                    { "FEEDBACK", 2, 412, 186, 92, 100 }, true },
    ParameterDescriptor { "stereoMode", "Stereo Mode", 0.0f, 1.0f, 1.0f, 0.0f, "", stereoModeChoices, &SternhallPhaserDSP::stereoMode,
                    { "", 0, 188, 110, 136, 28 }, false },
    ParameterDescriptor { "bias", "Bias", 0.25f, 0.5f, 0.001f, 0.35f, "", {}, &SternhallPhaserDSP::bias,
                    { "BIAS", 3, 572, 186, 92, 100 }, true },
};

inline constexpr std::size_t numParameters = parameterTable.size();
inline constexpr std::size_t numKnobs =
    (std::size_t) std::count_if (parameterTable.begin(), parameterTable.end(), [] (const ParameterDescriptor& parameter) { return parameter.hasKnob(); });

// The parameters that are knobs, in table order (the window's and the CLAP
// remote-control page's order).
inline constexpr std::array<ParameterDescriptor, numKnobs> knobParameters = []
{
    std::array<ParameterDescriptor, numKnobs> knobs {};
    std::copy_if (parameterTable.begin(), parameterTable.end(), knobs.begin(), [] (const ParameterDescriptor& parameter) { return parameter.hasKnob(); });
    return knobs;
}();

// The one choice parameter, shown as a box.
inline constexpr const ParameterDescriptor& stereoModeParameter =
    *std::find_if (parameterTable.begin(), parameterTable.end(), [] (const ParameterDescriptor& parameter) { return parameter.isChoice(); });
static_assert (std::count_if (parameterTable.begin(), parameterTable.end(), [] (const ParameterDescriptor& parameter) { return parameter.isChoice(); }) == 1,
               "the window has one box, for one choice parameter");
} // namespace sternhall
