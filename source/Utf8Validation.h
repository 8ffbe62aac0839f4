#pragma once

#include <cstddef>
#include <cstdint>

namespace sternhall
{
// Strict UTF-8 check of the text up to numBytes or its first zero byte:
// no stray continuation bytes, no truncated, overlong or surrogate sequences,
// nothing above U+10FFFF. JUCE's XML parser walks its text with a UTF-8
// decoder that trusts lead bytes, so anything less can make it read past the
// end of the text.
inline bool isValidUtf8 (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;

    while (i < numBytes)
    {
        const unsigned char lead = bytes[i];
        if (lead == 0)
            return true;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint32_t codePoint = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, codePoint = lead & 0x07u;
        else
            return false;

        if (numBytes - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = bytes[i + k];
            if ((next & 0xc0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        const bool overlong = (extra == 2 && codePoint < 0x800u) || (extra == 3 && codePoint < 0x10000u);
        const bool surrogate = codePoint >= 0xd800u && codePoint <= 0xdfffu;
        if (overlong || surrogate || codePoint > 0x10ffffu)
            return false;

        i += extra + 1;
    }

    return true;
}
} // namespace sternhall
