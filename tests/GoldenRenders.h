#pragma once

// The golden renders: fixed inputs through the defaults and each factory
// preset, at 44.1 and 48 kHz in blocks of 256 and 1024, each output's
// samples (32-bit floats, interleaved, little-endian) as a CRC-32 in a table
// committed beside the tests (tests/golden/renders-<arch>.tsv: x86-64's
// written by `python3 tests/golden/golden.py write`, which makes the same
// inputs for the VST3 render tool; 64-bit ARM's, whose C library rounds a
// few renders differently, by this test with STERNHALL_GOLDEN_WRITE naming
// the file). Every host's render must match its row: a change to the sound
// fails the render it changed by name.

#include "AudioCompare.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace sternhall::test
{
struct GoldenCase
{
    double sampleRate;
    int blockSize;
    std::string through; // "defaults", "defaults, Dual LFO" or a factory preset's name

    std::string name() const
    {
        return std::to_string ((int) sampleRate) + " Hz, blocks of " + std::to_string (blockSize) + ", " + through;
    }
};

inline std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    for (const double rate : { 44100.0, 48000.0 })
        for (const int block : { 256, 1024 })
            for (const char* through : { "defaults", "defaults, Dual LFO", "Kestrom Classic", "Dreams of Tangerines",
                                         "Dual Kosmiche", "Resonant Sweep", "Subtle Width" })
                cases.push_back ({ rate, block, through });
    return cases;
}

// Half a second of noise and a quarter of silence, the same in every build:
// a linear congruential generator whose top 24 bits are the samples, each in
// [-0.25, 0.25) and exact as a float.
inline Audio goldenInput (double sampleRate)
{
    const auto noiseFrames = (size_t) (sampleRate / 2), frames = noiseFrames + (size_t) (sampleRate / 4);
    Audio audio (2, std::vector<float> (frames, 0.0f));
    uint32_t x = 20270104u;
    for (size_t i = 0; i < noiseFrames; ++i)
        for (auto& channel : audio)
        {
            x = x * 1664525u + 1013904223u;
            channel[i] = (float) ((int32_t) (x >> 8) - 8388608) / 33554432.0f;
        }
    return audio;
}

inline uint32_t crcOfInterleaved (const Audio& audio)
{
    std::vector<float> interleaved;
    for (size_t i = 0; i < audio[0].size(); ++i)
        for (const auto& channel : audio)
            interleaved.push_back (channel[i]);
    static_assert (sizeof (float) == 4);
    return (uint32_t) crc32 (0L, reinterpret_cast<const Bytef*> (interleaved.data()), (uInt) (interleaved.size() * sizeof (float)));
}

// The table for this build's processor: name -> CRC-32 (empty where there is none).
inline std::map<std::string, uint32_t> goldenTable()
{
    std::map<std::string, uint32_t> table;
    std::ifstream file (STERNHALL_GOLDEN_TABLE);
    std::string line;
    while (std::getline (file, line))
    {
        const auto tab = line.find ('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos)
            continue;
        table[line.substr (0, tab)] = (uint32_t) std::stoul (line.substr (tab + 1), nullptr, 16);
    }
    return table;
}

// Renders each case through a host and checks it against its row; render
// returns the output for a case, or an empty Audio where the host failed.
template <typename Render>
void expectTheGoldenRenders (Render&& render)
{
    if (const char* path = std::getenv ("STERNHALL_GOLDEN_WRITE"); path != nullptr && *path != '\0')
    {
        std::ofstream out (path);
        out << "# The golden renders (tests/GoldenRenders.h): render\tCRC-32 of its 32-bit float samples.\n"
               "# Rewritten by this test with STERNHALL_GOLDEN_WRITE naming this file.\n";
        for (const auto& c : goldenCases())
        {
            const auto output = render (c, goldenInput (c.sampleRate));
            ASSERT_EQ (output.size(), 2u) << c.name();
            char crc[9];
            std::snprintf (crc, sizeof (crc), "%08x", crcOfInterleaved (output));
            out << c.name() << '\t' << crc << '\n';
        }
        GTEST_SKIP() << "wrote the golden renders to " << path;
    }
    const auto table = goldenTable();
    if (table.empty())
        GTEST_SKIP() << "no golden table for this architecture at " << STERNHALL_GOLDEN_TABLE;
    for (const auto& c : goldenCases())
    {
        SCOPED_TRACE (c.name());
        const auto expected = table.find (c.name());
        ASSERT_NE (expected, table.end()) << "the table has no row for this render";
        const auto output = render (c, goldenInput (c.sampleRate));
        ASSERT_EQ (output.size(), 2u);
        char crc[9];
        std::snprintf (crc, sizeof (crc), "%08x", crcOfInterleaved (output));
        char want[9];
        std::snprintf (want, sizeof (want), "%08x", expected->second);
        EXPECT_STREQ (crc, want) << "the render \"" << c.name() << "\" changed";
    }
}
} // namespace sternhall::test
