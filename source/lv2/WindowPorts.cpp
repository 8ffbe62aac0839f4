#include "lv2/WindowPorts.h"

#include <cmath>
#include <limits>

namespace sternhall::lv2
{
WindowPorts::WindowPorts (ParameterPorts& portsIn, int firstPortIndexIn, PortWrite writeIn, PortTouch touchIn)
    : ports (portsIn),
      firstPortIndex (firstPortIndexIn),
      write (std::move (writeIn)),
      touch (std::move (touchIn)),
      lastHostValues (portsIn.size(), std::numeric_limits<float>::quiet_NaN())
{
    // Each parameter's own listener list: its lock is held while it calls a
    // listener and while one is removed, so a change made on the audio
    // thread never calls this window after it has gone.
    for (size_t index = 0; index < ports.size(); ++index)
        ports.getParameter (index)->addListener (this);
}

WindowPorts::~WindowPorts()
{
    for (size_t index = 0; index < ports.size(); ++index)
        ports.getParameter (index)->removeListener (this);
}

void WindowPorts::portEvent (int portIndex, float value)
{
    const auto index = portIndex - firstPortIndex;

    if (isParameterIndex (index))
        lastHostValues[(size_t) index] = value;
}

void WindowPorts::idle()
{
    if (toldHostTheValues)
        return;

    // The host's controls show what the plug-in runs with where a 1.0.0
    // state restored values its ports do not hold. Where a restore made the
    // ports the truth, they keep their values.
    toldHostTheValues = true;

    if (ports.applyAtNextRead())
        return;

    for (size_t index = 0; index < lastHostValues.size(); ++index)
        if (! ports.portHoldsParameter (index))
            writePort (index, ports.getPlainValue (index));
}

// Changes made in this window (on the host's UI thread) go to the host as
// port writes; the values the plug-in took from its ports are the host's
// already. Called on the audio thread too, where it does nothing.
void WindowPorts::parameterValueChanged (int parameterIndex, float normalised)
{
    if (! juce::MessageManager::existsAndIsCurrentThread() || ports.isApplyingPortValue() || ! isParameterIndex (parameterIndex))
        return;

    writePort ((size_t) parameterIndex, ParameterPorts::toPlain (*ports.getParameter ((size_t) parameterIndex), normalised));
}

void WindowPorts::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (juce::MessageManager::existsAndIsCurrentThread() && isParameterIndex (parameterIndex))
        touch (firstPortIndex + parameterIndex, gestureIsStarting);
}

void WindowPorts::writePort (size_t index, float value)
{
    if (isSameValue (index, value, lastHostValues[index]))
        return;

    lastHostValues[index] = value;
    write (firstPortIndex + (int) index, value);
}

// Plain values that give the processor the same parameter value: a default
// read from the Turtle file may differ from the processor's own in the last
// digits.
bool WindowPorts::isSameValue (size_t index, float a, float b) const
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return false;

    const auto& param = *ports.getParameter (index);
    return std::abs (ParameterPorts::toNormalised (param, a) - ParameterPorts::toNormalised (param, b)) < 1.0e-6f;
}

bool WindowPorts::isParameterIndex (int parameterIndex) const noexcept
{
    return juce::isPositiveAndBelow (parameterIndex, (int) lastHostValues.size());
}
} // namespace sternhall::lv2
