#include "ModulatableParameter.h"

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
    // normalised range (clamped), back to the snapped plain value.
    return convertFrom0to1 (convertTo0to1 ((float) ((double) plain + amount)));
}
