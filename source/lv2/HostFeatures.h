#pragma once

// What an LV2 host gives an instance, read as hosts give it: every feature
// is optional (PipeWire's filter-chain, GStreamer, lv2apply and ecasound
// give some of them or none), a block length comes as an atom:Int or
// atom:Long of 4 or 8 bytes (Audacity passes an atom:Int of 8 bytes), and
// an options array may lack its end (guitarix): the search stops at the
// option asked for.

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>


namespace sternhall::lv2
{
struct HostFeatures
{
    // The default maximum block where the host announces none; the largest
    // a host may announce (a longer one is run in pieces of this length).
    static constexpr int defaultMaxBlockLength = 4096;
    static constexpr int largestMaxBlockLength = 32768;

    // The host's urid:map, or nullptr where it gives none (or one without a
    // map function): then no atom port is read or written.
    const LV2_URID_Map* map = nullptr;
    int maxBlockLength = defaultMaxBlockLength;

    static HostFeatures read (const LV2_Feature* const* features);
};

bool isUsableSampleRate (double sampleRate) noexcept;
} // namespace sternhall::lv2
