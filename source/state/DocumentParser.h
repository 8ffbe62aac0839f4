#pragma once

// The one reader of documents from outside: host state, preset files, the render
// tool's presets.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace sternhall
{
// The one reader for documents from outside (host state, preset files, the
// render tool's presets). Parses with expat into the element tree the rest of
// the code uses: element names, attributes in document order, and text as
// JUCE's own parser groups it (whitespace-only text dropped, each CDATA
// section its own text element).
//
// Returns null for anything that is not a well-formed UTF-8 document of the
// plain kind these documents are: no document type declaration (so no entity
// is ever expanded), no processing instruction other than the XML
// declaration, at most maxDocumentDepth levels of elements and
// maxDocumentBytes bytes. Zero bytes at the end (a C string's terminator) are
// not part of the document; a zero byte anywhere else makes it malformed.
std::unique_ptr<juce::XmlElement> parseDocument (const void* data, std::size_t numBytes);

inline constexpr int maxDocumentDepth = 33;
inline constexpr std::size_t maxDocumentBytes = 1 << 20;

// A preset file is read only when it can hold such a document: the document's
// own cap plus room for a .vstpreset's binary header and chunk list.
inline constexpr std::size_t maxPresetFileBytes = maxDocumentBytes + 64 * 1024;

// The document inside a ".vstpreset" file. A VST3 preset file (Steinberg's
// container) gives the document in its "Comp" chunk, and nothing when it was
// made for another plug-in or is cut short. Other data (a bare state block,
// or plain XML text) gives what follows its first
// "<?xml". Either way the document ends at the data's end or its first zero
// byte; empty when there is none.
std::string_view presetDocumentIn (std::string_view bytes) noexcept;
} // namespace sternhall
