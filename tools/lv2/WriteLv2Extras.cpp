// Build step for the LV2 bundle, run after JUCE has written its Turtle files:
// declares the plug-in's class (JUCE writes only lv2:Plugin) and the state
// properties it saves, and turns the embedded factory presets into LV2
// presets: the nine control-port values, for hosts that apply presets by port
// values, and the state block the plug-in itself writes once that preset is
// loaded.
//   sternhall-lv2-extras <bundle folder>

#include "state/PresetFolder.h"
#include "plugin/SternhallPhaserProcessor.h"

// The bundle's one number printer and port symbols, as the ports' own
// declarations use them.
#include "lv2/TurtleText.h"

#include <iostream>
#include <utility>

namespace
{
const juce::String pluginUri { STERNHALL_LV2_URI };
const juce::String extrasFile { "sternhall.ttl" };
const juce::String addedMarker { "# Added after JUCE's own lines:" };

juce::String presetUri (const juce::String& displayName)
{
    return pluginUri + ":preset:" + displayName.toLowerCase().replaceCharacter (' ', '-');
}

// The preset's control-port values: each parameter in its own units, under
// its port's symbol (made from the ID, as the ports' Turtle makes it).
juce::String portValuesFor (SternhallPhaserProcessor& processor)
{
    juce::StringArray ports;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ports.add ("[\n\t\tlv2:symbol \"" + sternhall::lv2::portSymbol (ranged->getParameterID()) + "\" ;\n\t\tpset:value "
                       + sternhall::lv2::turtleFloat (ranged->convertFrom0to1 (ranged->getValue())) + "\n\t]");
    return ports.joinIntoString (" , ");
}

// JUCE lists the processor's programs as presets. Ours is one placeholder
// ("Default") that loads nothing, so those entries go; the factory presets
// take their place.
juce::String withoutProgramPresets (const juce::String& manifest)
{
    juce::StringArray kept;
    bool skipping = false;
    for (const auto& line : juce::StringArray::fromLines (manifest))
    {
        if (line.startsWith (addedMarker))
            break; // an earlier run's additions are written again below
        if (line.startsWith ("<" + pluginUri + ":preset"))
            skipping = true;
        if (! skipping)
            kept.add (line);
        if (skipping && line.trim().isEmpty())
            skipping = false;
    }
    while (! kept.isEmpty() && kept[kept.size() - 1].trim().isEmpty())
        kept.remove (kept.size() - 1);
    return kept.joinIntoString ("\n") + "\n";
}

juce::String manifestAdditions()
{
    juce::String text;
    text << "\n" << addedMarker << " the plug-in's class and factory presets (" << extrasFile << ").\n"
         << "<" << pluginUri << "> rdfs:seeAlso <" << extrasFile << "> .\n";
    for (const auto& preset : sternhall::factoryPresets())
        text << "<" << presetUri (preset.displayName) << "> a pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:seeAlso <" << extrasFile << "> .\n";
    return text;
}

juce::String extrasTurtle()
{
    juce::String text;
    text << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
            "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
            "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
            "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
            "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
            "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
            "\n"
         << "<" << pluginUri << "> a lv2:PhaserPlugin .\n\n"
         // The properties the plug-in saves in its state.
         << "<" << pluginUri << ":StateString>\n"
         << "\ta rdf:Property ;\n"
         << "\trdfs:label \"Sternhall Phaser state\" ;\n"
         << "\trdfs:comment \"The plug-in's state block, as base64 text.\" ;\n"
         << "\trdfs:range atom:String .\n\n"
         << "<" << pluginUri << ":PortsHoldParameters>\n"
         << "\ta rdf:Property ;\n"
         << "\trdfs:label \"Parameters in ports\" ;\n"
         << "\trdfs:comment \"True where the saved control-port values are the parameters.\" ;\n"
         << "\trdfs:range atom:Bool .\n";
    for (const auto& preset : sternhall::factoryPresets())
    {
        SternhallPhaserProcessor processor;
        processor.setStateInformation (preset.data, preset.size);
        text << "\n<" << presetUri (preset.displayName) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:label \"" << preset.displayName << "\" ;\n"
             << "\tlv2:port " << portValuesFor (processor) << " ;\n"
             // The port values above are the preset: its state says so.
             << "\tstate:state [\n"
             << "\t\t<" << pluginUri << ":PortsHoldParameters> true\n"
             << "\t] .\n";
    }
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: sternhall-lv2-extras <bundle folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
    {
        std::cerr << "sternhall-lv2-extras: no manifest.ttl in " << bundle.getFullPathName() << "\n";
        return 1;
    }

    const bool written = manifest.replaceWithText (withoutProgramPresets (manifest.loadFileAsString()) + manifestAdditions())
                      && bundle.getChildFile (extrasFile).replaceWithText (extrasTurtle());
    if (! written)
    {
        std::cerr << "sternhall-lv2-extras: cannot write into " << bundle.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
