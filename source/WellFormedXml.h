#pragma once

#include <cstddef>
#include <string_view>

namespace sternhall
{
// Strict UTF-8 check of the text up to its first zero byte: no stray
// continuation bytes, no truncated, overlong or surrogate sequences, nothing
// above U+10FFFF.
bool isValidUtf8 (std::string_view text) noexcept;

// Whether text (up to its first zero byte) is a well-formed XML document of
// the plain kind state and preset documents are: an optional declaration, one
// root element, attributes, text, comments, CDATA, the five predefined entity
// references and character references; no document type, no processing
// instructions, at most 32 levels deep.
//
// JUCE's XML parser is lenient and trusts its input: on malformed text it can
// read past the end of its buffer or loop forever. Outside input (host state,
// preset files) is checked here before that parser ever sees it.
bool isWellFormedXml (std::string_view text);

// The document inside a ".vstpreset" file: from the first "<?xml" to the end
// of the data or its first zero byte. The binary header before it is not
// needed, so a file holding plain XML text reads the same. Empty when the
// data (more than 5 bytes) holds no "<?xml".
inline std::string_view presetDocumentIn (std::string_view bytes) noexcept
{
    if (bytes.size() <= 5)
        return {};
    const auto start = bytes.find ("<?xml");
    if (start == std::string_view::npos)
        return {};
    return bytes.substr (start, bytes.find ('\0', start) - start);
}
} // namespace sternhall
