#pragma once

// The LV2's port indices: the audio inputs, the audio outputs, the five
// ports every instance has (in the order the bundle's Turtle declares them),
// then the parameters, after every port older versions had. Hosts save
// sessions by these ports: the order never changes.

namespace sternhall::lv2
{
struct PortLayout
{
    int numInputs = 0;
    int numOutputs = 0;

    int audioInput (int channel) const noexcept { return channel; }
    int audioOutput (int channel) const noexcept { return numInputs + channel; }
    int eventsIn() const noexcept { return numInputs + numOutputs; }
    int eventsOut() const noexcept { return eventsIn() + 1; }
    int latency() const noexcept { return eventsIn() + 2; }
    int freeWheeling() const noexcept { return eventsIn() + 3; }
    int enabled() const noexcept { return eventsIn() + 4; }
    int firstParameter() const noexcept { return eventsIn() + 5; }
};
} // namespace sternhall::lv2
