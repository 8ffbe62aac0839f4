// A CLAP host's modulation offset beside a parameter's value.

#include "plugin/ModulatableParameter.h"

#include <algorithm>
#include <cmath>

void ModulatableParameter::applyMonophonicModulation (double amount)
{
    offset.store (std::isfinite (amount) ? amount : 0.0, std::memory_order_relaxed);
}

float ModulatableParameter::modulatedValue (float plain) const noexcept
{
    const double amount = modulationOffset();
    if (amount == 0.0)
        return plain;

    // As the CLAP wrapper sets a plain value from a host: to float, to the
    // normalised range, back to the snapped plain value. Held to the range in
    // double first: an offset such as 1e300 has no float value.
    const auto& range = getNormalisableRange();
    const double target = std::clamp ((double) plain + amount, (double) range.start, (double) range.end);
    return convertFrom0to1 (convertTo0to1 ((float) target));
}
