// sternhall-demo-signal OUT.wav [SECONDS] [--noise]
// Writes a stereo 48 kHz test signal: a slow minor-seventh chord over soft
// pink-ish noise, or plain white noise with --noise (for spectrograms).

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: sternhall-demo-signal OUT.wav [SECONDS] [--noise]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The length is optional, so the second argument may already be the flag: "OUT.wav --noise"
    // keeps the 8 second default, while "OUT.wav 4 --noise" gives 4 seconds, or 192000 frames.
    const double seconds = argc > 2 && juce::String (argv[2]) != "--noise" ? juce::String (argv[2]).getDoubleValue() : 8.0;
    // The flag is recognised only as the last argument.
    const bool whiteNoise = juce::String (argv[argc - 1]) == "--noise";
    constexpr double sampleRate = 48000.0;
    const int length = (int) (seconds * sampleRate);

    juce::AudioBuffer<float> buffer (2, length);
    // The fixed seed makes repeated runs produce the same noise, so renders of the signal can be
    // compared.
    juce::Random random (12345);
    const double chord[] { 110.0, 130.81, 164.81, 196.0, 261.63 };
    // One filter memory per channel, kept across frames.
    float lowpass[2] {};

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        for (int c = 0; c < 2; ++c)
        {
            // Maps 0..1 to -1..1. Each channel draws its own value, so left and right noise
            // differ.
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            float sample;
            if (whiteNoise)
                sample = 0.25f * noise;
            else
            {
                // One-pole low-pass: the memory moves 5% of the way to each new value. From 0, two
                // inputs of 1 give 0.05 and then 0.0975.
                lowpass[c] += 0.05f * (noise - lowpass[c]);
                double tone = 0.0;
                // The right channel is tuned 0.2% higher, so 110 Hz becomes 110.22 Hz and the two
                // sides drift slowly in phase.
                for (const double f : chord)
                    tone += std::sin (2.0 * juce::MathConstants<double>::pi * f * (1.0 + 0.002 * c) * t);
                // A raised cosine repeating every 4 seconds: 0 at t = 0, 1 at t = 2 and back to 0
                // at t = 4, so the chord swells without clicks.
                const double envelope = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * std::fmod (t, 4.0) / 4.0);
                // Five sines at 0.06 reach at most 0.3 and the noise at most 0.15, so the sum
                // stays within full scale.
                sample = (float) (0.06 * tone * envelope) + 0.15f * lowpass[c];
            }
            buffer.setSample (c, i, sample);
        }
    }

    // FileOutputStream continues at the end of an existing file, so an old one has to go first.
    out.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (out);
    // The writer takes over the stream only when creation succeeds. Until then the unique_ptr
    // keeps it, so a failure still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream->openedOk() ? wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0) : nullptr);
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, length))
    {
        std::cerr << "sternhall-demo-signal: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << "\n";
    return 0;
}
