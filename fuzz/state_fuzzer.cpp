// Feeds arbitrary bytes to the host state restore.

#include "plugin/SternhallPhaserProcessor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Keep the preset installation away from the real home folder.
    static const auto home = juce::File::createTempFile ("sternhall-fuzz-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static SternhallPhaserProcessor processor;
    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() < 9)
        std::abort(); // a save must always produce a whole block
    return 0;
}
