// Runs the sternhall-render tool on the built bundle and compares its output
// with the same samples processed in-process by the plug-in's own processor.

#include "state/PresetFolder.h"
#include "plugin/SternhallPhaserProcessor.h"
#include "TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// exitCode is -1 when the tool could not be started; output holds its standard output and error
// together.
struct RunResult
{
    int exitCode;
    juce::String output;
};

RunResult runTool (juce::StringArray args)
{
    args.insert (0, STERNHALL_RENDER_TOOL);
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start " STERNHALL_RENDER_TOOL };
    // Reading goes on until the tool closes its output, so it cannot block on a full pipe. The
    // minute's limit below then covers just the exit after that.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return { (int) process.getExitCode(), output };
}

// The same seed gives the same samples, from -0.5 up to but not including 0.5. One generator runs
// through the channels in turn, so they differ from each other.
juce::AudioBuffer<float> noise (int channels, int length, int seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // FileOutputStream writes on at the end of an existing file, so the WAV of an earlier case has
    // to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // JUCE writes 32-bit WAV as float, so the file holds exactly the samples that the in-process
    // run is given.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it exists. Releasing after the null check leaves the stream
    // of a failed creation to the unique_ptr, and that of a successful one is not freed twice.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (file);
    std::unique_ptr<juce::AudioFormatReader> reader (stream->openedOk() ? wav.createReaderFor (stream.get(), true) : nullptr);
    if (reader == nullptr)
        return {};
    stream.release(); // the reader owns it now
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Does in one process what the tool is asked to do: restore a state, set parameters, prepare, then
// process the input followed by extra samples of silence. The result is as long as both together.
juce::AudioBuffer<float> processInProcess (const juce::AudioBuffer<float>& input, int extra, double sampleRate, int block,
                                           const std::vector<std::pair<const char*, float>>& settings,
                                           const juce::MemoryBlock& state = {})
{
    SternhallPhaserProcessor processor;
    // The state comes before the settings, so a setting wins over the preset's value, as --set
    // does with --preset.
    if (! state.isEmpty())
        processor.setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& [id, plain] : settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
    processor.prepareToPlay (sampleRate, block);

    juce::AudioBuffer<float> all (input.getNumChannels(), input.getNumSamples() + extra);
    // A new AudioBuffer is not zeroed; the extra samples at the end must be silence.
    all.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        all.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < all.getNumSamples(); start += block)
    {
        // The last block may be short: 5000 samples in blocks of 256 make 19 full ones and one of
        // 136.
        const int count = std::min (block, all.getNumSamples() - start);
        // The view points into all without copying, so each block is processed in place and all
        // ends up as the result.
        juce::AudioBuffer<float> view (all.getArrayOfWritePointers(), all.getNumChannels(), start, count);
        processor.processBlock (view, midi);
    }
    return all;
}
} // namespace

class RenderToolTest : public ::testing::Test
{
protected:
    // Declared first because the paths below are initialised from it, in order of declaration.
    sternhall::test::ScopedHome home;
    juce::File dir = home.home().getChildFile ("audio");
    juce::File input = dir.getChildFile ("in.wav");
    juce::File output = dir.getChildFile ("out.wav");

    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }

    // Renders input into output as float32 through the built bundle.
    void renderWith (const juce::StringArray& options)
    {
        // Float output is neither rounded nor clipped, which the sample-for-sample comparisons
        // depend on.
        auto args = juce::StringArray (input.getFullPathName(), output.getFullPathName(), "--plugin", STERNHALL_BUILT_BUNDLE,
                                       "--format", "float32");
        args.addArray (options);
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }
};

TEST_F (RenderToolTest, RenderMatchesInProcessSampleForSample)
{
    // options and settings say the same thing twice, as text for the tool and as plain values for
    // the processor: Dual LFO is 1.0. tail is in samples, so 0.05 s at 48000 Hz is 2400.
    struct Case { int channels; juce::StringArray options; std::vector<std::pair<const char*, float>> settings; int tail; };
    const Case cases[] {
        { 2, { "--set", "mix=0.5", "--set", "stereoMode=Dual LFO", "--block", "256" }, { { "mix", 0.5f }, { "stereoMode", 1.0f } }, 0 },
        { 1, { "--set", "rate=3.3", "--set", "feedback=0.9", "--block", "100", "--tail", "0.05" }, { { "rate", 3.3f }, { "feedback", 0.9f } }, 2400 },
        { 3, { "--set", "depth=0.4", "--block", "512" }, { { "depth", 0.4f } }, 0 },
    };

    for (const auto& c : cases)
    {
        const auto in = noise (c.channels, 5000, c.channels);
        writeWav (input, in, 48000.0);

        renderWith (c.options);
        double rate = 0.0;
        const auto rendered = readWav (output, rate);
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (rendered.getNumChannels(), c.channels);
        ASSERT_EQ (rendered.getNumSamples(), 5000 + c.tail);

        // Both sides must split the audio alike, so the size is read from the options. Every case
        // has to name --block: without it, index 0 would be read, giving 0, and the loop in
        // processInProcess would not advance.
        const int block = c.options[c.options.indexOf ("--block") + 1].getIntValue();
        const auto expected = processInProcess (in, c.tail, 48000.0, block, c.settings);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (rendered.getSample (ch, i), expected.getSample (ch, i)) << "channels " << c.channels << " sample " << i;
    }
}

// A preset reaches the plug-in as a state block, which it applies by its own
// restore rule: the result is what the processor gives with that state.
TEST_F (RenderToolTest, PresetsApplyAsTheProcessorsOwnRestore)
{
    { const SternhallPhaserProcessor installer; } // puts the factory presets into this HOME
    const auto in = noise (2, 3000, 9);
    writeWav (input, in, 44100.0);

    const auto stateOf = [] (const juce::String& document)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (document), block);
        return block;
    };
    const auto partial = dir.getChildFile ("partial.preset");
    // The document names just two of the nine parameters and mixes in a comment, an unknown ID and
    // swapped attributes. How these are treated is up to the restore, since both sides get the
    // same text.
    partial.replaceWithText (R"(<?xml version="1.0"?><Parameters><PARAM id="feedback" value="0.3"/><!-- c --><PARAM value="Dual LFO" id="none"/><PARAM id="stereoMode" value="1"/></Parameters>)");
    juce::MemoryBlock factory;
    for (const auto& preset : sternhall::factoryPresets())
        if (juce::String (preset.displayName) == "Resonant Sweep")
            factory.replaceAll (preset.data, (size_t) preset.size);
    // With an empty state processInProcess would skip the restore and compare against defaults, so
    // a renamed preset stops the test here.
    ASSERT_FALSE (factory.isEmpty());

    struct Case { juce::StringArray options; juce::MemoryBlock state; std::vector<std::pair<const char*, float>> settings; };
    const Case cases[] {
        { { "--preset", "Resonant Sweep" }, factory, {} },
        { { "--preset", "Resonant Sweep", "--set", "mix=0.25" }, factory, { { "mix", 0.25f } } },
        { { "--preset-file", partial.getFullPathName() }, stateOf (partial.loadFileAsString()), {} },
    };
    for (const auto& c : cases)
    {
        renderWith (c.options);
        double rate = 0.0;
        const auto rendered = readWav (output, rate);
        // No case passes --block, so this side uses a fixed 512: 3000 samples make five full
        // blocks and one of 440.
        const auto expected = processInProcess (in, 0, 44100.0, 512, c.settings, c.state);
        ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (rendered.getSample (ch, i), expected.getSample (ch, i)) << c.options.joinIntoString (" ") << " sample " << i;
    }
}

TEST_F (RenderToolTest, WithoutPluginOptionUsesTheInstalledBundleAndSaysWhich)
{
    const auto installed = home.home().getChildFile (".vst3/Sternhall Phaser.vst3");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    // The call is made on the target and takes the link as its argument. A link spares copying the
    // bundle, and the message must name the link's path rather than where it leads.
    ASSERT_TRUE (juce::File (STERNHALL_BUILT_BUNDLE).createSymbolicLink (installed, false));
    writeWav (input, noise (2, 1000, 4), 48000.0);

    const auto run = runTool ({ input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("using " + installed.getFullPathName())) << run.output;
}

TEST_F (RenderToolTest, BadInputFailsWithOneLineAndLeavesOutputAlone)
{
    writeWav (input, noise (2, 1000, 3), 48000.0);
    const auto notAudio = dir.getChildFile ("text.wav");
    notAudio.replaceWithText ("not audio");
    const auto malformed = dir.getChildFile ("malformed.preset");
    malformed.replaceWithText ("<Parameters><PARAM id=\"mix\" value=\"0.5\"/></Param");
    const auto foreign = dir.getChildFile ("foreign.preset");
    foreign.replaceWithText ("<Parameters><PARAM id=\"volume\" value=\"0.5\"/></Parameters>");

    struct Case { juce::StringArray args; const char* message; };
    const auto in = input.getFullPathName();
    const auto out = output.getFullPathName();
    // Each case has a single fault and its own message. dual lfo differs from the accepted Dual
    // LFO by letter case alone, and dir exists but is no plug-in.
    const Case cases[] {
        { { dir.getChildFile ("missing.wav").getFullPathName(), out }, "no input file" },
        { { notAudio.getFullPathName(), out }, "cannot read audio" },
        { { in, out, "--preset", "No Such Preset" }, "unknown preset" },
        { { in, out, "--preset-file", malformed.getFullPathName() }, "not a Sternhall Phaser preset document" },
        { { in, out, "--preset-file", foreign.getFullPathName() }, "names no parameter" },
        { { in, out, "--set", "wobble=1" }, "unknown parameter 'wobble'" },
        { { in, out, "--set", "mix=abc" }, "cannot read 'abc'" },
        { { in, out, "--set", "stereoMode=dual lfo" }, "cannot read 'dual lfo'" },
        { { in, in }, "output is the input" },
        { { in, dir.getChildFile ("nowhere/out.wav").getFullPathName() }, "output folder does not exist" },
        { { in, out, "--block", "0" }, "--block" },
        { { in, out, "--plugin", dir.getFullPathName() }, "cannot load the plug-in" },
    };

    for (const auto& c : cases)
    {
        // Written anew each round, so a case that touches the output cannot hide behind an earlier
        // one.
        output.replaceWithText ("keep me");
        auto args = c.args;
        if (! args.contains ("--plugin"))
            args.addArray ({ "--plugin", STERNHALL_BUILT_BUNDLE });
        const auto run = runTool (args);
        EXPECT_NE (run.exitCode, 0) << c.message;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // Output and errors arrive together, so this also shows that nothing was printed before
        // the message.
        EXPECT_TRUE (run.output.startsWith ("sternhall-render: ")) << run.output;
        EXPECT_EQ (output.loadFileAsString(), "keep me") << c.message;
        EXPECT_EQ (input.getSize() > 0, true);
    }
    // Nothing else was left in the folder (JUCE's temporary files are named
    // after the output, "out_temp....wav").
    juce::StringArray left;
    for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "*"))
        left.add (file.getFileName());
    left.sort (false);
    EXPECT_EQ (left.joinIntoString (" "), "foreign.preset in.wav malformed.preset out.wav text.wav");
}

// Loud tones through full mix and feedback go past full scale: the default
// 24-bit output clips them and says how many and how loud, pointing to float
// output, which keeps them (and says nothing).
TEST_F (RenderToolTest, ClippingInIntegerOutputIsReported)
{
    // One second on two channels makes the 96000 samples the warning counts against; the tail of 0
    // adds none.
    juce::AudioBuffer<float> tones (2, 48000);
    for (int i = 0; i < tones.getNumSamples(); ++i)
    {
        // The peak of 0.99 keeps the input inside full scale, so samples beyond it come from the
        // processing.
        tones.setSample (0, i, 0.99f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0));
        tones.setSample (1, i, 0.99f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / 48000.0));
    }
    writeWav (input, tones, 48000.0);
    const juce::StringArray loud { input.getFullPathName(), output.getFullPathName(), "--plugin", STERNHALL_BUILT_BUNDLE,
                                   "--set", "mix=1", "--set", "feedback=0.95", "--tail", "0" };

    const auto clipped = runTool (loud);
    ASSERT_EQ (clipped.exitCode, 0) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("samples clipped in the 24-bit output (peak ")) << clipped.output;
    EXPECT_TRUE (clipped.output.contains ("use --format float32")) << clipped.output;

    // The two runs differ in the format alone, so the float file shows what the 24-bit run had to
    // clip.
    auto asFloat = loud;
    asFloat.addArray ({ "--format", "float32" });
    const auto kept = runTool (asFloat);
    ASSERT_EQ (kept.exitCode, 0) << kept.output;
    EXPECT_FALSE (kept.output.contains ("clipped")) << kept.output;
    double sampleRate = 0.0;
    const auto rendered = readWav (output, sampleRate);
    const float peak = std::max (rendered.getMagnitude (0, 0, rendered.getNumSamples()), rendered.getMagnitude (1, 0, rendered.getNumSamples()));
    EXPECT_GT (peak, 1.0f);

    // The reported count is exactly the float render's samples beyond full scale.
    int beyond = 0;
    // A sample at exactly 1.0 or -1.0 is not counted: the comparison is strict.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            beyond += std::abs (rendered.getSample (c, i)) > 1.0f ? 1 : 0;
    EXPECT_TRUE (clipped.output.contains ("warning: " + juce::String (beyond) + " of 96000 samples")) << clipped.output << " vs " << beyond;
    // Three decimals, rounded; the comma after the number makes a longer figure in the message
    // fail.
    EXPECT_TRUE (clipped.output.contains ("(peak " + juce::String (peak, 3) + ",")) << clipped.output;
}
