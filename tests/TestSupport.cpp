#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace sternhall::test
{
ScopedHome::ScopedHome()
    : folder (juce::File::createTempFile ("sternhall-home"))
{
    folder.createDirectory();
    if (const char* old = std::getenv ("HOME"))
        previous = old;
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

ScopedHome::~ScopedHome()
{
    ::setenv ("HOME", previous.c_str(), 1);
    // Restore write access a test may have taken away, then clean up.
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}

juce::File ScopedHome::presetFolder() const
{
    return folder.getChildFile (".vst3/presets/Quorvane/Sternhall Phaser");
}

std::vector<char> makeBlock (const std::string& text, int lengthField, bool trailingZero)
{
    std::vector<char> block { 'V', 'C', '2', '!' };
    const auto length = (std::uint32_t) lengthField;
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((char) ((length >> shift) & 0xff));
    block.insert (block.end(), text.begin(), text.end());
    if (trailingZero)
        block.push_back ('\0');
    return block;
}

std::vector<char> makeBlock (const std::string& text)
{
    return makeBlock (text, (int) text.size(), true);
}
} // namespace sternhall::test

namespace sternhall::test
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace sternhall::test
