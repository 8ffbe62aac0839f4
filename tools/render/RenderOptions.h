#pragma once

// sternhall-render's options, as read from its command line.

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace sternhall::render
{
enum class SampleFormat { int24, float32 };

struct RenderOptions
{
    juce::File input;
    juce::File output;
    juce::File plugin;
    juce::String presetName;
    juce::File presetFile;
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, value text
    int blockSize = 512;
    double tailSeconds = 0.0;
    SampleFormat format = SampleFormat::int24;
};

struct ParseResult
{
    std::optional<RenderOptions> options;
    juce::String error; // set when options is empty
    bool helpRequested = false;
};

ParseResult parseArguments (const juce::StringArray& args, const juce::File& workingDirectory, const juce::File& defaultPlugin);

juce::String usage();
} // namespace sternhall::render
