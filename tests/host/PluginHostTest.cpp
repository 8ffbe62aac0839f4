// Loads the bundle this build produced through JUCE's VST3 hosting, and
// through the raw VST3 factory, and checks what a DAW sees.

#include "PluginHost.h"
#include "RawModule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <cstring>
#include <iostream>
#include <random>
#include <vector>

namespace
{
using namespace sternhall;

// Checks the built bundle from the host's side: identity, parameters, saved state, bus layouts,
// audio, presets and editor. The fixture loads a new instance for each test through JUCE's
// hosting, while the factory test also calls the module directly. Where a test sets parameters and
// then reads the saved state, it runs a block in between, because the component takes new values
// with its next block. Saved values are read back through documentOf and valueIn. The tables here
// follow the host's parameter order, and the bare indices in the tests are positions in them.
const char* const parameterNames[] { "Rate (Hz)", "Depth", "Mix", "Skew (LDR gamma)", "Attack Tau (s)",
                                     "Release Tau (s)", "Feedback", "Stereo Mode", "Bias" };
// In the order of parameterNames, as decimal text because the hosting classes report IDs as
// strings. Hosts keep automation by parameter ID, so a changed entry means existing projects lose
// their link to that parameter.
const char* const hostIds[] { "3493088", "95472323", "108124", "3532042", "1668568128",
                              "630345249", "1955982213", "687311291", "3023545" };

// The expected class ID: two words most significant byte first, then "Qrvn" and "StPh".
std::array<unsigned char, 16> classId (std::uint32_t a, std::uint32_t b)
{
    std::array<unsigned char, 16> id {};
    for (int i = 0; i < 4; ++i)
    {
        // Shifting makes the result independent of the machine's byte order: for 0xABCDEF01 the
        // shifts 24, 16, 8 and 0 give AB, CD, EF, 01. The first word fills bytes 0 to 3, the
        // second bytes 4 to 7.
        id[(size_t) i] = (unsigned char) (a >> (24 - 8 * i));
        id[(size_t) i + 4] = (unsigned char) (b >> (24 - 8 * i));
    }
    // Exactly eight characters are copied, without the terminator, to fill bytes 8 to 15.
    std::memcpy (id.data() + 8, "QrvnStPh", 8);
    return id;
}

// A TUID parameter is only a pointer to char, so == would compare addresses. The copy compares by
// content and can be set against what classId returns.
std::array<unsigned char, 16> toArray (const Steinberg::TUID tuid)
{
    std::array<unsigned char, 16> id {};
    std::memcpy (id.data(), tuid, 16);
    return id;
}

// Each test gets its own home folder, plug-in format and loaded instance, so no values carry over
// from one test to the next.
class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first so that a missing build is reported with its path. A fatal failure in
        // SetUp also keeps the test body from running, which is why the tests use plugin without a
        // null check.
        ASSERT_TRUE (host::builtBundle().isDirectory()) << host::builtBundle().getFullPathName();
        plugin = load (44100.0, 512);
        ASSERT_NE (plugin, nullptr);
    }

    // Returns null after reporting a failure: the ASSERT macros cannot be used in a function that
    // returns a value, so the caller has to stop the test itself.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block)
    {
        juce::String error;
        auto instance = host::loadPlugin (format, host::builtBundle(), rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Index 0 to 8 is a position in parameterNames; 9 is the host's bypass.
    juce::AudioProcessorParameter& param (int index) { return *plugin->getParameters()[index]; }

    // The plug-in's own state document, out of the host's saved state (which
    // wraps the component state in base64 inside an XML element).
    std::string documentOf (juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        const auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
        // An empty string stands for "no document" here and below. Two such results compare equal,
        // so a test that compares documents should know that one was found.
        if (component == nullptr)
            return {};
        juce::MemoryBlock componentState;
        componentState.fromBase64Encoding (component->getAllSubText());
        const std::string bytes (static_cast<const char*> (componentState.getData()), componentState.getSize());
        const auto start = bytes.find ("<?xml");
        const auto end = bytes.find ("</Parameters>");
        // The 13 is the length of the closing tag, which is kept. With the start at 8 and the
        // closing tag at 300, the length is 300 + 13 - 8 = 305, and bytes around the document are
        // dropped.
        return start == std::string::npos || end == std::string::npos ? std::string {} : bytes.substr (start, end + 13 - start);
    }

    // Gives NaN for an unreadable document or an absent id. NaN equals nothing, so the comparison
    // in the test fails, where a 0 could pass for a real value.
    static float valueIn (const std::string& doc, const std::string& id)
    {
        const auto xml = juce::parseXML (juce::String (doc));
        if (xml == nullptr)
            return std::nanf ("");
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == juce::String (id))
                return (float) child->getDoubleAttribute ("value");
        return std::nanf ("");
    }

    // Processes in place: the buffer holds the input before the call and the output after it. The
    // instance must have been prepared for at least this block size.
    void runBlock (juce::AudioPluginInstance& p, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    // Members are destroyed in reverse order, so the instance goes before the format that loaded
    // it, and the home folder goes last.
    sternhall::test::ScopedHome home;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostTest, IdentityAsAScanSeesIt)
{
    const auto types = host::scanBundle (format, host::builtBundle());
    // Fatal, because getFirst on an empty array gives null and the next line dereferences it.
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types.getFirst();
    EXPECT_EQ (d.name, "Sternhall Phaser");
    EXPECT_EQ (d.manufacturerName, "Quorvane");
    EXPECT_EQ (d.version, STERNHALL_VERSION);
    EXPECT_EQ (d.category, "Fx|Fx|Modulation");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin->getName(), "Sternhall Phaser");

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_F (HostTest, FactoryClassesAndClassIds)
{
    // The module has to outlast everything its factory hands out, so factory2, the component and
    // its link are released before this scope ends.
    test::RawModule module (host::builtBundle());
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Quorvane");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);

    // Listed in the factory's own order, since the loop compares by index. Entry 0 is also the
    // class instantiated further down.
    struct Expected { std::array<unsigned char, 16> cid; const char* category; const char* subCategories; };
    const Expected expected[] {
        { classId (0xABCDEF01, 0x9182FAEB), "Audio Module Class", "Fx|Fx|Modulation" },
        { classId (0xABCDEF01, 0x1234ABCD), "Component Controller Class", "Fx|Fx|Modulation" },
        { classId (0xABCDEF01, 0xC0DEF00D), "Plugin Compatibility Class", "" },
    };
    // Fatal, so the loop over three classes never asks for one that is not there.
    ASSERT_EQ (module.factory->countClasses(), 3);

    // The subcategories, vendor and version of a class are only in PClassInfo2, which needs this
    // newer interface. The query adds a reference, released after the loop.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    for (int i = 0; i < 3; ++i)
    {
        Steinberg::PClassInfo2 c;
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        EXPECT_EQ (toArray (c.cid), expected[i].cid) << i;
        EXPECT_STREQ (c.category, expected[i].category);
        EXPECT_STREQ (c.subCategories, expected[i].subCategories);
        EXPECT_STREQ (c.name, "Sternhall Phaser");
        EXPECT_STREQ (c.vendor, "Quorvane");
        EXPECT_STREQ (c.version, STERNHALL_VERSION);
        EXPECT_STREQ (c.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
    }
    factory2->release();

    // The component answers the framework's private link interface.
    Steinberg::FUnknown* component = nullptr;
    // The class ID is passed as 16 raw bytes behind a char pointer, not as terminated text.
    ASSERT_EQ (module.factory->createInstance (expected[0].cid.data() == nullptr ? nullptr : reinterpret_cast<const char*> (expected[0].cid.data()),
                                               Steinberg::FUnknown_iid, reinterpret_cast<void**> (&component)),
               Steinberg::kResultOk);
    const auto link = classId (0x0101ABAB, 0xABCDEF01);
    Steinberg::TUID linkId;
    std::memcpy (linkId, link.data(), 16);
    void* linked = nullptr;
    EXPECT_EQ (component->queryInterface (linkId, &linked), Steinberg::kResultOk);
    // The expectation above does not stop the test, so the pointer is checked before the reference
    // gained by the query is given back.
    if (linked != nullptr)
        static_cast<Steinberg::FUnknown*> (linked)->release();
    component->release();
}

TEST_F (HostTest, ParametersInOrderWithHostIdsThenBypass)
{
    const auto& params = plugin->getParameters();
    // Nine of the plug-in's own and the bypass after them. Were the bypass to come earlier, the
    // indices used throughout these tests would shift.
    ASSERT_EQ (params.size(), 10);
    for (int i = 0; i < 9; ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), hostIds[i]);
        EXPECT_EQ (params[i]->getName (64), parameterNames[i]);
    }
    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[9]);
    // IDs are reported in decimal, so the hexadecimal constant is compared as "1652125811".
    EXPECT_EQ (bypass->getParameterID(), juce::String ((int) 0x62797073));
    EXPECT_EQ (params[9]->getName (64), "Bypass");
    // The leading space belongs to the label, so a host that joins text and label shows "0.20 Hz".
    EXPECT_EQ (params[0]->getLabel(), " Hz");
    EXPECT_EQ (params[4]->getLabel(), " s");
    EXPECT_EQ (params[1]->getLabel(), "");
}

TEST_F (HostTest, NormalisedDefaultsAndValueTexts)
{
    // Normalised is (value - minimum) / (maximum - minimum). Rate 0.2 in 0.01 to 10 gives 0.19 /
    // 9.99, about 0.019, and feedback 0.8 in 0 to 0.95 gives about 0.842. Entries without a
    // formula are already normalised: Bias is 0.4 here but reads "0.350" below.
    const float defaults[] { (0.2f - 0.01f) / (10.0f - 0.01f), 1.0f, 0.7f, 0.5f, (0.014f - 0.0001f) / (0.05f - 0.0001f),
                             (0.04f - 0.0001f) / (0.2f - 0.0001f), 0.8f / 0.95f, 0.0f, 0.4f };
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (param (i).getDefaultValue(), defaults[i], 1.0e-6) << parameterNames[i];

    // The number of decimals differs by parameter: two for Rate and Depth, four for Attack Tau,
    // three for Bias.
    struct Text { int index; const char* text; };
    for (const auto& [index, text] : { Text { 0, "0.20" }, Text { 4, "0.0140" }, Text { 8, "0.350" }, Text { 1, "1.00" }, Text { 7, "Hardware" } })
        EXPECT_EQ (param (index).getText (param (index).getDefaultValue(), 32), text) << parameterNames[index];

    EXPECT_EQ (param (2).getText (0.123f, 32), "0.12");
    // The exact middle still belongs to the first choice; the second begins above 0.5.
    EXPECT_EQ (param (7).getText (0.49f, 32), "Hardware");
    EXPECT_EQ (param (7).getText (0.5f, 32), "Hardware");
    EXPECT_EQ (param (7).getText (0.51f, 32), "Dual LFO");
}

TEST_F (HostTest, TextEntry)
{
    // The unit after the number is ignored: 2.5 gives 2.49 / 9.99, about 0.249.
    EXPECT_NEAR (param (0).getValueForText ("2.5 Hz"), (2.5f - 0.01f) / 9.99f, 1.0e-6);
    // Text without a number ends at the bottom of the range, which is 0 normalised.
    EXPECT_NEAR (param (0).getValueForText ("fast"), 0.0f, 1.0e-6);
    EXPECT_EQ (param (7).getValueForText ("Dual LFO"), 1.0f);
    // Choice names are matched with their case, and text that matches none gives the first choice.
    EXPECT_EQ (param (7).getValueForText ("dual lfo"), 0.0f);
}

TEST_F (HostTest, OutOfRangeNormalisedValuesClampAndSnapInTheSavedState)
{
    // One value below the range, one above it and one between two steps. They should be saved as
    // the minimum 0.01, the maximum 0.95 and the nearest hundredth, 0.12.
    param (0).setValueNotifyingHost (-0.5f);
    param (6).setValueNotifyingHost (1.5f);
    param (2).setValueNotifyingHost (0.123f);
    plugin->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    runBlock (*plugin, buffer);

    // Read from the plug-in's document and not from the host's parameter objects, because it is
    // the plug-in that has to clamp and snap.
    const auto doc = documentOf (*plugin);
    EXPECT_FLOAT_EQ (valueIn (doc, "rate"), 0.01f) << doc;
    EXPECT_FLOAT_EQ (valueIn (doc, "feedback"), 0.95f) << doc;
    EXPECT_FLOAT_EQ (valueIn (doc, "mix"), 0.12f) << doc;
}

TEST_F (HostTest, SaveInOneInstanceRestoreInAnother)
{
    // All three differ from their defaults (about 0.019, 0 and 0.4), so a second instance that
    // restored nothing could not match.
    param (0).setValueNotifyingHost (0.3f);
    param (7).setValueNotifyingHost (1.0f);
    param (8).setValueNotifyingHost (0.9f);
    plugin->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    runBlock (*plugin, buffer);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto second = load (44100.0, 64);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // The host's view of the parameters follows through the plug-in's callbacks.
    const auto textOf = [] (juce::AudioProcessor& p, int i)
    { return p.getParameters()[i]->getText (p.getParameters()[i]->getValue(), 32); };
    // Compared as displayed text: the first instance was given raw normalised values, while the
    // second gets its values back from the saved state, where they may have been snapped.
    const auto allFollowed = [&]
    {
        for (int i = 0; i < 9; ++i)
            if (textOf (*second, i) != textOf (*plugin, i))
                return false;
        return true;
    };
    // The result is not checked here, because the loop below names each parameter that did not
    // follow.
    sternhall::test::pumpUntil (allFollowed);

    // Guards the last comparison, which two empty documents would also pass.
    ASSERT_NE (documentOf (*plugin).find ("<Parameters>"), std::string::npos);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (textOf (*second, i), textOf (*plugin, i)) << parameterNames[i];
    EXPECT_EQ (documentOf (*second), documentOf (*plugin));
}

TEST_F (HostTest, TailPrecisionAndPrograms)
{
    plugin->prepareToPlay (44100.0, 512);
    // Two seconds at 44100 Hz. The seconds are turned back into samples and rounded, so
    // floating-point error cannot fail the comparison.
    EXPECT_EQ (juce::roundToInt (plugin->getTailLengthSeconds() * 44100.0), 88200);
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
    EXPECT_FALSE (plugin->acceptsMidi());

    const auto before = documentOf (*plugin);
    plugin->setCurrentProgram (3);
    // Accepts 0 as well as a negative index. What counts is that choosing a program leaves the
    // document as it was.
    EXPECT_LE (plugin->getCurrentProgram(), 0);
    EXPECT_EQ (documentOf (*plugin), before);
}

TEST_F (HostTest, LayoutsAndPassThrough)
{
    using Set = juce::AudioChannelSet;
    for (const auto& set : { Set::mono(), Set::stereo(), Set::createLCR() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (plugin->setBusesLayout (layout)) << set.getDescription();
    }

    // Stereo with mix at 0: every sample comes back bit for bit.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (Set::stereo());
    stereo.outputBuses.add (Set::stereo());
    // The loop above leaves the instance on its last accepted layout, so stereo is set again
    // before the audio check.
    ASSERT_TRUE (plugin->setBusesLayout (stereo));
    param (2).setValueNotifyingHost (0.0f);
    plugin->prepareToPlay (48000.0, 256);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, dist (rng));
        // A copy is needed because the block is processed in place and overwrites its input.
        const juce::AudioBuffer<float> input (buffer);
        runBlock (*plugin, buffer);
        if (block == 0)
            continue; // the parameter reaches the plug-in with the first block
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "block " << block;
    }
    plugin->releaseResources();
}

// A mono track into a stereo output: the single input plays both sides, so
// the right output is what a stereo instance makes of the mono signal on both
// channels, whatever the host's buffer held in the second channel.
TEST_F (HostTest, MonoInputIntoStereoOutputPlaysOnBothSides)
{
    using Set = juce::AudioChannelSet;
    // Both stereo modes are run, each with two new instances, so the pair starts from the same
    // internal state.
    for (const float stereoMode : { 0.0f, 1.0f })
    {
        auto monoIn = load (48000.0, 128);
        auto reference = load (48000.0, 128);
        ASSERT_TRUE (monoIn != nullptr && reference != nullptr);
        juce::AudioProcessor::BusesLayout monoToStereo, stereo;
        monoToStereo.inputBuses.add (Set::mono());
        monoToStereo.outputBuses.add (Set::stereo());
        stereo.inputBuses.add (Set::stereo());
        stereo.outputBuses.add (Set::stereo());
        ASSERT_TRUE (monoIn->setBusesLayout (monoToStereo));
        ASSERT_TRUE (reference->setBusesLayout (stereo));
        for (auto* p : { monoIn.get(), reference.get() })
        {
            // Both instances get the mode at the same point, so a delay in taking it affects them
            // equally. That is why the first block is compared here and not skipped.
            p->getParameters()[7]->setValueNotifyingHost (stereoMode);
            p->prepareToPlay (48000.0, 128);
        }

        std::mt19937 rng (11);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (int block = 0; block < 200; ++block)
        {
            // The mono instance also needs two channels, since its stereo output is written into
            // the same buffer.
            juce::AudioBuffer<float> mono (2, 128), both (2, 128);
            for (int i = 0; i < 128; ++i)
            {
                const float x = dist (rng);
                mono.setSample (0, i, x);
                // Up to 20 in size against a signal of at most 0.5, so even a small leak from the
                // unused channel would show in the output.
                mono.setSample (1, i, 40.0f * dist (rng)); // what a host may leave there
                both.setSample (0, i, x);
                both.setSample (1, i, x);
            }
            runBlock (*monoIn, mono);
            runBlock (*reference, both);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    ASSERT_EQ (mono.getSample (c, i), both.getSample (c, i))
                        << "mode " << stereoMode << ", block " << block << ", channel " << c << ", sample " << i;
        }
    }
}

// Each installed factory file, handed to JUCE's VST3 hosting as a DAW's preset
// menu hands it over (the VST3 SDK's preset-file reader), sets that preset's
// nine values; a file for another plug-in's class is refused and changes nothing.
TEST_F (HostTest, FactoryPresetFilesLoadThroughTheHostsPresetCall)
{
    // Values are in each parameter's own units, not normalised, because they are compared with
    // what the saved document holds.
    struct Expected { const char* name; std::vector<std::pair<const char*, float>> values; };
    const Expected presets[] {
        { "Kestrom Classic", { { "attackTau", 0.014f }, { "bias", 0.35f }, { "depth", 1.0f }, { "feedback", 0.8f }, { "mix", 0.7f }, { "rate", 0.15f }, { "releaseTau", 0.04f }, { "skew", 0.65f }, { "stereoMode", 0.0f } } },
        { "Dreams of Tangerines", { { "attackTau", 0.01f }, { "bias", 0.4f }, { "depth", 0.85f }, { "feedback", 0.65f }, { "mix", 0.6f }, { "rate", 0.4f }, { "releaseTau", 0.06f }, { "skew", 0.5f }, { "stereoMode", 0.0f } } },
        { "Dual Kosmiche", { { "attackTau", 0.014f }, { "bias", 0.35f }, { "depth", 1.0f }, { "feedback", 0.72f }, { "mix", 0.75f }, { "rate", 0.25f }, { "releaseTau", 0.05f }, { "skew", 0.7f }, { "stereoMode", 1.0f } } },
        { "Resonant Sweep", { { "attackTau", 0.02f }, { "bias", 0.3f }, { "depth", 1.0f }, { "feedback", 0.92f }, { "mix", 0.8f }, { "rate", 0.2f }, { "releaseTau", 0.08f }, { "skew", 0.8f }, { "stereoMode", 0.0f } } },
        { "Subtle Width", { { "attackTau", 0.014f }, { "bias", 0.38f }, { "depth", 0.6f }, { "feedback", 0.5f }, { "mix", 0.4f }, { "rate", 0.18f }, { "releaseTau", 0.04f }, { "skew", 0.65f }, { "stereoMode", 1.0f } } },
    };

    // Every preset differs from the one before it (and the first from the
    // defaults) in at least its rate, so each load shows.
    for (const auto& [name, values] : presets)
    {
        juce::MemoryBlock file;
        ASSERT_TRUE (home.presetFolder().getChildFile (juce::String (name) + ".vstpreset").loadFileAsData (file)) << name;

        const bool applied = host::applyVst3PresetFile (*plugin, file);
        std::cout << "JUCE's VST3 hosting, VST3Client::setPreset (\"" << name << ".vstpreset\"): "
                  << (applied ? "true" : "false") << "\n";
        EXPECT_TRUE (applied) << name;
        // No block is processed first: the preset call sets the component's state itself, unlike a
        // parameter change from the host.
        const auto doc = documentOf (*plugin);
        for (const auto& [id, value] : values)
            EXPECT_FLOAT_EQ (valueIn (doc, id), value) << name << ": " << id;
    }

    const auto before = documentOf (*plugin);
    juce::MemoryBlock file;
    ASSERT_TRUE (home.presetFolder().getChildFile ("Resonant Sweep.vstpreset").loadFileAsData (file));
    // A .vstpreset begins with a four-byte tag and a four-byte version, then the class ID as 32
    // characters. Overwriting half of that ID leaves the rest of the file intact, so the refusal
    // comes from the class alone.
    std::memcpy (static_cast<char*> (file.getData()) + 8, "0123456789ABCDEF", 16);
    EXPECT_FALSE (host::applyVst3PresetFile (*plugin, file));
    EXPECT_EQ (documentOf (*plugin), before);
}

TEST_F (HostTest, NoActiveBusProcessesNothingAndSurvives)
{
    juce::AudioProcessor::BusesLayout none;
    none.inputBuses.add (juce::AudioChannelSet::disabled());
    none.outputBuses.add (juce::AudioChannelSet::disabled());
    if (! plugin->setBusesLayout (none))
        GTEST_SKIP() << "the host wrapper refuses an all-disabled layout";
    plugin->prepareToPlay (44100.0, 64);
    // No channels but 64 samples. Nothing is compared afterwards; the test passes if the call
    // returns.
    juce::AudioBuffer<float> buffer (0, 64);
    runBlock (*plugin, buffer);
    plugin->releaseResources();
}

TEST_F (HostTest, EditorViewHasTheWindowSize)
{
    ASSERT_TRUE (plugin->hasEditor());
    // The caller owns the editor, and as a local it is destroyed before the fixture lets go of the
    // plug-in it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 740);
    EXPECT_EQ (editor->getHeight(), 302);
}

TEST_F (HostTest, EditorOpensAndClosesOnAnX11Window)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    // Repeated so that anything a closed editor leaves behind meets the next one opened on the
    // same instance.
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("host", juce::Colours::black, 0);
        // The window only borrows the editor, which stays with the unique_ptr; the true makes the
        // window take its size from the content.
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        // Paints the editor into the X11 window now instead of waiting for an expose.
        window.getPeer()->performAnyPendingRepaintsNow();
        sternhall::test::deliverPendingMessages();
        EXPECT_EQ (editor->getWidth(), 740);
        EXPECT_EQ (editor->getHeight(), 302);
        // The editor is detached before it is destroyed, so the window is not left showing a
        // deleted component. The messages that closing has posted are then delivered before the
        // next round.
        window.clearContentComponent();
        editor.reset();
        sternhall::test::deliverPendingMessages();
    }
}
