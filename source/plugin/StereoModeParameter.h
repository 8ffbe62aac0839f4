#pragma once

// The choice parameter (Stereo Mode), stepped for every format.

#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Stereo Mode's two choices. The CLAP wrapper tells hosts a parameter is
// stepped only when it reports itself boolean; without that, CLAP hosts offer a
// continuous slider that can rest between the two modes. So a CLAP instance
// reports it boolean; the VST3 and LV2 keep the plain choice list.
class StereoModeParameter : public juce::AudioParameterChoice
{
public:
    StereoModeParameter (const sternhall::ParameterDescriptor& parameter, bool reportAsBoolean)
        : juce::AudioParameterChoice (juce::ParameterID { parameter.id, 0 }, parameter.name,
                                      juce::StringArray (parameter.choices.data(), (int) parameter.choices.size()),
                                      (int) parameter.defaultValue),
          reportsAsBoolean (reportAsBoolean)
    {
    }

    bool isBoolean() const override { return reportsAsBoolean; }

private:
    const bool reportsAsBoolean;
};
