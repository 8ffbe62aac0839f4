/*
 * Loads and prepares one plug-in instance at construction, then runs audio through it block by
 * block. Settings or a preset go in before rendering, and render passes its mid-stream changes
 * through the same set method. The instance lives across calls, so a second render continues from
 * the state the first left. A failed load leaves plugin null, so callers must check it before any
 * other call.
 */
#pragma once

// The VST3 bundle this build made, hosted through JUCE as a DAW hosts it: the
// reference the LV2 and CLAP host tests compare their audio with.

#include "AudioCompare.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sternhall::test
{
class Vst3Reference
{
public:
    Vst3Reference (double sampleRateToUse, int blockSizeToUse) : framesPerBlock (blockSizeToUse)
    {
        juce::String error;
        plugin = host::loadPlugin (format, host::builtBundle(), sampleRateToUse, framesPerBlock, error);
        // EXPECT, since gtest's fatal macros cannot be used in a constructor.
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->prepareToPlay (sampleRateToUse, framesPerBlock);
    }

    void set (const Settings& values)
    {
        for (const auto& [id, value] : values)
        {
            auto* parameter = host::findParameter (*plugin, id);
            ASSERT_NE (parameter, nullptr) << id;
            // For stereoMode 1.0f becomes "1", where the float conversion would give "1.0".
            const auto text = id == "stereoMode" ? juce::String ((int) value) : juce::String (value);
            ASSERT_TRUE (host::setParameterFromText (*parameter, text)) << id;
        }
    }

    void applyPreset (const juce::File& file)
    {
        const auto document = host::readPresetFile (file);
        ASSERT_NE (document, nullptr) << file.getFullPathName();
        juce::String error;
        ASSERT_TRUE (host::applyPreset (*plugin, *document, error)) << error;
    }

    // Renders whole blocks; changes (block index, settings) are applied
    // before the block they name.
    Audio render (const Audio& input, const std::vector<std::pair<size_t, Settings>>& changes = {})
    {
        Audio output = input;
        juce::AudioBuffer<float> buffer (2, framesPerBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0, block = 0; start < input[0].size(); start += (size_t) framesPerBlock, ++block)
        {
            // With 256-frame blocks, a change at index 2 lands before sample 512; an index past
            // the last block is never applied.
            for (const auto& [at, values] : changes)
                if (at == block)
                    set (values);
            // Copies a full block each time, so the channel length must be a multiple of
            // framesPerBlock.
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input[(size_t) c].data() + start, framesPerBlock);
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                std::copy_n (buffer.getReadPointer (c), framesPerBlock, output[(size_t) c].begin() + (long) start);
        }
        return output;
    }

    // Declared before plugin, so it is destroyed after it.
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

private:
    int framesPerBlock;
};
} // namespace sternhall::test
