// A JACK client for testing the Standalone under a real JACK server.
//
//   sternhall-jack-loopback settings <settings file>
//       Writes the Standalone's settings as its own Options dialog would: JACK
//       with the server's "system" ports, the input not muted, and the phaser
//       at Depth 0, where the sweep stands still and the phaser's output for
//       an input that starts from silence does not depend on when it starts.
//   sternhall-jack-loopback loop|dry <client> [<input prefix> <output prefix> [id=value ...]]
//       Connects its two outputs to the client's inputs (<input prefix>1 and
//       2: in_1, in_2 unless told, audio_in_1 for an LV2 host) and the client's
//       outputs back to its own inputs, plays a burst of noise, records what
//       comes back and compares it with what the processor itself makes of
//       the same burst at the server's rate and period. Exit status 0 when
//       every returned sample equals the processor's, bit for bit ("dry":
//       equals the burst itself, as from a bypassed plug-in); values given
//       are the reference's besides Depth 0, as the client's. The burst
//       runs with the server in freewheel mode (every client processes every
//       period in turn, as fast as it can, with no clock): the comparison
//       cannot be spoilt by an xrun, which a virtual machine's timer jitter
//       causes at 64 frames whatever the clients do.
//   sternhall-jack-loopback loop-clocked <client> <input prefix> <output prefix> [id=value ...]
//       The same on the server's clock, for a client that stops processing
//       while the server freewheels (Qtractor takes freewheel mode for its own
//       export), against the processor at Depth 0 and the values given. An
//       xrun meanwhile may have lost a period: exit status 3, to be tried
//       again.
//   sternhall-jack-loopback state [id=value ...]
//       Prints the processor's state at Depth 0 and the values given, in
//       standard Base64, for a host's session file.

#include "plugin/SternhallPhaserProcessor.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int numChannels = 2;
constexpr const char* ownName = "sternhall-loopback";

// Parameters the settings and the reference share: Depth 0 holds the sweep.
void holdTheSweep (SternhallPhaserProcessor& processor)
{
    auto* depth = processor.apvts.getParameter ("depth");
    depth->setValueNotifyingHost (depth->convertTo0to1 (0.0f));
}

// Further values ("id=value", plain units) for the reference and the state.
using Settings = std::vector<std::pair<juce::String, float>>;

bool readSettings (int argc, char** argv, int first, Settings& settings)
{
    for (int i = first; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const auto id = argument.upToFirstOccurrenceOf ("=", false, false);
        if (! argument.containsChar ('=') || id.isEmpty())
        {
            std::cerr << "jack-loopback: \"" << argv[i] << "\" is not id=value\n";
            return false;
        }
        settings.emplace_back (id, argument.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
    }
    return true;
}

bool applySettings (SternhallPhaserProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr)
        {
            std::cerr << "jack-loopback: no parameter " << id << "\n";
            return false;
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return true;
}

// The processor's state at Depth 0 and these values, in standard Base64: a
// host's session holds it for the plug-in.
int printState (const Settings& settings)
{
    SternhallPhaserProcessor processor;
    holdTheSweep (processor);
    if (! applySettings (processor, settings))
        return 1;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    std::cout << juce::Base64::toBase64 (state.getData(), state.getSize()) << "\n";
    return 0;
}

int writeSettings (const juce::File& file)
{
    SternhallPhaserProcessor processor;
    holdTheSweep (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("audioSetup", &setup);
    settings.setValue ("shouldMuteInput", false);
    settings.setValue ("filterState", state.toBase64Encoding());
    if (! settings.save())
    {
        std::cerr << "jack-loopback: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

// What the process callback shares with the main thread; sized before the
// client is activated, so the callback never allocates.
struct Loop
{
    std::array<jack_port_t*, numChannels> outputs {};
    std::array<jack_port_t*, numChannels> inputs {};
    std::array<std::vector<float>, numChannels> burst;
    std::array<std::vector<float>, numChannels> received;
    std::atomic<bool> playing { false };
    std::atomic<bool> done { false };
    std::atomic<int> xruns { 0 };
    size_t position = 0;

    int process (jack_nframes_t frames)
    {
        const bool play = playing.load (std::memory_order_acquire) && ! done.load (std::memory_order_relaxed);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (outputs[(size_t) c], frames));
            const auto* in = static_cast<const float*> (jack_port_get_buffer (inputs[(size_t) c], frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                const size_t n = position + i;
                out[i] = play && n < burst[(size_t) c].size() ? burst[(size_t) c][n] : 0.0f;
                if (play && n < received[(size_t) c].size())
                    received[(size_t) c][n] = in[i];
            }
        }
        if (play)
        {
            position += frames;
            if (position >= received[0].size())
                done.store (true, std::memory_order_release);
        }
        return 0;
    }
};

std::array<std::vector<float>, numChannels> makeBurst (size_t length)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.4f, 0.4f);
    std::array<std::vector<float>, numChannels> burst;
    for (auto& channel : burst)
    {
        channel.resize (length);
        for (auto& sample : channel)
            sample = noise (rng);
    }
    return burst;
}

// The processor's own output for the burst followed by silence, in blocks of
// the server's period, from a fresh state: what the Standalone holds before
// the burst reaches it (silence in, silence out, at a standing sweep).
std::array<std::vector<float>, numChannels> reference (const std::array<std::vector<float>, numChannels>& burst,
                                                       size_t length, double sampleRate, int period, const Settings& settings)
{
    SternhallPhaserProcessor processor;
    holdTheSweep (processor);
    applySettings (processor, settings);
    processor.prepareToPlay (sampleRate, period);

    std::array<std::vector<float>, numChannels> out;
    for (auto& channel : out)
        channel.assign (length, 0.0f);
    juce::AudioBuffer<float> block (numChannels, period);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < length; start += (size_t) period)
    {
        const auto count = (int) std::min ((size_t) period, length - start);
        block.setSize (numChannels, count, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
            {
                const size_t n = start + (size_t) i;
                block.setSample (c, i, n < burst[(size_t) c].size() ? burst[(size_t) c][n] : 0.0f);
            }
        processor.processBlock (block, midi);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
                out[(size_t) c][start + (size_t) i] = block.getSample (c, i);
    }
    return out;
}

template <typename Condition>
bool waitFor (Condition condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

struct ClientCloser
{
    void operator() (jack_client_t* client) const noexcept { jack_client_close (client); }
};

int runLoop (const std::string& target, const std::string& inputPrefix, const std::string& outputPrefix, bool expectDry, bool clocked,
             const Settings& settings = {})
{
    jack_status_t status {};
    const std::unique_ptr<jack_client_t, ClientCloser> client (jack_client_open (ownName, JackNoStartServer, &status));
    if (client == nullptr)
    {
        std::cerr << "jack-loopback: no JACK server (status " << (int) status << ")\n";
        return 1;
    }

    const auto sampleRate = (double) jack_get_sample_rate (client.get());
    const auto period = (int) jack_get_buffer_size (client.get());
    const auto burstLength = (size_t) sampleRate;   // one second
    const auto recordLength = burstLength + 8192;   // room for the loop's latency

    Loop loop;
    loop.burst = makeBurst (burstLength);
    for (auto& channel : loop.received)
        channel.assign (recordLength, 0.0f);
    for (int c = 0; c < numChannels; ++c)
    {
        const auto suffix = std::to_string (c + 1);
        loop.outputs[(size_t) c] = jack_port_register (client.get(), ("out_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.inputs[(size_t) c] = jack_port_register (client.get(), ("in_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (client.get(), [] (jack_nframes_t frames, void* arg) { return static_cast<Loop*> (arg)->process (frames); }, &loop);
    jack_set_xrun_callback (client.get(), [] (void* arg) { static_cast<Loop*> (arg)->xruns++; return 0; }, &loop);
    if (jack_activate (client.get()) != 0)
    {
        std::cerr << "jack-loopback: cannot activate\n";
        return 1;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto suffix = std::to_string (c + 1);
        const auto connected = jack_connect (client.get(), jack_port_name (loop.outputs[(size_t) c]), (target + ":" + inputPrefix + suffix).c_str()) == 0
                            && jack_connect (client.get(), (target + ":" + outputPrefix + suffix).c_str(), jack_port_name (loop.inputs[(size_t) c])) == 0;
        if (! connected)
        {
            std::cerr << "jack-loopback: cannot connect to " << target << "'s ports\n";
            return 1;
        }
    }

    if (! clocked && jack_set_freewheel (client.get(), 1) != 0)
    {
        std::cerr << "jack-loopback: the server refused freewheel mode\n";
        return 1;
    }
    loop.playing.store (true, std::memory_order_release);
    const bool finished = waitFor ([&] { return loop.done.load (std::memory_order_acquire); }, std::chrono::seconds (60));
    if (! clocked)
        jack_set_freewheel (client.get(), 0);
    jack_deactivate (client.get());
    if (! finished)
    {
        std::cerr << "jack-loopback: the server stopped calling back\n";
        return 1;
    }

    // The burst comes back after the loop's latency (a period or two); its
    // first sample is not zero, so the first sample that is not marks it.
    size_t latency = recordLength;
    for (size_t n = 0; n < recordLength && latency == recordLength; ++n)
        if (loop.received[0][n] != 0.0f || loop.received[1][n] != 0.0f)
            latency = n;
    std::printf ("jack-loopback: %.0f Hz, %d frames a period, %s; %d xrun(s) reported meanwhile\n",
                 sampleRate, period, clocked ? "on the server's clock" : "freewheeling", loop.xruns.load());
    if (clocked && loop.xruns.load() > 0)
    {
        std::cerr << "jack-loopback: an xrun may have lost a period; try again\n";
        return 3;
    }
    if (latency == recordLength)
    {
        std::cerr << "jack-loopback: only silence came back\n";
        return 1;
    }

    const auto expected = reference (loop.burst, burstLength, sampleRate, period, settings);
    size_t mismatches = 0, differsFromDry = 0;
    for (int c = 0; c < numChannels; ++c)
        for (size_t n = 0; n < burstLength && latency + n < recordLength; ++n)
        {
            const float got = loop.received[(size_t) c][latency + n];
            mismatches += got != expected[(size_t) c][n] ? 1 : 0;
            differsFromDry += got != loop.burst[(size_t) c][n] ? 1 : 0;
        }

    std::printf ("jack-loopback: came back after %zu frames; first samples (left):\n", latency);
    for (size_t n = 0; n < 4; ++n)
        std::printf ("  dry %+.9f  phaser %+.9f  received %+.9f\n",
                     (double) loop.burst[0][n], (double) expected[0][n], (double) loop.received[0][latency + n]);
    std::printf ("jack-loopback: %zu of %zu samples differ from the processor's, %zu differ from the dry input\n",
                 mismatches, burstLength * numChannels, differsFromDry);

    if (latency + burstLength > recordLength)
    {
        std::cerr << "jack-loopback: the burst came back too late to compare whole\n";
        return 1;
    }
    if (expectDry)
        return differsFromDry == 0 ? 0 : 1;
    if (differsFromDry < burstLength)
    {
        std::cerr << "jack-loopback: what came back is (mostly) the dry input\n";
        return 1;
    }
    return mismatches == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "settings")
        return writeSettings (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    Settings settings;
    if (argc == 3 && (mode == "loop" || mode == "dry"))
        return runLoop (argv[2], "in_", "out_", mode == "dry", false);
    if (argc >= 5 && (mode == "loop" || mode == "dry") && readSettings (argc, argv, 5, settings))
        return runLoop (argv[2], argv[3], argv[4], mode == "dry", false, settings);
    if (argc >= 5 && mode == "loop-clocked" && readSettings (argc, argv, 5, settings))
        return runLoop (argv[2], argv[3], argv[4], false, true, settings);
    if (mode == "state" && readSettings (argc, argv, 2, settings))
        return printState (settings);
    std::cerr << "usage: sternhall-jack-loopback settings <file> | loop|dry <client> [<input prefix> <output prefix> [id=value ...]]"
                 " | loop-clocked <client> <input prefix> <output prefix> [id=value ...] | state [id=value ...]\n";
    return 2;
}
