/*
 * Completes a restored document with the current value of each ranged parameter it leaves out,
 * then swaps the result in as the parameter tree's whole state.
 */
#include "ParameterState.h"

namespace sternhall
{
namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier paramType { "PARAM" };

bool namesParameter (const juce::ValueTree& tree, const juce::String& parameterId)
{
    // Looks at direct children only and compares IDs exactly, including case.
    for (const auto& child : tree)
        if (child.getProperty (idProperty).toString() == parameterId)
            return true;
    return false;
}
} // namespace

void replaceParameterState (juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& document)
{
    auto tree = juce::ValueTree::fromXml (document);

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
        // getValue() is normalised but the tree stores plain values, so a parameter from 0 to 10
        // standing at 0.5 is written as 5.
        child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    // Has to come last: once the state is replaced, the parameters no longer hold the values
    // copied above.
    apvts.replaceState (tree);
}
} // namespace sternhall
