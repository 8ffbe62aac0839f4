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
} // namespace sternhall
