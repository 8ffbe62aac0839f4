// Restoring the parameters from a state document, and making outside value texts safe to read.

#include "state/ParameterState.h"

#include <string>

namespace sternhall
{
namespace
{
// Restoring runs on a tree built from the document, and the live state is touched only at the end.
// The value texts are made readable first, then a child is appended for each ranged parameter the
// document leaves out, holding that parameter's current value. That value has to be read before
// the state is replaced, so the swap comes last.
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier paramType { "PARAM" };

// Compares the IDs of the direct children and ignores their type.
bool namesParameter (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (const auto& child : tree)
        if (child.getProperty (idProperty).toString() == parameterId)
            return true;
    return false;
}
} // namespace

juce::String readableValueText (const juce::String& valueText)
{
    // The leading number as JUCE reads it: spaces, a sign, digits with one
    // point, then an exponent with its own sign.
    const std::string text = valueText.toStdString();
    std::size_t i = 0;
    const auto skip = [&] (auto predicate)
    {
        while (i < text.size() && predicate (text[i]))
            ++i;
    };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    skip ([] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Tested after the spaces and the sign, so " -NaN" is caught too. The position may already be
    // the end of the text, where substr gives an empty string.
    if (juce::String (text.substr (i, 3)).equalsIgnoreCase ("nan"))
        return "0";
    skip (isDigit);
    if (i < text.size() && text[i] == '.')
        ++i;
    skip (isDigit);
    if (i >= text.size() || (text[i] != 'e' && text[i] != 'E'))
        return valueText;
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Leading zeros add nothing to an exponent and must not count as digits: "1e0000000005" has
    // one digit that matters and is returned unchanged.
    skip ([] (char c) { return c == '0'; });
    const auto digitsStart = i;
    skip (isDigit);
    if (i - digitsStart < 10)
        return valueText;

    // For "1e-12345678901 Hz", digitsStart is 3 and eleven digits follow, so the result is
    // "1e-999999999 Hz". The sign and any text after the digits survive.
    return juce::String (text.substr (0, digitsStart) + "999999999" + text.substr (i));
}

void replaceParameterState (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& document)
{
    auto tree = juce::ValueTree::fromXml (document);

    // A ValueTree is a handle to shared data, so setting a property on the copied child changes
    // the tree itself.
    for (auto child : tree)
        if (child.hasProperty (valueProperty))
            child.setProperty (valueProperty, readableValueText (child.getProperty (valueProperty).toString()), nullptr);

    // Missing parameters are appended in ascending ID order, as the tree would.
    juce::StringArray missing;
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! namesParameter (tree, ranged->getParameterID()))
                missing.add (ranged->getParameterID());
    missing.sort (false);

    for (const auto& parameterId : missing)
    {
        auto* parameter = apvts.getParameter (parameterId);
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, parameterId, nullptr);
        // getValue() is normalised to 0..1, while the state holds values in the parameter's own
        // range.
        child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    apvts.replaceState (tree);
}
} // namespace sternhall
