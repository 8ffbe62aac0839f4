// Loads the CLAP as a CLAP host does (dlopen, clap_entry, the plug-in
// factory) and checks what a host sees: the descriptor, ports, parameters,
// the remote-controls page, audio compared sample for sample with the VST3
// through JUCE's hosting, state, bad input from the host, and the window.
// A small host of its own: the CLAP headers are plain C.

#include "GoldenRenders.h"
#include "TestSupport.h"
#include "host/Vst3Reference.h"
#include "state/PresetFolder.h"
#include "realtime/RealtimeSection.h"

#include <clap/clap.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>
// Last: Xlib's macros (None, Bool) clash with the headers above.
#include "X11Windows.h"

namespace
{
using sternhall::test::Audio;
using sternhall::test::Settings;

const std::string clapId = "com.quorvane.sternhall-phaser";

// The .clap under test: the one this build made, or (STERNHALL_CLAP_FILE) the
// one unpacked from a package.
std::string clapUnderTest()
{
    if (const char* path = std::getenv ("STERNHALL_CLAP_FILE"); path != nullptr && *path != '\0')
        return path;
    return STERNHALL_BUILT_CLAP;
}

// Which thread is which, as the host tells the plug-in through thread-check:
// the test's own thread is the main thread, and each render runs on a thread
// of its own that plays the audio thread.
thread_local bool onAudioThread = false;
const std::thread::id mainThread = std::this_thread::get_id();

const clap_host_thread_check threadCheck {
    [] (const clap_host_t*) { return std::this_thread::get_id() == mainThread && ! onAudioThread; },
    [] (const clap_host_t*) { return onAudioThread; },
};

// Every line the plug-in writes to the host's log.
std::atomic<int> logLines { 0 };

const clap_host_log hostLog {
    [] (const clap_host_t*, clap_log_severity, const char*) { ++logLines; },
};

const clap_host_t host {
    CLAP_VERSION_INIT, nullptr, "sternhall-clap-test", "Quorvane", "", "1.0",
    [] (const clap_host_t*, const char* id) -> const void*
    {
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
            return &threadCheck;
        return std::strcmp (id, CLAP_EXT_LOG) == 0 ? &hostLog : nullptr;
    },
    [] (const clap_host_t*) {},
    [] (const clap_host_t*) {},
    [] (const clap_host_t*) {},
};

// The library and its entry point, loaded once for all tests.
class ClapLibrary
{
public:
    ClapLibrary()
    {
        library = dlopen (clapUnderTest().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        entry = static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry"));
        if (entry != nullptr && entry->init (clapUnderTest().c_str()))
            factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }
    ~ClapLibrary()
    {
        if (factory != nullptr)
            entry->deinit();
        // The plug-in's JUCE keeps threads of its own; unloading it under
        // them would crash at exit, as hosts that never unload know.
    }

    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

ClapLibrary& library()
{
    static ClapLibrary instance;
    return instance;
}

// Input events: parameter values and modulation offsets, all at the block's start.
union Event
{
    clap_event_header_t header;
    clap_event_param_value value;
    clap_event_param_mod mod;
};

struct EventList
{
    std::vector<Event> events;

    static uint32_t size (const clap_input_events* list) { return (uint32_t) static_cast<const EventList*> (list->ctx)->events.size(); }
    static const clap_event_header_t* get (const clap_input_events* list, uint32_t index)
    {
        return &static_cast<const EventList*> (list->ctx)->events[index].header;
    }
    clap_input_events view() const { return { const_cast<EventList*> (this), size, get }; }
};

// A parameter event for no note in particular, at the block's start.
template <typename ParameterEvent>
ParameterEvent forEveryNote (uint16_t type, clap_id id)
{
    ParameterEvent e {};
    e.header = { sizeof (ParameterEvent), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    e.param_id = id;
    e.cookie = nullptr;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    return e;
}

Event paramEvent (clap_id id, double value)
{
    Event e {};
    e.value = forEveryNote<clap_event_param_value> (CLAP_EVENT_PARAM_VALUE, id);
    e.value.value = value;
    return e;
}

// A monophonic modulation offset, as a host modulator sends it.
Event modEvent (clap_id id, double amount)
{
    Event e {};
    e.mod = forEveryNote<clap_event_param_mod> (CLAP_EVENT_PARAM_MOD, id);
    e.mod.amount = amount;
    return e;
}

// Offsets by parameter id, sent with one block.
using Offsets = std::vector<std::pair<std::string, double>>;

// One plug-in instance with the extensions a host uses.
class ClapInstance
{
public:
    ClapInstance()
    {
        auto* factory = library().factory;
        if (factory == nullptr)
            return;
        plugin = factory->create_plugin (factory, &host, clapId.c_str());
        if (plugin == nullptr || ! plugin->init (plugin))
        {
            plugin = nullptr;
            return;
        }
        params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
        ports = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
        gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        remote = extension<clap_plugin_remote_controls_t> (CLAP_EXT_REMOTE_CONTROLS);
        if (remote == nullptr)
            remote = extension<clap_plugin_remote_controls_t> (CLAP_EXT_REMOTE_CONTROLS_COMPAT);
    }
    ~ClapInstance()
    {
        if (plugin == nullptr)
            return;
        if (active)
            plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // The CLAP ids by the plug-in's parameter names.
    std::map<std::string, clap_param_info_t> paramsByName() const
    {
        std::map<std::string, clap_param_info_t> byName;
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};
            if (params->get_info (plugin, i, &info))
                byName[info.name] = info;
        }
        return byName;
    }

    clap_id idOf (const std::string& parameterId) const
    {
        static const std::map<std::string, std::string> names {
            { "rate", "Rate (Hz)" }, { "depth", "Depth" }, { "mix", "Mix" }, { "skew", "Skew (LDR gamma)" },
            { "attackTau", "Attack Tau (s)" }, { "releaseTau", "Release Tau (s)" }, { "feedback", "Feedback" },
            { "stereoMode", "Stereo Mode" }, { "bias", "Bias" },
        };
        const auto all = paramsByName();
        const auto found = all.find (names.at (parameterId));
        return found == all.end() ? CLAP_INVALID_ID : found->second.id;
    }

    std::map<std::string, double> values() const
    {
        std::map<std::string, double> result;
        for (const auto& [name, info] : paramsByName())
            params->get_value (plugin, info.id, &result[name]);
        return result;
    }

    bool activate (double sampleRate, uint32_t maxFrames)
    {
        active = plugin->activate (plugin, sampleRate, 1, maxFrames);
        return active;
    }

    // Renders blocks on a thread of its own (the audio thread); changes
    // (block index, settings) arrive as parameter events with that block.
    // Offsets (block index, offsets) arrive as modulation events after the
    // block's value events. asAudioThread false plays a host that calls
    // process from a thread it does not report as its audio thread.
    Audio render (const Audio& input, uint32_t blockSize, const std::vector<std::pair<size_t, Settings>>& changes = {},
                  const std::vector<std::pair<size_t, Offsets>>& modulations = {}, bool asAudioThread = true)
    {
        std::map<size_t, EventList> eventsByBlock;
        for (const auto& [block, settings] : changes)
            for (const auto& [id, value] : settings)
                eventsByBlock[block].events.push_back (paramEvent (idOf (id), value));
        for (const auto& [block, offsets] : modulations)
            for (const auto& [id, amount] : offsets)
                eventsByBlock[block].events.push_back (modEvent (id == "unknown" ? 0x7ffffff0 : idOf (id), amount));

        Audio output = input;
        std::thread audio ([&]
        {
            onAudioThread = asAudioThread;
            plugin->start_processing (plugin);
            std::vector<float> in[2], out[2];
            for (int c = 0; c < 2; ++c)
            {
                in[c].resize (blockSize);
                out[c].resize (blockSize);
            }
            float* inPointers[2] { in[0].data(), in[1].data() };
            float* outPointers[2] { out[0].data(), out[1].data() };
            const EventList none;
            const clap_output_events_t outEvents { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };

            // A host's output buffers hold whatever it left in them: noise here.
            std::mt19937 leftovers (99);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            for (size_t start = 0, block = 0; start < input[0].size(); start += blockSize, ++block)
            {
                // The last block holds what is left of the input.
                const auto frames = (uint32_t) std::min<size_t> (blockSize, input[0].size() - start);
                for (size_t c = 0; c < 2; ++c)
                {
                    std::copy_n (input[c].begin() + (long) start, frames, in[c].begin());
                    std::generate (out[c].begin(), out[c].end(), [&] { return noise (leftovers); });
                }
                const auto found = eventsByBlock.find (block);
                const auto inEvents = (found != eventsByBlock.end() ? found->second : none).view();

                clap_audio_buffer_t inBuffer { inPointers, nullptr, 2, 0, 0 };
                clap_audio_buffer_t outBuffer { outPointers, nullptr, 2, 0, 0 };
                clap_process_t process {};
                process.steady_time = (int64_t) start;
                process.frames_count = frames;
                process.audio_inputs = &inBuffer;
                process.audio_inputs_count = 1;
                process.audio_outputs = &outBuffer;
                process.audio_outputs_count = 1;
                process.in_events = &inEvents;
                process.out_events = &outEvents;
                if (asAudioThread)
                {
                    const sternhall::test::RealtimeSection audioThread;
                    plugin->process (plugin, &process);
                }
                else
                {
                    plugin->process (plugin, &process); // no audio thread: not real-time
                }

                for (size_t c = 0; c < 2; ++c)
                    std::copy_n (out[c].begin(), frames, output[c].begin() + (long) start);
            }
            plugin->stop_processing (plugin);
            onAudioThread = false;
        });
        audio.join();
        return output;
    }

    std::vector<uint8_t> saveState() const
    {
        std::vector<uint8_t> bytes;
        const clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                      {
                                          auto& out = *static_cast<std::vector<uint8_t>*> (s->ctx);
                                          out.insert (out.end(), static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
                                          return (int64_t) size;
                                      } };
        EXPECT_TRUE (state->save (plugin, &stream));
        return bytes;
    }

    bool loadState (const std::vector<uint8_t>& bytes) const
    {
        struct Reader { const std::vector<uint8_t>& bytes; size_t position = 0; } reader { bytes };
        const clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
                                      {
                                          auto& r = *static_cast<Reader*> (s->ctx);
                                          const auto count = std::min<uint64_t> (size, r.bytes.size() - r.position);
                                          std::memcpy (data, r.bytes.data() + r.position, count);
                                          r.position += count;
                                          return (int64_t) count;
                                      } };
        return state->load (plugin, &stream);
    }

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_remote_controls_t* remote = nullptr;
    bool active = false;
};

// One value per parameter, on its step grid, so both formats land on it.
const Settings settings {
    { "rate", 1.25f }, { "depth", 0.8f }, { "mix", 0.5f }, { "skew", 0.9f }, { "attackTau", 0.002f },
    { "releaseTau", 0.1f }, { "feedback", 0.4f }, { "stereoMode", 1.0f }, { "bias", 0.3f },
};
const Settings laterChange { { "rate", 3.5f }, { "stereoMode", 0.0f }, { "feedback", 0.9f } };
} // namespace

class ClapHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (library().library, nullptr) << clapUnderTest() << ": " << dlerror();
        ASSERT_NE (library().entry, nullptr) << "no clap_entry";
        ASSERT_NE (library().factory, nullptr) << "no plug-in factory";
        ASSERT_NE (instance.plugin, nullptr) << "the plug-in did not initialise";
    }

    sternhall::test::ScopedHome home;
    ClapInstance instance;
};

TEST_F (ClapHostTest, DescribesOneStereoPhaserEffect)
{
    const auto* factory = library().factory;
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (std::string (d->id), clapId);
    EXPECT_STREQ (d->name, "Sternhall Phaser");
    EXPECT_STREQ (d->vendor, "Quorvane");
    EXPECT_STREQ (d->version, STERNHALL_VERSION);
    std::vector<std::string> features;
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_PHASER, CLAP_PLUGIN_FEATURE_STEREO }));
    EXPECT_EQ (factory->create_plugin (factory, &host, "com.quorvane.no-such-plugin"), nullptr);

    ASSERT_NE (instance.ports, nullptr);
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (instance.ports->count (instance.plugin, isInput), 1u) << (isInput ? "inputs" : "outputs");
        clap_audio_port_info_t info {};
        ASSERT_TRUE (instance.ports->get (instance.plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
    }
}

TEST_F (ClapHostTest, ParametersWithTheirPlainRangesDefaultsAndTexts)
{
    // Stereo Mode is stepped (a host offers its two choices, never a value
    // between them) and the only one a host cannot modulate.
    struct Expected { const char* name; double min, max, def; const char* defaultText; bool stepped; bool modulatable; };
    const Expected expected[] {
        { "Rate (Hz)", 0.01, 10.0, 0.2, "0.20 Hz", false, true },
        { "Depth", 0.0, 1.0, 1.0, "1.00", false, true },
        { "Mix", 0.0, 1.0, 0.7, "0.70", false, true },
        { "Skew (LDR gamma)", 0.2, 1.1, 0.65, "0.65", false, true },
        { "Attack Tau (s)", 0.0001, 0.05, 0.014, "0.0140 s", false, true },
        { "Release Tau (s)", 0.0001, 0.2, 0.04, "0.0400 s", false, true },
        { "Feedback", 0.0, 0.95, 0.8, "0.80", false, true },
        { "Stereo Mode", 0.0, 1.0, 0.0, "Hardware", true, false },
        { "Bias", 0.25, 0.5, 0.35, "0.350", false, true },
    };
    ASSERT_NE (instance.params, nullptr);
    ASSERT_EQ (instance.params->count (instance.plugin), 9u);
    for (uint32_t i = 0; i < 9; ++i)
    {
        const auto& e = expected[i];
        clap_param_info_t info {};
        ASSERT_TRUE (instance.params->get_info (instance.plugin, i, &info));
        EXPECT_STREQ (info.name, e.name);
        EXPECT_NEAR (info.min_value, e.min, 1e-6) << e.name;
        EXPECT_NEAR (info.max_value, e.max, 1e-6) << e.name;
        EXPECT_NEAR (info.default_value, e.def, 1e-6) << e.name;
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE) << e.name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, e.stepped) << e.name;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_MODULATABLE) != 0, e.modulatable) << e.name;
        EXPECT_EQ (info.flags & (CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID | CLAP_PARAM_IS_MODULATABLE_PER_KEY), 0u) << e.name;

        double value = -1.0;
        ASSERT_TRUE (instance.params->get_value (instance.plugin, info.id, &value));
        EXPECT_NEAR (value, e.def, 1e-6) << e.name;
        char text[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (instance.params->value_to_text (instance.plugin, info.id, value, text, sizeof (text)));
        EXPECT_STREQ (text, e.defaultText);
    }

    char text[CLAP_NAME_SIZE] {};
    EXPECT_TRUE (instance.params->value_to_text (instance.plugin, instance.idOf ("stereoMode"), 1.0, text, sizeof (text)));
    EXPECT_STREQ (text, "Dual LFO");
}

TEST_F (ClapHostTest, RemoteControlsPageHoldsTheEightKnobsInTheWindowsOrder)
{
    ASSERT_NE (instance.remote, nullptr);
    ASSERT_EQ (instance.remote->count (instance.plugin), 1u);
    clap_remote_controls_page_t page {};
    ASSERT_TRUE (instance.remote->get (instance.plugin, 0, &page));
    EXPECT_STREQ (page.page_name, "Phaser");
    const char* knobs[] { "rate", "depth", "mix", "skew", "attackTau", "releaseTau", "feedback", "bias" };
    for (size_t i = 0; i < CLAP_REMOTE_CONTROLS_COUNT; ++i)
        EXPECT_EQ (page.param_ids[i], instance.idOf (knobs[i])) << "slot " << i;
    EXPECT_FALSE (instance.remote->get (instance.plugin, 1, &page));
}

// The same audio as the VST3 at two rates and block sizes, with settings sent
// as parameter events and a change in mid-stream.
TEST_F (ClapHostTest, RendersTheSameSamplesAsTheVst3)
{
    struct Case { double sampleRate; uint32_t blockSize; };
    for (const auto& c : { Case { 44100.0, 64 }, Case { 96000.0, 512 } })
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, blocks of " + std::to_string (c.blockSize));
        ClapInstance clap;
        ASSERT_TRUE (clap.activate (c.sampleRate, c.blockSize));
        const auto input = sternhall::test::noise (21, (size_t) c.blockSize * 40);
        const std::vector<std::pair<size_t, Settings>> changes { { 0, settings }, { 17, laterChange } };
        const auto clapOutput = clap.render (input, c.blockSize, changes);

        sternhall::test::Vst3Reference vst3 (c.sampleRate, (int) c.blockSize);
        ASSERT_NE (vst3.plugin, nullptr);
        sternhall::test::expectSameAudio (clapOutput, vst3.render (input, changes));
        EXPECT_NE (clapOutput, input) << "the phaser changed the sound";
    }
}

// The golden renders (GoldenRenders.h): the defaults, Dual LFO, and each
// factory preset as a host loads its state, at 44.1 and 48 kHz in blocks of
// 256 and 1024.
TEST_F (ClapHostTest, PlaysTheGoldenRenders)
{
    sternhall::test::expectTheGoldenRenders ([] (const sternhall::test::GoldenCase& c, const Audio& input) -> Audio
    {
        ClapInstance clap;
        if (c.through != "defaults" && c.through != "defaults, Dual LFO")
        {
            for (const auto& preset : sternhall::factoryPresets())
                if (c.through == preset.displayName
                    && ! clap.loadState (std::vector<uint8_t> (preset.data, preset.data + preset.size)))
                    return {};
        }
        if (! clap.activate (c.sampleRate, (uint32_t) c.blockSize))
            return {};
        const std::vector<std::pair<size_t, Settings>> changes { { 0, { { "stereoMode", 1.0f } } } };
        return clap.render (input, (uint32_t) c.blockSize, c.through == "defaults, Dual LFO" ? changes : decltype (changes) {});
    });
}

TEST_F (ClapHostTest, StateRestoresIntoAFreshInstance)
{
    ASSERT_NE (instance.state, nullptr);
    ASSERT_TRUE (instance.activate (48000.0, 256));
    const auto input = sternhall::test::noise (22, 256 * 20);
    instance.render (input, 256, { { 0, settings } });
    const auto saved = instance.saveState();
    ASSERT_GT (saved.size(), 8u);
    EXPECT_EQ (std::string (saved.begin(), saved.begin() + 4), "VC2!") << "the same state block as the VST3 and LV2";

    ClapInstance fresh;
    ASSERT_TRUE (fresh.loadState (saved));
    EXPECT_EQ (fresh.values(), instance.values());
    EXPECT_EQ (fresh.saveState(), saved);

    // Same audio from the restored settings as from the events.
    ClapInstance viaEvents;
    ASSERT_TRUE (fresh.activate (48000.0, 256));
    ASSERT_TRUE (viaEvents.activate (48000.0, 256));
    sternhall::test::expectSameAudio (fresh.render (input, 256), viaEvents.render (input, 256, { { 0, settings } }));
}

TEST_F (ClapHostTest, BadStateAndBadCallsChangeNothing)
{
    ASSERT_TRUE (instance.activate (48000.0, 256));
    instance.render (sternhall::test::noise (23, 256), 256, { { 0, settings } });
    const auto before = instance.values();

    EXPECT_FALSE (instance.loadState ({})) << "an empty state is refused";
    const std::string notAState = "this is not a state block";
    instance.loadState ({ notAState.begin(), notAState.end() });
    std::vector<uint8_t> truncated = instance.saveState();
    truncated.resize (truncated.size() / 2);
    instance.loadState (truncated);
    EXPECT_EQ (instance.values(), before) << "a malformed state changes nothing";

    // An unknown parameter id: refused by the plug-in's own checks, and an
    // event carrying one is ignored.
    char text[CLAP_NAME_SIZE] {};
    double value = 0.0;
    const clap_id unknown = 0x7ffffff0;
    EXPECT_FALSE (instance.params->value_to_text (instance.plugin, unknown, 0.5, text, sizeof (text)));
    EXPECT_FALSE (instance.params->get_value (instance.plugin, unknown, &value));
    EventList list;
    list.events.push_back (paramEvent (unknown, 0.5));
    const clap_output_events_t out { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };
    const auto in = list.view();
    std::thread flush ([&] { onAudioThread = true; instance.params->flush (instance.plugin, &in, &out); });
    flush.join();
    EXPECT_EQ (instance.values(), before);

    // A call from the wrong thread (the parameter count belongs to the main
    // thread) is answered all the same; a sample rate of zero is refused.
    uint32_t countFromAudioThread = 0;
    std::thread wrong ([&] { onAudioThread = true; countFromAudioThread = instance.params->count (instance.plugin); });
    wrong.join();
    EXPECT_EQ (countFromAudioThread, 9u);
    ClapInstance zeroRate;
    EXPECT_FALSE (zeroRate.activate (0.0, 256));
}

namespace
{
// The plug-in's window shown inside an X11 window of the host's, once it is
// there; closed again, once it has gone, before the host's window goes.
Window showInAHostWindow (ClapInstance& instance, Display* display, uint32_t width, uint32_t height)
{
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
    XMapWindow (display, parent);
    // Made on the server before the plug-in, on a connection of its own, is
    // told of it: flushing alone lets its request overtake ours.
    XSync (display, False);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    EXPECT_TRUE (instance.gui->set_parent (instance.plugin, &window));
    EXPECT_TRUE (instance.gui->show (instance.plugin));
    EXPECT_TRUE (sternhall::test::waitForChildWindow (display, parent)) << "the plug-in's window did not appear";
    return parent;
}

void closeTheHostWindow (ClapInstance& instance, Display* display, Window parent)
{
    instance.gui->hide (instance.plugin);
    instance.gui->destroy (instance.plugin);
    EXPECT_TRUE (sternhall::test::waitForChildWindow (display, parent, {}, false)) << "the plug-in's window stayed";
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
} // namespace

TEST_F (ClapHostTest, OpensTheWindowOnX11AtItsSize)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE (instance.gui, nullptr);
    EXPECT_TRUE (instance.gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (instance.gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (instance.gui->get_size (instance.plugin, &width, &height));
    EXPECT_EQ (width, 740u);
    EXPECT_EQ (height, 302u);
    EXPECT_FALSE (instance.gui->can_resize (instance.plugin));

    // A HiDPI host's scale: taken (twice the size), or refused as X11 allows,
    // the window then taking the desktop's scale itself.
    if (instance.gui->set_scale (instance.plugin, 2.0))
    {
        ASSERT_TRUE (instance.gui->get_size (instance.plugin, &width, &height));
        EXPECT_EQ (width, 1480u);
        EXPECT_EQ (height, 604u);
        EXPECT_TRUE (instance.gui->set_scale (instance.plugin, 1.0));
        ASSERT_TRUE (instance.gui->get_size (instance.plugin, &width, &height));
    }
    else
    {
        std::cout << "set_scale (2) refused\n";
    }
    EXPECT_EQ (width, 740u);
    EXPECT_EQ (height, 302u);

    closeTheHostWindow (instance, display, showInAHostWindow (instance, display, width, height));
}

// A host that calls process from a thread it does not report as its audio
// thread (Qtractor does while exporting) is told so once by each instance,
// never once per block, and one instance's report does not silence
// another's; the renders sound as they would from the audio thread.
TEST_F (ClapHostTest, ProcessFromAnUnexpectedThreadIsReportedOncePerInstance)
{
    ASSERT_TRUE (instance.activate (48000.0, 256));
    const int before = logLines.load();
    const auto input = sternhall::test::noise (24, 256 * 50);
    const auto fromElsewhere = instance.render (input, 256, { { 0, settings } }, {}, false);
    EXPECT_EQ (logLines.load() - before, 1) << "50 blocks";

    const int afterFirst = logLines.load();
    ClapInstance second;
    ASSERT_TRUE (second.activate (48000.0, 256));
    second.render (input, 256, { { 0, settings } }, {}, false);
    EXPECT_EQ (logLines.load() - afterFirst, 1) << "a second instance, 50 blocks more";

    ClapInstance proper;
    ASSERT_TRUE (proper.activate (48000.0, 256));
    sternhall::test::expectSameAudio (fromElsewhere, proper.render (input, 256, { { 0, settings } }));
}

namespace
{
Settings with (Settings base, const std::string& id, float value)
{
    for (auto& [name, v] : base)
        if (name == id)
            v = value;
    return base;
}
} // namespace

// A host's modulation offset plays exactly as the parameter set to value +
// offset, held to the range, for each of the eight; the parameter's value,
// what the host reads back, never includes it.
TEST_F (ClapHostTest, ModulationPlaysAsTheValuePlusTheOffset)
{
    struct Case { const char* id; double offset; float playsAs; };
    const Case cases[] {
        { "rate", 0.5, 1.75f }, { "depth", -0.3, 0.5f }, { "mix", 0.25, 0.75f }, { "skew", -0.2, 0.7f },
        { "attackTau", 0.01, 0.012f }, { "releaseTau", -0.05, 0.05f }, { "feedback", 0.3, 0.7f }, { "bias", 0.1, 0.4f },
        // past the range's edges: the edge
        { "rate", 25.0, 10.0f }, { "depth", -4.0, 0.0f }, { "feedback", 1.0, 0.95f }, { "bias", -1.0, 0.25f },
    };
    const auto input = sternhall::test::noise (25, 128 * 30);
    for (const auto& [id, offset, playsAs] : cases)
    {
        SCOPED_TRACE (std::string (id) + " + " + std::to_string (offset));
        ClapInstance modulated, set;
        ASSERT_TRUE (modulated.activate (44100.0, 128));
        ASSERT_TRUE (set.activate (44100.0, 128));
        const auto unmodulatedValues = [&]
        {
            ClapInstance plain;
            EXPECT_TRUE (plain.activate (44100.0, 128));
            plain.render (input, 128, { { 0, settings } });
            return plain.values();
        }();

        const auto withOffset = modulated.render (input, 128, { { 0, settings } }, { { 0, { { id, offset } } } });
        const auto atTheValue = set.render (input, 128, { { 0, with (settings, id, playsAs) } });
        sternhall::test::expectSameAudio (withOffset, atTheValue);
        EXPECT_EQ (modulated.values(), unmodulatedValues) << "get_value reports the value without the offset";
    }
}

// Offsets that are not numbers, for no parameter, or for Stereo Mode are
// ignored; an offset of zero returns the sound to the unmodulated bits, and
// the saved state is byte for byte what it was before modulation began.
TEST_F (ClapHostTest, IgnoredOffsetsAndTheEndOfModulation)
{
    const auto input = sternhall::test::noise (26, 128 * 40);
    ClapInstance reference;
    ASSERT_TRUE (reference.activate (44100.0, 128));
    const auto unmodulated = reference.render (input, 128, { { 0, settings } });

    const Offsets ignored {
        { "rate", std::numeric_limits<double>::quiet_NaN() }, { "mix", std::numeric_limits<double>::infinity() },
        { "feedback", -std::numeric_limits<double>::infinity() }, { "stereoMode", 1.0 }, { "unknown", 0.5 },
    };
    ClapInstance bad;
    ASSERT_TRUE (bad.activate (44100.0, 128));
    sternhall::test::expectSameAudio (bad.render (input, 128, { { 0, settings } }, { { 0, ignored } }), unmodulated);

    // Modulated from block 5 to block 19, then offsets of zero: every block
    // is what automation to the same values at the same blocks gives, so from
    // block 20 the engine plays the unmodulated values again; the saved state
    // never saw the offsets.
    ClapInstance modulated, automated;
    ASSERT_TRUE (modulated.activate (44100.0, 128));
    ASSERT_TRUE (automated.activate (44100.0, 128));
    modulated.render (sternhall::test::noise (27, 128), 128, { { 0, settings } });
    automated.render (sternhall::test::noise (27, 128), 128, { { 0, settings } });
    const auto before = modulated.saveState();

    const Offsets on { { "rate", 2.0 }, { "mix", -0.2 }, { "bias", 0.05 } };
    const Offsets off { { "rate", 0.0 }, { "mix", 0.0 }, { "bias", 0.0 } };
    const auto viaModulation = modulated.render (input, 128, {}, { { 5, on }, { 20, off } });
    const Settings moved { { "rate", 3.25f }, { "mix", 0.3f }, { "bias", 0.35f } };
    const Settings back { { "rate", 1.25f }, { "mix", 0.5f }, { "bias", 0.3f } };
    const auto viaAutomation = automated.render (input, 128, { { 5, moved }, { 20, back } });

    sternhall::test::expectSameAudio (viaModulation, viaAutomation);
    EXPECT_EQ (modulated.saveState(), before);
    EXPECT_EQ (automated.saveState(), before) << "automation back to the same values saves the same state";
}

// The window shown while the host automates every block and modulates: what
// plays is what the same events play without a window (the real-time test
// host runs this too: no allocation or system call on the audio thread while
// the window follows the parameters).
TEST_F (ClapHostTest, AutomationAndModulationWithTheWindowShown)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NE (instance.gui, nullptr);
    ASSERT_TRUE (instance.gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
    const Window parent = showInAHostWindow (instance, display, 740, 302);

    std::vector<std::pair<size_t, Settings>> automation;
    std::vector<std::pair<size_t, Offsets>> modulation;
    for (size_t block = 0; block < 40; ++block)
    {
        automation.emplace_back (block, Settings { { "rate", 0.5f + 0.25f * (float) (block % 8) }, { "depth", block % 2 == 0 ? 0.4f : 0.8f },
                                                   { "stereoMode", block % 10 < 5 ? 0.0f : 1.0f } });
        modulation.emplace_back (block, Offsets { { "mix", block % 3 == 0 ? 0.2 : -0.1 } });
    }
    const auto input = sternhall::test::noise (28, 128 * 40);
    ASSERT_TRUE (instance.activate (44100.0, 128));
    const auto withWindow = instance.render (input, 128, automation, modulation);

    closeTheHostWindow (instance, display, parent);

    ClapInstance windowless;
    ASSERT_TRUE (windowless.activate (44100.0, 128));
    sternhall::test::expectSameAudio (withWindow, windowless.render (input, 128, automation, modulation));
}
