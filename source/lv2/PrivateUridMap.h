#pragma once

// The URIDs an LV2 instance uses when the host gives no urid:map: they name
// the instance's own atoms and state keys only, so without the host's map no
// atom port is read or written. Mapped at instantiation, never on the audio
// thread. (The framework's client takes this map where the host gives none.)

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sternhall::lv2
{
class PrivateUridMap
{
public:
    PrivateUridMap() = default;
    PrivateUridMap (const PrivateUridMap&) = delete;
    PrivateUridMap& operator= (const PrivateUridMap&) = delete;

    // An LV2_URID_Map's map function, with the map as its handle (no LV2
    // header here: the shared code builds without the LV2 SDK).
    static uint32_t map (void* handle, const char* uri);

private:
    std::mutex mutex;
    std::vector<std::string> uris;
};
} // namespace sternhall::lv2
