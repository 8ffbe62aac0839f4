/*
 * Finds the host's URID map and maximum block length in the feature array an LV2 host passes, and
 * falls back to defaults where they are absent or unusable. The map comes first, because option
 * keys and types are URIDs that only it can supply. A feature is found by comparing URI strings,
 * an option by comparing integers.
 */
#include "lv2/HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace sternhall::lv2
{
namespace
{
const LV2_Options_Option* findOption (const LV2_Options_Option* options, LV2_URID key) noexcept
{
    // Zero is no valid URID, so a failed mapping ends here instead of matching an entry whose key
    // is 0.
    if (options == nullptr || key == 0)
        return nullptr;

    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == key && option->value != nullptr)
            return option;

    return nullptr;
}

template <typename Integer>
int64_t readInteger (const void* value) noexcept
{
    Integer integer {};
    std::memcpy (&integer, value, sizeof (integer)); // the host's option may be unaligned
    return (int64_t) integer;
}

// The feature's data, or nullptr where the host gives no such feature
// (or no feature array at all).
const void* findFeatureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;

    for (auto* feature = features; *feature != nullptr; ++feature)
        if ((*feature)->URI != nullptr && std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;

    return nullptr;
}

// A positive block length as hosts pass it, or nothing.
std::optional<int64_t> readBlockLength (const LV2_URID_Map& map, const LV2_Options_Option* options)
{
    const auto* option = findOption (options, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength));

    if (option == nullptr)
        return std::nullopt;

    if (option->type != map.map (map.handle, LV2_ATOM__Int) && option->type != map.map (map.handle, LV2_ATOM__Long))
        return std::nullopt;

    // The size alone picks the width to read, whichever of the two types was declared; any other
    // size counts as no announcement.
    const auto value = option->size == sizeof (int32_t) ? std::optional (readInteger<int32_t> (option->value))
                     : option->size == sizeof (int64_t) ? std::optional (readInteger<int64_t> (option->value))
                                                        : std::nullopt;

    if (! value.has_value() || *value <= 0 || *value > std::numeric_limits<int>::max())
        return std::nullopt;

    return value;
}
} // namespace

HostFeatures HostFeatures::read (const LV2_Feature* const* features)
{
    HostFeatures host;
    const auto* map = static_cast<const LV2_URID_Map*> (findFeatureData (features, LV2_URID__map));

    if (map == nullptr || map->map == nullptr)
        return host;

    host.map = map;
    const auto* options = static_cast<const LV2_Options_Option*> (findFeatureData (features, LV2_OPTIONS__options));

    // Two limits apply: 100000 is cut to 32768, whereas 3000000000 in 8 bytes exceeds int, was
    // already refused, and leaves the default 4096.
    if (const auto announced = readBlockLength (*map, options))
        host.maxBlockLength = (int) std::min (*announced, (int64_t) largestMaxBlockLength);

    return host;
}

bool isUsableSampleRate (double sampleRate) noexcept
{
    // The comparison alone rejects NaN, zero and negative rates; positive infinity needs the
    // finite test.
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}
} // namespace sternhall::lv2
