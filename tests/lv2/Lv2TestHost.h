#pragma once

// The small LV2 host the LV2 tests drive the bundle with, through lilv, the
// reference LV2 host library: urid:map/unmap, options,
// bufs:boundedBlockLength, the nine parameters as input control ports set as
// a host's controls set them, state as hosts save it, and the plug-in's window
// as its X11 UI. What it offers can be cut down to what sparer hosts give
// (HostOffer): no feature, no atom port, options without their end.

#include "AudioCompare.h"
#include "GuardedMemory.h"
#include "TestSupport.h"
#include "realtime/RealtimeSection.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lv2host
{
inline const std::string pluginUri = "urn:quorvane:lv2:sternhall-phaser";
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 256;
inline constexpr int numBlocks = 24;

// One value per parameter, each on its parameter's step grid, so the two
// formats' conversions land on the same value.
inline const std::vector<std::pair<std::string, float>> settings {
    { "rate", 1.25f }, { "depth", 0.8f }, { "mix", 0.5f }, { "skew", 0.9f }, { "attackTau", 0.002f },
    { "releaseTau", 0.1f }, { "feedback", 0.4f }, { "stereoMode", 1.0f }, { "bias", 0.3f },
};

// Thread-safe, as hosts' maps are: a plug-in may map from any thread.
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::scoped_lock lock (mutex);
        const auto [it, added] = ids.try_emplace (uri, (LV2_URID) (uris.size() + 1));
        if (added)
            uris.push_back (it->first);
        return it->second;
    }
    const char* unmap (LV2_URID id) const
    {
        const std::scoped_lock lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeatureData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    mutable std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;   // unmapped strings stay where they are as it grows
};

using sternhall::test::Audio;
using sternhall::test::expectSameAudio;

inline Audio noise (unsigned seed)
{
    return sternhall::test::noise (seed, blockSize * numBlocks);
}

struct Nodes
{
    explicit Nodes (LilvWorld* w) : world (w) {}
    ~Nodes() { freeAll(); }
    void freeAll()
    {
        for (auto* node : owned)
            lilv_node_free (node);
        owned.clear();
    }
    const LilvNode* uri (const std::string& text) { return owned.emplace_back (lilv_new_uri (world, text.c_str())); }

    LilvWorld* world;
    std::vector<LilvNode*> owned;
};

// A lilv world that knows the system's LV2 specifications and exactly one
// plug-in bundle: an installed copy has the same URI, and lilv keeps the
// first bundle it meets with a URI, so no other bundle naming it is loaded.
class Lv2World
{
public:
    explicit Lv2World (const juce::File& bundle)
    {
        for (const auto& other : juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (! other.getChildFile ("manifest.ttl").loadFileAsString().contains (juce::String (pluginUri)))
                loadBundle (other);
        loadBundle (bundle);
        lilv_world_load_specifications (world);
        lilv_world_load_plugin_classes (world);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), nodes.uri (pluginUri));
        // Reads the plug-in's own Turtle files (parameters, presets) into the world.
        if (plugin != nullptr)
            lilv_plugin_get_num_ports (plugin);
    }

    // The URI lilv gives a bundle folder (a file URI ending in a slash).
    std::string bundleUri (const juce::File& bundle)
    {
        LilvNode* node = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
        std::string text = lilv_node_as_uri (node);
        lilv_node_free (node);
        return text;
    }

    void loadBundle (const juce::File& bundle)
    {
        LilvNode* uri = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, uri);
        lilv_node_free (uri);
    }

    ~Lv2World()
    {
        nodes.freeAll(); // before the world that made them
        lilv_world_free (world);
    }

    LilvWorld* const world = lilv_world_new();
    Nodes nodes { world };
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
};

// How a host passes the maximum block length: the atom type and its size.
struct BlockLengthOption
{
    const char* type = LV2_ATOM__Int;
    uint32_t size = sizeof (int32_t);
};

// What a host gives the plug-in. The defaults are what jalv, Ardour and
// Carla give; PipeWire's filter-chain connects no atom port, GStreamer gives
// no options, lv2apply and ecasound give no feature at all, and guitarix ends
// its options array without the terminating entry.
struct HostOffer
{
    BlockLengthOption blockLength {};
    bool connectControlPorts = true;
    bool urids = true;                 // urid:map and urid:unmap
    bool options = true;
    bool terminateOptions = true;
    bool boundedBlockLength = true;
    bool connectAtomPorts = true;
    bool connectLeftInput = true;
    bool connectLeftOutput = true;
    double rate = sampleRate;
    int64_t maxBlockLength = blockSize;
};

// One running instance with its ports connected, processing whole blocks.
// The parameters' control ports start at their declared defaults, as in a host.
class Lv2Instance
{
public:
    explicit Lv2Instance (Lv2World& w, BlockLengthOption blockLength = {}, bool connectControlPorts = true)
        : Lv2Instance (w, HostOffer { blockLength, connectControlPorts })
    {
    }

    Lv2Instance (Lv2World& w, const HostOffer& offerIn)
        : lv2 (w), offer (offerIn), connectControls (offerIn.connectControlPorts),
          maxBlock (offerIn.maxBlockLength), rateOption ((float) offerIn.rate)
    {
        // Little-endian: the first four bytes of the 64-bit value are the 32-bit one.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), offer.blockLength.size, map (offer.blockLength.type), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), offer.blockLength.size, map (offer.blockLength.type), &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &rateOption },
        };
        if (offer.terminateOptions)
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        const auto optionBytes = options.size() * sizeof (LV2_Options_Option);
        guardedOptions = std::make_unique<sternhall::test::BytesBeforeAGuardPage> (optionBytes);
        sternhall::test::guardedCopy (*guardedOptions, options.data(), options.size());

        if (offer.urids)
        {
            features.push_back ({ LV2_URID__map, &lv2.urids.mapFeatureData });
            features.push_back ({ LV2_URID__unmap, &lv2.urids.unmapFeatureData });
        }
        if (offer.options)
            features.push_back ({ LV2_OPTIONS__options, guardedOptions->data() });
        if (offer.boundedBlockLength)
            features.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        for (auto& f : features)
            featureList.push_back (&f);
        featureList.push_back (nullptr);

        instance = lilv_plugin_instantiate (lv2.plugin, offer.rate, featureList.data());
        if (instance == nullptr)
            return;
        connectPorts();
        lilv_instance_activate (instance);
    }

    ~Lv2Instance()
    {
        if (instance == nullptr)
            return;
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    LV2_URID map (const char* uri) { return lv2.urids.map (uri); }

    // Sets the parameters' control ports, as a host's controls, automation
    // or preset do; the plug-in reads them at the next block.
    void setPorts (const std::vector<std::pair<std::string, float>>& values)
    {
        for (const auto& [symbol, value] : values)
        {
            ASSERT_EQ (controls.count (symbol), 1u) << "a control port " << symbol;
            controls[symbol] = value;
        }
    }

    // Port values as lilv hands them over (lilv_state_emit_port_values).
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& instance = *static_cast<Lv2Instance*> (self);
        if (type == instance.map (LV2_ATOM__Float) && size == sizeof (float) && instance.controls.count (symbol) == 1)
        {
            instance.controls[symbol] = *static_cast<const float*> (value);
            ++instance.portValuesSet;
        }
    }

    // The state as a host saves it for a session: the plug-in's own state and
    // the control ports' values.
    LilvState* saveState()
    {
        return lilv_state_new_from_instance (lv2.plugin, instance, &lv2.urids.mapFeatureData, nullptr, nullptr, nullptr, nullptr,
                                             getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    // Restores a session's or preset's state as hosts do: the port values
    // into the host's controls, the rest through the plug-in's state interface.
    void restoreState (const LilvState* state)
    {
        lilv_state_restore (state, instance, setPortValue, this, 0, nullptr);
    }

    // What a host does on saving a session and opening it again: the other
    // instance's state, as saveState() gives it, restored into this one.
    bool restoreFrom (Lv2Instance& other)
    {
        LilvState* state = other.saveState();
        if (state == nullptr)
            return false;
        restoreState (state);
        lilv_state_free (state);
        return true;
    }

    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& instance = *static_cast<Lv2Instance*> (self);
        const auto found = instance.controls.find (symbol);
        if (found == instance.controls.end())
            return nullptr;
        *size = sizeof (float);
        *type = instance.map (LV2_ATOM__Float);
        return &found->second;
    }

    // The index of the control port with this symbol.
    uint32_t portIndex (const std::string& symbol)
    {
        LilvNode* name = lilv_new_string (lv2.world, symbol.c_str());
        const auto* port = lilv_plugin_get_port_by_symbol (lv2.plugin, name);
        lilv_node_free (name);
        return port != nullptr ? lilv_port_get_index (lv2.plugin, port) : UINT32_MAX;
    }

    // The input in runs of framesPerRun (the last one shorter), at most
    // maxFramesPerRun; emptyRuns adds a run of no frames before each.
    Audio render (const Audio& input, size_t framesPerRun = blockSize, bool emptyRuns = false)
    {
        Audio output (2, std::vector<float> (input[0].size()));
        for (size_t start = 0; start < input[0].size(); start += framesPerRun)
        {
            const auto frames = std::min (framesPerRun, input[0].size() - start);
            if (emptyRuns)
                renderBlock (input, start, 0);
            renderBlock (input, start, frames);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n (outputBlock[c].begin(), frames, output[c].begin() + (long) start);
        }
        return output;
    }

    // As a host connects a port anew, or to NULL, between runs.
    void connect (uint32_t port, void* data) { lilv_instance_connect_port (instance, port, data); }

    // A parameter's control port connected elsewhere than the host's control.
    void connectParameterPort (const char* symbol, float* data)
    {
        LilvNode* name = lilv_new_string (lv2.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (lv2.plugin, name);
        lilv_node_free (name);
        ASSERT_NE (port, nullptr) << symbol;
        connect (lilv_port_get_index (lv2.plugin, port), data);
    }

    // Every parameter's control port connected to the one place given (the
    // host's controls keep their values).
    void connectParameterPortsTo (void* data)
    {
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (lv2.plugin); ++i)
            if (isParameterPort (lilv_plugin_get_port_by_index (lv2.plugin, i)))
                connect (i, data);
    }

    // The index of the first port of a class and direction.
    uint32_t firstPortOf (const char* portClass, bool input)
    {
        auto& nodes = lv2.nodes;
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (lv2.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (lv2.plugin, i);
            if (lilv_port_is_a (lv2.plugin, port, nodes.uri (portClass))
                && lilv_port_is_a (lv2.plugin, port, nodes.uri (input ? LV2_CORE__InputPort : LV2_CORE__OutputPort)))
                return i;
        }
        return UINT32_MAX;
    }

    // As render(), from a thread of its own, as a host's audio thread calls run().
    Audio renderOnAudioThread (const Audio& input)
    {
        Audio output;
        std::thread ([&] { output = render (input); }).join();
        return output;
    }

    // frames of the input from start; their output stays in the output ports.
    void renderBlock (const Audio& input, size_t start, size_t frames = blockSize)
    {
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (input[c].begin() + (long) start, frames, inputBlock[c].begin());
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
        out->atom = { (uint32_t) (controlOut.size() * sizeof (controlOut[0]) - sizeof (LV2_Atom)), map (LV2_ATOM__Chunk) };
        {
            const sternhall::test::RealtimeSection audioThread;
            lilv_instance_run (instance, (uint32_t) frames);
        }
        clearControlInput();
    }

    // The longest run render() can make: a whole input.
    static constexpr size_t maxFramesPerRun = (size_t) blockSize * numBlocks;

    float enabled = 1.0f;
    LilvInstance* instance = nullptr;
    std::map<std::string, float> controls; // by symbol; stable addresses
    int portValuesSet = 0;                  // values a state handed over

private:
    void clearControlInput()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (controlIn.data());
        in->atom = { sizeof (LV2_Atom_Sequence_Body), map (LV2_ATOM__Sequence) };
        in->body = { 0, 0 };
    }

    void connectPorts()
    {
        clearControlInput();
        auto& nodes = lv2.nodes;
        const auto* audioClass = nodes.uri (LV2_CORE__AudioPort);
        const auto* atomClass = nodes.uri (LV2_ATOM__AtomPort);
        const auto* inputClass = nodes.uri (LV2_CORE__InputPort);
        const auto* enabledPort = lilv_plugin_get_port_by_designation (lv2.plugin, inputClass, nodes.uri (LV2_CORE_PREFIX "enabled"));
        size_t audioIns = 0, audioOuts = 0;
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (lv2.plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (lv2.plugin, i);
            const bool isInput = lilv_port_is_a (lv2.plugin, port, inputClass);
            void* data = nullptr;
            if (lilv_port_is_a (lv2.plugin, port, audioClass))
            {
                const auto channel = (isInput ? audioIns++ : audioOuts++) % 2;
                const bool leftOut = channel == 0 && ! (isInput ? offer.connectLeftInput : offer.connectLeftOutput);
                data = leftOut ? nullptr : isInput ? inputBlock[channel].data() : outputBlock[channel].data();
            }
            else if (lilv_port_is_a (lv2.plugin, port, atomClass))
                data = ! offer.connectAtomPorts ? nullptr : isInput ? controlIn.data() : controlOut.data();
            else if (port == enabledPort)
                data = &enabled;
            else if (isParameterPort (port))
                data = connectControls ? &controlFor (port) : nullptr;
            else
                data = &controlScratch.emplace_back (0.0f); // latency out, free-wheeling in
            lilv_instance_connect_port (instance, i, data);
        }
    }

    bool isParameterPort (const LilvPort* port)
    {
        auto& nodes = lv2.nodes;
        return lilv_port_is_a (lv2.plugin, port, nodes.uri (LV2_CORE__ControlPort))
            && lilv_port_is_a (lv2.plugin, port, nodes.uri (LV2_CORE__InputPort))
            && ! lilv_port_has_property (lv2.plugin, port, nodes.uri (LV2_PORT_PROPS__notOnGUI));
    }

    float& controlFor (const LilvPort* port)
    {
        LilvNode* defaultValue = nullptr;
        lilv_port_get_range (lv2.plugin, port, &defaultValue, nullptr, nullptr);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (lv2.plugin, port));
        auto& control = controls[symbol];
        control = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        lilv_node_free (defaultValue);
        return control;
    }

    Lv2World& lv2;
    const HostOffer offer;
    const bool connectControls;
    int64_t maxBlock, minBlock = 1;
    float rateOption;
    std::vector<LV2_Options_Option> options;
    std::unique_ptr<sternhall::test::BytesBeforeAGuardPage> guardedOptions; // what the plug-in is given
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    std::array<std::vector<float>, 2> inputBlock { std::vector<float> (maxFramesPerRun), std::vector<float> (maxFramesPerRun) };
    std::array<std::vector<float>, 2> outputBlock { std::vector<float> (maxFramesPerRun), std::vector<float> (maxFramesPerRun) };
    std::vector<uint64_t> controlIn = std::vector<uint64_t> (1024);
    std::vector<uint64_t> controlOut = std::vector<uint64_t> (1024);
    std::deque<float> controlScratch; // stable addresses
};

// The bundle under test: the one this build made, or (STERNHALL_LV2_BUNDLE)
// the one unpacked from the .deb.
inline juce::File bundleUnderTest()
{
    if (const char* path = std::getenv ("STERNHALL_LV2_BUNDLE"); path != nullptr && *path != '\0')
        return juce::File (path);
    return juce::File (STERNHALL_BUILT_LV2_BUNDLE);
}

// What the plug-in window told the host: port writes and touches.
struct WindowMessages
{
    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    Lv2Instance* host = nullptr; // where set, a write moves that host's control

    static void write (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        auto& messages = *static_cast<WindowMessages*> (self);
        if (protocol != 0 || size != sizeof (float))
            return;
        const auto value = *static_cast<const float*> (data);
        messages.writes.emplace_back (port, value);
        if (messages.host != nullptr)
            for (auto& [symbol, control] : messages.host->controls)
                if (messages.host->portIndex (symbol) == port)
                    control = value;
    }

    static void touch (LV2UI_Feature_Handle self, uint32_t port, bool grabbed)
    {
        static_cast<WindowMessages*> (self)->touches.emplace_back (port, grabbed);
    }
};

// A turn of the mouse wheel over a point of the window, as the X server
// delivers it.
inline void wheelAt (Display* display, Window window, int x, int y, unsigned button)
{
    for (const bool press : { true, false })
    {
        XEvent event {};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = button;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XFlush (display);
}

// The plug-in window as a host opens it: the UI library loaded, embedded in
// a window of the host's, given the instance (instance-access), resize and
// touch; idle() runs its events. A host that writes the window's port
// writes into its controls does so through setsPorts.
class PluginWindow
{
public:
    PluginWindow (Display* displayIn, Lv2World& lv2, Lv2Instance& instanceIn, bool hostSetsPortsOnWrites = false)
        : display (displayIn), instance (instanceIn)
    {
        if (hostSetsPortsOnWrites)
            messages.host = &instance;
        LilvUIs* uis = lilv_plugin_get_uis (lv2.plugin);
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
        library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free (binary);
        lilv_uis_free (uis);
        if (library == nullptr)
        {
            problem = dlerror();
            lilv_free (bundle);
            return;
        }
        const auto descriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        descriptor = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;
        if (descriptor == nullptr)
        {
            problem = "no lv2ui_descriptor";
            lilv_free (bundle);
            return;
        }

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 200, 200, 0, 0, 0);
        XMapWindow (display, parent);
        // Made on the server before the plug-in, on a connection of its own,
        // is told of it: flushing alone lets its request overtake ours.
        XSync (display, False);

        map = { LV2_URID__map, &lv2.urids.mapFeatureData };
        access = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.instance) };
        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        resizeFeature = { LV2_UI__resize, &resize };
        touchFeature = { LV2_UI__touch, &touch };
        const LV2_Feature* features[] { &map, &access, &parentFeature, &resizeFeature, &touchFeature, nullptr };
        handle = descriptor->instantiate (descriptor, pluginUri.c_str(), bundle, WindowMessages::write, &messages, &widget, features);
        lilv_free (bundle);
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        if (handle == nullptr || idleInterface == nullptr)
            problem = "the window did not open";
    }

    ~PluginWindow()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (parent != 0)
            XDestroyWindow (display, parent);
        if (library != nullptr)
            dlclose (library);
    }

    bool isOpen() const { return problem.empty(); }

    // As hosts tell the window of a control's value.
    void portEvent (const std::string& symbol, float value)
    {
        portEvent (instance.portIndex (symbol), sizeof (float), 0, &value);
    }

    // Any event, as a host might send it.
    void portEvent (uint32_t portIndex, uint32_t size, uint32_t format, const void* buffer)
    {
        descriptor->port_event (handle, portIndex, size, format, buffer);
    }

    // As hosts do on opening a window: every control's value.
    void tellEveryControl()
    {
        for (const auto& [symbol, value] : instance.controls)
            portEvent (symbol, value);
    }

    int idle() { return idleInterface->idle (handle); }

    Display* const display;
    Lv2Instance& instance;
    std::string problem;
    std::string uiUri;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    Window parent = 0;
    std::pair<int, int> requested { 0, 0 };
    LV2UI_Resize resize { &requested, [] (LV2UI_Feature_Handle self, int width, int height)
                          {
                              *static_cast<std::pair<int, int>*> (self) = { width, height };
                              return 0;
                          } };
    WindowMessages messages;
    LV2UI_Touch touch { &messages, WindowMessages::touch };
    LV2_Feature map {}, access {}, parentFeature {}, resizeFeature {}, touchFeature {};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

struct DisplayConnection
{
    Display* const display = XOpenDisplay (nullptr);
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

class Lv2HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundleUnderTest().isDirectory()) << bundleUnderTest().getFullPathName();
        ASSERT_NE (lv2.plugin, nullptr) << "lilv did not find " << pluginUri << " in " << bundleUnderTest().getFullPathName();
        // The plug-in lilv found is the one in the bundle under test.
        ASSERT_EQ (std::string (lilv_node_as_uri (lilv_plugin_get_bundle_uri (lv2.plugin))), lv2.bundleUri (bundleUnderTest()));
    }

    std::string stringOf (const LilvNode* subject, const char* predicate)
    {
        LilvNode* value = lilv_world_get (lv2.world, subject, lv2.nodes.uri (predicate), nullptr);
        std::string text = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        return text;
    }

    Lv2World lv2 { bundleUnderTest() };
};
} // namespace lv2host
