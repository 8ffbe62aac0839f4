#pragma once

// Audio as the host tests hold it, a noise input, and a sample-for-sample
// comparison.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sternhall::test
{
using Audio = std::vector<std::vector<float>>; // [channel][sample]

// Parameter settings as plain values (the choice as its index).
using Settings = std::vector<std::pair<std::string, float>>;

inline Audio noise (unsigned seed, size_t frames)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    Audio audio (2, std::vector<float> (frames));
    for (auto& channel : audio)
        for (auto& sample : channel)
            sample = dist (rng);
    return audio;
}

inline void expectSameAudio (const Audio& a, const Audio& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t c = 0; c < a.size(); ++c)
    {
        ASSERT_EQ (a[c].size(), b[c].size());
        for (size_t i = 0; i < a[c].size(); ++i)
            ASSERT_EQ (a[c][i], b[c][i]) << "channel " << c << ", sample " << i;
    }
}
} // namespace sternhall::test
