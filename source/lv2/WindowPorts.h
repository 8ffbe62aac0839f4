#pragma once

// The plug-in window and the host's control ports (ParameterPorts): a
// change made in the window goes to the host as a port write, a port the
// host moves is only recorded (read() applies it, and the knob follows the
// parameter then), and where a 1.0.0 state restored values the host's
// controls do not show, the window's first idle writes them in.

#include "lv2/ParameterPorts.h"

#include <functional>
#include <vector>

namespace sternhall::lv2
{
class WindowPorts final : private juce::AudioProcessorParameter::Listener
{
public:
    // Writes a value into the host's port, on the host's UI thread.
    using PortWrite = std::function<void (int portIndex, float value)>;
    // Tells the host a control is grabbed or let go (nothing where it has no touch feature).
    using PortTouch = std::function<void (int portIndex, bool grabbed)>;

    WindowPorts (ParameterPorts& ports, int firstPortIndex, PortWrite write, PortTouch touch);
    ~WindowPorts() override;

    WindowPorts (const WindowPorts&) = delete;
    WindowPorts& operator= (const WindowPorts&) = delete;

    // The host's value of a port (its port_event): recorded, not applied.
    void portEvent (int portIndex, float value);

    // Called on each of the host's idle calls.
    void idle();

private:
    void parameterValueChanged (int parameterIndex, float normalised) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void writePort (size_t index, float value);
    bool isSameValue (size_t index, float a, float b) const;
    bool isParameterIndex (int parameterIndex) const noexcept;

    ParameterPorts& ports;
    const int firstPortIndex;
    const PortWrite write;
    const PortTouch touch;
    // What the host's control ports hold, as far as this window has heard.
    std::vector<float> lastHostValues;
    bool toldHostTheValues = false;
};
} // namespace sternhall::lv2
