#pragma once

// How the LV2's run() plays the host's audio ports: in pieces no longer than
// the block the processor was prepared for (a host that announces no maximum,
// or runs past the one it announced; the engine sounds the same in any
// pieces), with silence for an input the host left unconnected and nothing
// written to an unconnected output.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace sternhall::lv2
{
// The audio thread's buffers, sized when the processor is prepared: a piece
// allocates nothing.
struct PieceBuffers
{
    juce::AudioBuffer<float>& audio;
    const juce::MidiBuffer& midi;   // the run's events
    juce::MidiBuffer& pieceMidi;
    juce::MidiBuffer& midiOut;      // what the processor made, in the run's frames
};

// inputAt (i) and outputAt (i): the host's buffer for channel i, or nullptr.
template <typename InputAt, typename OutputAt>
void playPiece (juce::AudioProcessor& processor, PieceBuffers buffers, bool bypassed,
                int offset, int length, InputAt&& inputAt, OutputAt&& outputAt)
{
    auto& audio = buffers.audio;

    // Every channel is written: nothing of the last piece is kept, so a piece
    // longer than the last one takes no allocation.
    audio.setSize (audio.getNumChannels(), length, false, false, true);

    for (auto i = 0, numInputs = processor.getTotalNumInputChannels(); i < audio.getNumChannels(); ++i)
    {
        if (const float* src = i < numInputs ? inputAt (i) : nullptr)
            audio.copyFrom (i, 0, src + offset, length);
        else
            audio.clear (i, 0, length);
    }

    buffers.pieceMidi.clear();
    buffers.pieceMidi.addEvents (buffers.midi, offset, length, -offset);

    {
        const juce::ScopedLock lock { processor.getCallbackLock() };

        if (processor.isSuspended())
        {
            for (auto i = 0, end = processor.getTotalNumOutputChannels(); i < end; ++i)
                if (float* dst = outputAt (i))
                    std::fill (dst + offset, dst + offset + length, 0.0f);

            return;
        }

        if (bypassed)
            processor.processBlockBypassed (audio, buffers.pieceMidi);
        else
            processor.processBlock (audio, buffers.pieceMidi);
    }

    for (auto i = 0, end = processor.getTotalNumOutputChannels(); i < end; ++i)
        if (float* dst = outputAt (i))
            std::copy (audio.getReadPointer (i), audio.getReadPointer (i) + length, dst + offset);

    buffers.midiOut.addEvents (buffers.pieceMidi, 0, -1, offset);
}

template <typename InputAt, typename OutputAt>
void runInPieces (juce::AudioProcessor& processor, PieceBuffers buffers, bool bypassed,
                  int numFrames, int maxPiece, InputAt&& inputAt, OutputAt&& outputAt)
{
    buffers.midiOut.clear();

    for (int offset = 0; offset < numFrames;)
    {
        const auto length = std::min (numFrames - offset, maxPiece);
        playPiece (processor, buffers, bypassed, offset, length, inputAt, outputAt);
        offset += length;
    }
}
} // namespace sternhall::lv2
