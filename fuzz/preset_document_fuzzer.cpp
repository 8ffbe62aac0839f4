// Feeds arbitrary bytes to the preset panel, as a ".vstpreset" file it loads
// from disk and as a document it applies directly.

#include "SternhallPhaserProcessor.h"
#include "WFPresetPanel.h"

#include <cstdint>
#include <cstdlib>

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

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::ScopedJuceInitialiser_GUI juceInit;
    static SternhallPhaserProcessor processor;
    static WFPresetPanel panel;
    static const bool ready = [] { panel.init (processor.apvts, folder, { "Fuzz" }); return true; }();
    juce::ignoreUnused (ready);

    folder.getChildFile ("Fuzz.vstpreset").replaceWithData (data, size);
    panel.listBoxItemClicked (1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                   0.0f, 0.0f, 0.0f, &panel, &panel, juce::Time(), {}, juce::Time(), 1, false));
    panel.applyXml (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    return 0;
}
