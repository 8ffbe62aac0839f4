#include "lv2/ParameterPorts.h"

#include "lv2/TurtleText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace sternhall::lv2
{
namespace
{
// The units hosts show beside a value, from the parameter's label; an empty
// label has none, and an unknown one is an error rather than a control shown
// without its unit.
std::optional<juce::String> unitForLabel (const juce::String& label)
{
    static const std::map<juce::String, juce::String> units { { "Hz", "units:hz" }, { "kHz", "units:khz" }, { "s", "units:s" },
                                                              { "ms", "units:ms" }, { "dB", "units:db" }, { "%", "units:pc" } };
    const auto trimmed = label.trim();

    if (trimmed.isEmpty())
        return juce::String();

    const auto found = units.find (trimmed);
    return found != units.end() ? std::optional<juce::String> (found->second) : std::nullopt;
}

// The parameter's name without a trailing " (Hz)" where the port declares its
// unit: hosts show the declared unit beside the name themselves.
juce::String portName (const juce::AudioProcessorParameter& param, const juce::String& unit)
{
    const auto name = param.getName (1024);
    const auto unitInName = " (" + param.getLabel().trim() + ")";

    if (unit.isNotEmpty() && name.endsWith (unitInName) && name.length() > unitInName.length())
        return name.dropLastCharacters (unitInName.length());

    return name;
}

juce::String parameterID (const juce::AudioProcessorParameter& param)
{
    if (auto* withID = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&param))
        return withID->getParameterID();

    return juce::String (param.getParameterIndex());
}

// A choice's values, as plain values in the parameter's range.
std::vector<float> stepValues (const juce::AudioProcessorParameter& param)
{
    const auto range = ParameterPorts::getPlainRange (param);
    const auto numSteps = param.getNumSteps();
    std::vector<float> values;

    for (auto step = 0; step < numSteps; ++step)
        values.push_back (juce::jmap ((float) step, 0.0f, (float) numSteps - 1.0f, range.getStart(), range.getEnd()));

    return values;
}

// One parameter as an input control port: plain values in the parameter's
// own range; a choice is an integer enumeration of its names.
void describePort (juce::OutputStream& os, const juce::AudioProcessorParameter& param, int portIndex, const juce::String& unit)
{
    const auto range = ParameterPorts::getPlainRange (param);

    os << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          "\t\tlv2:index " << portIndex << " ;\n"
          "\t\tlv2:symbol " << quoted (portSymbol (parameterID (param))) << " ;\n"
          "\t\tlv2:name " << quoted (portName (param, unit)) << " ;\n";

    if (unit.isNotEmpty())
        os << "\t\tunits:unit " << unit << " ;\n";

    os << "\t\tlv2:default " << turtleFloat (ParameterPorts::toPlain (param, param.getDefaultValue())) << " ;\n"
          "\t\tlv2:minimum " << turtleFloat (range.getStart()) << " ;\n"
          "\t\tlv2:maximum " << turtleFloat (range.getEnd()) << " ;\n";

    // No scale points for parameters with very many steps.
    constexpr auto stepLimit = 1000;
    const auto numSteps = param.getNumSteps();

    if (! param.isDiscrete() || numSteps < 2 || numSteps >= stepLimit)
        return;

    if (param.isBoolean())
    {
        os << "\t\tlv2:portProperty lv2:toggled ;\n";
        return;
    }

    const auto values = stepValues (param);
    const auto allIntegers = std::all_of (values.begin(), values.end(), [] (float v) { return juce::exactlyEqual (v, std::round (v)); });

    os << "\t\tlv2:portProperty " << (allIntegers ? "lv2:integer , " : "") << "lv2:enumeration ;\n"
          "\t\tlv2:scalePoint ";

    const auto strings = param.getAllValueStrings();

    for (size_t counter = 0; counter < values.size(); ++counter)
        os << (counter != 0 ? " , " : "") << "[\n"
              "\t\t\trdfs:label " << quoted (strings[(int) counter]) << " ;\n"
              "\t\t\trdf:value " << turtleFloat (values[counter]) << " ;\n"
              "\t\t]";

    os << " ;\n";
}
} // namespace

ParameterPorts::ParameterPorts (juce::AudioProcessor& processor)
{
    for (auto* param : processor.getParameters())
    {
        parameters.push_back (param);
        ports.push_back (nullptr);
        lastPortValues.push_back (std::make_unique<std::atomic<float>> (toPlain (*param, param->getDefaultValue())));
        portsHoldANumber.push_back (std::make_unique<std::atomic<bool>> (false));
    }
}

juce::AudioProcessorParameter* ParameterPorts::getParameter (size_t index) const noexcept
{
    return index < parameters.size() ? parameters[index] : nullptr;
}

juce::Result ParameterPorts::describe (juce::OutputStream& turtle, int firstPortIndex) const
{
    for (size_t index = 0; index < parameters.size(); ++index)
    {
        const auto& param = *parameters[index];
        const auto unit = unitForLabel (param.getLabel());

        if (! unit.has_value())
            return juce::Result::fail ("No LV2 unit for the parameter label \"" + param.getLabel() + "\"");

        turtle << (index != 0 ? " , " : "") << "[\n";
        describePort (turtle, param, firstPortIndex + (int) index, *unit);
        turtle << "\t]";
    }

    return juce::Result::ok();
}

void ParameterPorts::connect (size_t index, float* data) noexcept
{
    if (index < ports.size())
        ports[index] = data;
}

void ParameterPorts::read() noexcept
{
    // The mode changes only once every port is read: a state saved on
    // another thread meanwhile still finds what this read is applying.
    auto mode = nextRead.load();

    for (size_t index = 0; index < ports.size(); ++index)
    {
        if (ports[index] == nullptr)
            continue;

        const auto value = *ports[index];

        // A NaN or infinite value is no value: the last good one stays, and
        // the port does not hold it (a state saved now keeps it).
        portsHoldANumber[index]->store (std::isfinite (value), std::memory_order_relaxed);

        if (! std::isfinite (value))
            continue;

        auto& last = *lastPortValues[index];

        if (mode == NextRead::applyChanges && juce::exactlyEqual (value, last.load (std::memory_order_relaxed)))
            continue;

        // Applied before it is recorded as read, for the same reason. After a
        // 1.0.0 state a control away from its default was moved by the host
        // (or restored moved from its session): that counts, before the
        // first run too; one at its default plays the state's value.
        if (mode != NextRead::adoptWithoutApplying || isAwayFromItsDefault (index, value))
        {
            applyingThread.store (juce::Thread::getCurrentThreadId());
            setPlainValue (index, value);
            applyingThread.store (nullptr);
        }

        last.store (value, std::memory_order_relaxed);
    }

    // Unless a restore set another mode meanwhile.
    nextRead.compare_exchange_strong (mode, NextRead::applyChanges);
}

void ParameterPorts::restored (bool portsHoldTheParameters) noexcept
{
    nextRead.store (portsHoldTheParameters ? NextRead::applyAll : NextRead::adoptWithoutApplying);
}

bool ParameterPorts::holdTheParameters() const noexcept
{
    const auto mode = nextRead.load();

    if (mode != NextRead::applyChanges)
        return mode == NextRead::applyAll;

    for (size_t index = 0; index < size(); ++index)
        if (! portHoldsParameter (index))
            return false;

    return true;
}

bool ParameterPorts::portHoldsParameter (size_t index) const noexcept
{
    auto* param = getParameter (index);

    if (param == nullptr || ! portsHoldANumber[index]->load (std::memory_order_relaxed))
        return false;

    // Compared as setPlainValue() would apply the port's value.
    return juce::approximatelyEqual (toNormalised (*param, lastPortValues[index]->load (std::memory_order_relaxed)), param->getValue());
}

float ParameterPorts::getPlainValue (size_t index) const noexcept
{
    auto* param = getParameter (index);
    return param != nullptr ? toPlain (*param, param->getValue()) : 0.0f;
}

juce::Range<float> ParameterPorts::getPlainRange (const juce::AudioProcessorParameter& param)
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&param))
        return { ranged->getNormalisableRange().start, ranged->getNormalisableRange().end };

    return { 0.0f, 1.0f };
}

float ParameterPorts::toPlain (const juce::AudioProcessorParameter& param, float normalised)
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&param))
        return ranged->convertFrom0to1 (normalised);

    return normalised;
}

float ParameterPorts::toNormalised (const juce::AudioProcessorParameter& param, float plain)
{
    const auto clamped = getPlainRange (param).clipValue (plain);

    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&param))
        return ranged->convertTo0to1 (clamped);

    return clamped;
}

bool ParameterPorts::isAwayFromItsDefault (size_t index, float plainValue) const noexcept
{
    auto* param = getParameter (index);
    return param != nullptr && ! juce::approximatelyEqual (toNormalised (*param, plainValue), param->getDefaultValue());
}

void ParameterPorts::setPlainValue (size_t index, float plainValue) noexcept
{
    auto* param = getParameter (index);

    if (param == nullptr || ! std::isfinite (plainValue))
        return;

    const auto normalised = toNormalised (*param, plainValue);

    if (! juce::approximatelyEqual (normalised, param->getValue()))
        param->setValueNotifyingHost (normalised);
}
} // namespace sternhall::lv2
