#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <functional>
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

inline std::vector<char> toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const char*> (block.getData());
    return { data, data + block.getSize() };
}
} // namespace sternhall::test
