// Feeds arbitrary bytes to the preset panel, as a ".vstpreset" file it loads
// from disk and as a document it applies directly.

#include "plugin/SternhallPhaserProcessor.h"
#include "ui/WFPresetPanel.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
juce::File folder;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static const auto home = juce::File::createTempFile ("sternhall-fuzz-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    folder = home.getChildFile ("presets");
    folder.createDirectory();
    return 0;
}

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    SternhallPhaserProcessor processor;
    WFPresetPanel panel;

    Harness() { panel.init (processor.apvts, folder, { "Fuzz" }); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: libFuzzer ends the process with exit(), and JUCE's
    // shutdown must not run after the statics it relies on are gone.
    static Harness& harness = *std::make_unique<Harness>().release();
    auto& panel = harness.panel;

    folder.getChildFile ("Fuzz.vstpreset").replaceWithData (data, size);
    panel.listBoxItemClicked (1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                   0.0f, 0.0f, 0.0f, &panel, &panel, juce::Time(), {}, juce::Time(), 1, false));
    panel.applyXml (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    return 0;
}
