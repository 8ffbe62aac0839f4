// Helpers shared by the tests: state blocks, preset files, a bare X server, message pumping.

#include "TestSupport.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <dlfcn.h>

namespace juce::detail
{
// A JUCE function declared by hand so that pumpUntil can deliver one message at a time. Its name,
// namespace and parameter type must match JUCE's definition, or linking fails.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace sternhall::test
{
// createTempFile only picks an unused name; the folder exists once createDirectory has run. HOME
// belongs to the whole process, so overlapping objects must be destroyed in reverse order of
// creation, as nested scopes do.
ScopedHome::ScopedHome()
    : folder (juce::File::createTempFile ("sternhall-home"))
{
    folder.createDirectory();
    if (const char* old = std::getenv ("HOME"))
        previous = old;
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

// HOME is switched back before the folder is deleted, so it does not name a folder that has gone.
ScopedHome::~ScopedHome()
{
    ::setenv ("HOME", previous.c_str(), 1);
    // Restore write access a test may have taken away, then clean up.
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}

juce::File ScopedHome::presetFolder() const
{
    // Builds the path only; a test that needs the folder has to create it.
    return folder.getChildFile (".vst3/presets/Quorvane/Sternhall Phaser");
}

// The length field is written as given, whatever the text's real size, so tests can build blocks
// that lie about it. 300 becomes the bytes 2c 01 00 00, and -1 becomes four ff bytes.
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
    // The length leaves out the trailing zero: "abc" gives 12 bytes with a length field of 3.
    return makeBlock (text, (int) text.size(), true);
}

namespace
{
// Writes the lowest byte first. The width must not exceed 8, since shifting a 64-bit value by 64
// or more is undefined.
void appendLittleEndian (std::string& bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}
} // namespace

std::string vst3PresetFile (const std::string& classId, const std::vector<std::pair<std::string, std::string>>& chunks)
{
    std::string file = "VST3";
    appendLittleEndian (file, 1, 4);
    file += classId;
    const auto listOffsetAt = file.size();
    // Reserves the list offset's eight bytes, as the list's position is known only after the
    // chunks are written. With a 32-character class ID they sit at byte 40 and the first chunk
    // starts at 48.
    appendLittleEndian (file, 0, 8);

    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const auto& [id, data] : chunks)
    {
        // Offsets count from the start of the file: a first chunk of 10 bytes is recorded as (48,
        // 10), and the next starts at 58.
        places.emplace_back (file.size(), data.size());
        file += data;
    }

    const auto listOffset = file.size();
    file += "List";
    appendLittleEndian (file, chunks.size(), 4);
    for (std::size_t i = 0; i < chunks.size(); ++i)
    {
        file += chunks[i].first;
        appendLittleEndian (file, places[i].first, 8);
        appendLittleEndian (file, places[i].second, 8);
    }

    std::string offset;
    appendLittleEndian (offset, listOffset, 8);
    // Eight bytes replace eight, so the chunk offsets already written stay right.
    file.replace (listOffsetAt, 8, offset);
    return file;
}

std::string withJucePrivateData (const std::string& stateBlock)
{
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (extra);
    // The argument is computed before the write, so it counts the leading eight zero bytes plus
    // the tree, and subtracting 8 leaves the tree's size alone. Size and name come last, so a
    // reader can work back from the end.
    extra.writeInt64 ((juce::int64) extra.getDataSize() - 8);
    extra << "JUCEPrivateData";
    return stateBlock + std::string (static_cast<const char*> (extra.getData()), extra.getDataSize());
}
} // namespace sternhall::test

namespace sternhall::test
{
// Callbacks run on the calling thread. The condition is tested before the first message and again
// after each one, so no more are delivered than needed. The timeout is checked only between
// messages and cannot interrupt a callback that blocks.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        // Nothing queued yet: let other threads run, then look again.
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
    }
    return true;
}

void deliverPendingMessages()
{
    // Shared ownership keeps the flag alive if the wait times out and the marker runs after this
    // function has returned.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    if (! pumpUntil ([&delivered] { return *delivered; }))
        ADD_FAILURE() << "the message queue did not drain";
}
} // namespace sternhall::test

namespace sternhall::test
{
void prepareBareXServer()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
        return;

    // Loaded at run time, so a machine without the library simply skips this step. The handle is
    // never closed, because the open connection still needs the library's code.
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

    // The connection stays open for the whole run: an X server that loses its
    // last client resets and forgets every atom.
    static void* keptConnection = nullptr;
    // A repeated call does nothing once a connection is held. The final 0 passed to internAtom
    // asks the server to create a missing atom instead of only looking it up.
    if (openDisplay != nullptr && internAtom != nullptr && keptConnection == nullptr)
        if (void* connection = keptConnection = openDisplay (display))
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
                internAtom (connection, name, 0);
}
} // namespace sternhall::test
