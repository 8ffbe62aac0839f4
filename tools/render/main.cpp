// sternhall-render: runs an audio file through the Sternhall Phaser VST3
// bundle, loaded exactly as a DAW loads it, and writes the result as WAV.
// The output is written to a temporary file and moved into place only when
// complete, so a failed render never leaves a broken or clobbered file.

#include "PluginHost.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unistd.h>

namespace
{
using namespace sternhall;

// Thrown by the helpers below at any stage of a render and caught in main, which prints the
// message and returns 1.
struct RenderError
{
    juce::String message;
};

juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/presets/Quorvane/Sternhall Phaser");
}

// Expects that a preset name or file was given. An explicit file wins and must exist; otherwise
// the name is looked up in the preset folder.
juce::File findPreset (const render::RenderOptions& options)
{
    if (options.presetFile != juce::File())
    {
        if (! options.presetFile.existsAsFile())
            throw RenderError { "no preset file " + options.presetFile.getFullPathName() };
        return options.presetFile;
    }

    // The order decides when both exist: "Warm" tries Warm.vstpreset first, then Warm.preset.
    for (const char* extension : { ".vstpreset", ".preset" })
        if (const auto file = presetFolder().getChildFile (options.presetName + extension); file.existsAsFile())
            return file;

    throw RenderError { "unknown preset '" + options.presetName + "' (looked in " + presetFolder().getFullPathName() + ")" };
}

// Runs before the audio or the plug-in is opened, so a bad path fails early. The output's folder
// must exist because the temporary file is created there too.
void checkPaths (const render::RenderOptions& options)
{
    if (! options.input.existsAsFile())
        throw RenderError { "no input file " + options.input.getFullPathName() };
    if (! options.output.getParentDirectory().isDirectory())
        throw RenderError { "output folder does not exist: " + options.output.getParentDirectory().getFullPathName() };
    if (options.output.isDirectory())
        throw RenderError { "output is a folder: " + options.output.getFullPathName() };

    // Follows a link so that an output linked to the input is recognised as the same file; moving
    // the result into place could otherwise replace the source. An output that does not exist yet
    // has no link to follow.
    const auto resolved = [] (const juce::File& f) { return f.exists() ? f.getLinkedTarget().getFullPathName() : f.getFullPathName(); };
    if (resolved (options.input) == resolved (options.output))
        throw RenderError { "output is the input file; choose another output path" };
}

// Uses JUCE's usual layout for the count, such as mono for 1 and stereo for 2. If that comes back
// disabled, unnamed discrete channels of the same count take its place.
juce::AudioChannelSet channelSetFor (int channels)
{
    const auto canonical = juce::AudioChannelSet::canonicalChannelSet (channels);
    return canonical.isDisabled() ? juce::AudioChannelSet::discreteChannels (channels) : canonical;
}

// Loads with the rate and block size that renderFile later passes to prepareToPlay. The format is
// taken by reference because the caller keeps it alive alongside the returned instance.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::VST3PluginFormat& format, const render::RenderOptions& options,
                                                       double sampleRate, int channels)
{
    juce::String error;
    auto plugin = host::loadPlugin (format, options.plugin, sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        throw RenderError { "cannot load the plug-in: " + error };

    // Asks for one input and one output bus, both as wide as the input file. This has to be
    // settled before prepareToPlay, and a refusal ends the render rather than changing the channel
    // count.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (channels));
    layout.outputBuses.add (channelSetFor (channels));
    if (! plugin->setBusesLayout (layout))
        throw RenderError { "the plug-in does not take " + juce::String (channels) + " channels" };
    return plugin;
}

// The preset goes first so that individual settings override its values. Settings are applied in
// the order given, so the last one for a parameter wins.
void applySettings (juce::AudioPluginInstance& plugin, const render::RenderOptions& options)
{
    if (options.presetName.isNotEmpty() || options.presetFile != juce::File())
    {
        const auto file = findPreset (options);
        const auto document = host::readPresetFile (file);
        // This text is reported when the document could not be read, as applyPreset is then not
        // called. Otherwise applyPreset receives it by reference and can put its own reason there.
        juce::String error = "not a Sternhall Phaser preset document";
        if (document == nullptr || ! host::applyPreset (plugin, *document, error))
            throw RenderError { file.getFileName() + ": " + error };
    }

    for (const auto& [id, value] : options.settings)
    {
        auto* parameter = host::findParameter (plugin, id);
        if (parameter == nullptr)
            throw RenderError { "unknown parameter '" + id + "'" };
        if (! host::setParameterFromText (*parameter, value))
            throw RenderError { "cannot read '" + value + "' as a value of " + id };
    }
}

class ProgressBar
{
public:
    // Draws only when stderr is a terminal, which keeps redirected logs clean. Requiring a
    // positive total also protects the division in update.
    explicit ProgressBar (juce::int64 totalFrames) : total (totalFrames), enabled (::isatty (2) != 0 && totalFrames > 0) {}

    void update (juce::int64 done)
    {
        if (! enabled)
            return;
        // Multiplying first, in 64 bits, keeps the integer division useful: 100 * 3000 / 48000
        // gives 6.
        const int percent = (int) (100 * done / total);
        // Redraws only when the whole percentage changes. The initial -1 lets 0% be drawn as well.
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        // The bar has 40 cells, so 55% fills 22. The carriage return below overwrites the previous
        // bar.
        const int filled = percent * 40 / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ') << "] " << percent << "%"
                  << std::flush;
    }

    // Ends the bar's line. It also runs while a RenderError unwinds, so main's message starts on a
    // fresh line.
    ~ProgressBar()
    {
        if (enabled)
            std::cerr << "\n";
    }

private:
    juce::int64 total;
    bool enabled;
    int lastPercent = -1;
};

// What the render wrote: frames, and for integer output the samples beyond
// full scale that the format had to clip and the loudest sample.
struct RenderResult
{
    // Frames are points in time, whereas samples and clipped count every channel: 512 stereo
    // frames add 1024 samples.
    juce::int64 frames = 0;
    juce::int64 samples = 0;
    juce::int64 clipped = 0;
    float peak = 0.0f;
};

// Looks only at the first count frames of each channel and adds to the running totals. A magnitude
// of exactly 1.0 is not counted as clipped, and peak can rise above 1.0.
void countClipped (const juce::AudioBuffer<float>& buffer, int count, RenderResult& result)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        for (int i = 0; i < count; ++i)
        {
            const float magnitude = std::abs (samples[i]);
            result.peak = std::max (result.peak, magnitude);
            if (magnitude > 1.0f)
                ++result.clipped;
        }
    }
    result.samples += (juce::int64) count * buffer.getNumChannels();
}

// Opens the input first, because its rate and channel count determine how the plug-in is loaded.
// Preset and settings are in place before prepareToPlay, and the target file is touched only after
// the last block is written. Any failure leaves through a RenderError.
RenderResult renderFile (const render::RenderOptions& options)
{
    checkPaths (options);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
        throw RenderError { "cannot read audio from " + options.input.getFullPathName() + " (WAV or AIFF expected)" };

    const int channels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;
    const auto inputLength = reader->lengthInSamples;
    // Rounds to whole frames: 0.5 s at 44100 Hz is 22050.
    const auto tailLength = (juce::int64) std::llround (options.tailSeconds * sampleRate);

    // Declared before the plug-in so that it is destroyed after it.
    juce::VST3PluginFormat format;
    auto plugin = loadPlugin (format, options, sampleRate, channels);
    applySettings (*plugin, options);
    // Tells the plug-in before it prepares that it need not keep up with real time.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, options.blockSize);

    RenderResult result;
    // Lives beside the target and deletes its file when destroyed, so an exception below leaves an
    // existing output as it was.
    juce::TemporaryFile temporary (options.output);
    {
        // The enclosing block matters: the writer must be destroyed, which completes the WAV
        // header and closes the file, before the file is moved.
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (! stream->openedOk())
            throw RenderError { "cannot write to " + options.output.getParentDirectory().getFullPathName() };

        juce::WavAudioFormat wav;
        // JUCE's WAV writer stores 32 bits as floating point and 24 as integers.
        const int bits = options.format == render::SampleFormat::float32 ? 32 : 24;
        // The stream changes owner only if a writer is returned, hence the release after the null
        // check.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            throw RenderError { "cannot write a WAV file with these settings" };
        stream.release(); // the writer owns it now

        juce::AudioBuffer<float> buffer (channels, options.blockSize);
        juce::MidiBuffer midi;
        ProgressBar progress (inputLength + tailLength);

        // Runs through the input and then the tail. With 1000 input frames, a tail of 500 and
        // blocks of 512, the counts are 512, 512 and 476; the second block reads 488 frames and
        // leaves 24 silent, and the third reads none.
        for (juce::int64 position = 0; position < inputLength + tailLength; position += options.blockSize)
        {
            const int count = (int) std::min<juce::int64> (options.blockSize, inputLength + tailLength - position);
            // Shrinks the last block to what remains, reusing the memory already allocated.
            buffer.setSize (channels, count, false, false, true);
            // The buffer still holds the previous block's output, which would otherwise be fed
            // back in as input during the tail.
            buffer.clear();
            if (position < inputLength)
                reader->read (&buffer, 0, (int) std::min<juce::int64> (count, inputLength - position), position, true, true);

            // Works in place: the input is replaced by the output.
            plugin->processBlock (buffer, midi);
            if (bits < 32) // float output keeps samples beyond full scale
                countClipped (buffer, count, result);
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, count))
                throw RenderError { "writing the output failed (disk full?)" };
            progress.update (position + count);
        }
    }

    plugin->releaseResources();
    // The first moment the target changes; a failed render never gets this far.
    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError { "cannot move the rendered file to " + options.output.getFullPathName() };
    result.frames = inputLength + tailLength;
    return result;
}

void reportClipping (const RenderResult& result)
{
    // Also covers float output, where clipping is never counted and the total stays 0.
    if (result.clipped == 0)
        return;
    // The peak is shown as a factor and in decibels: 1.5 is about 3.5 dBFS.
    std::cerr << "sternhall-render: warning: " << result.clipped << " of " << result.samples
              << " samples clipped in the 24-bit output (peak " << juce::String (result.peak, 3) << ", "
              << juce::String (juce::Decibels::gainToDecibels (result.peak), 1)
              << " dBFS); use --format float32 to keep them\n";
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    // Skips the program name and decodes as UTF-8, so accented file and preset names survive.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = render::parseArguments (args, juce::File::getCurrentWorkingDirectory(), host::installedBundle());
    // Has to come before the options check, since a help request leaves the options empty too.
    if (parsed.helpRequested)
    {
        std::cout << render::usage();
        return 0;
    }
    // A bad command line returns 2, which scripts can tell from the 1 of a failed render.
    if (! parsed.options)
    {
        std::cerr << "sternhall-render: " << parsed.error << "\n" << render::usage();
        return 2;
    }

    // Goes to stderr so that stdout carries only the result line.
    if (parsed.options->plugin == host::installedBundle())
        std::cerr << "sternhall-render: using " << parsed.options->plugin.getFullPathName() << "\n";

    try
    {
        const auto result = renderFile (*parsed.options);
        std::cout << "wrote " << parsed.options->output.getFullPathName() << " (" << result.frames << " frames)\n";
        reportClipping (result);
        return 0;
    }
    catch (const RenderError& e)
    {
        std::cerr << "sternhall-render: " << e.message << "\n";
        return 1;
    }
}
