#pragma once

// Helpers shared by the tests.

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace sternhall::test
{
// Points HOME at a fresh temporary folder for the lifetime of the object, so
// no test ever touches the real preset folder.
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();

    const juce::File& home() const noexcept { return folder; }
    juce::File presetFolder() const;

private:
    juce::File folder;
    std::string previous;
};

// A state block: "VC2!", a little-endian length field, then the payload bytes.
std::vector<char> makeBlock (const std::string& text, int lengthField, bool trailingZero);
std::vector<char> makeBlock (const std::string& text);

// A bare X server (Xvfb without a window manager) lacks the window-manager
// atoms that JUCE's windows expect to find; a desktop always has them. Interns
// them once so windows can be created under Xvfb. Does nothing without DISPLAY.
void prepareBareXServer();

// Delivers every message posted before the call (button clicks, attachment
// and async updates) and returns once the last of them has run: the queue is
// first in, first out, so a marker posted now runs after all of them.
void deliverPendingMessages();

// Delivers messages until condition() holds or timeoutMs has passed; returns
// the condition's final value. For things that take an unknown number of
// message round trips (a hosted plug-in's parameter callbacks).
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

// A VST3 preset file built byte by byte, independently of the plug-in's own
// writer: header with the given class ID (32 characters), the chunks in
// order, then the chunk list naming each of them.
std::string vst3PresetFile (const std::string& classId, const std::vector<std::pair<std::string, std::string>>& chunks);

// The audio component's class ID as a VST3 preset file spells it.
inline const std::string componentClassId = "ABCDEF019182FAEB5172766E53745068";

// A state block followed by what JUCE's VST3 wrapper appends when a host saves
// the component state (its private data: the bypass state), as in a preset a
// host's own preset save writes.
std::string withJucePrivateData (const std::string& stateBlock);

inline std::vector<char> toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const char*> (block.getData());
    return { data, data + block.getSize() };
}
} // namespace sternhall::test
