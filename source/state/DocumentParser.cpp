// Reading documents from outside with expat, bounded and without entities.

#include "state/DocumentParser.h"

#include "state/Vst3PresetFile.h"

#include <expat.h>

#include <string>
#include <vector>

namespace sternhall
{
namespace
{
// Builds the element tree from expat's callbacks and stops the parse at the
// first thing the documents we read never contain.
class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, onStart, onEnd);
        XML_SetCharacterDataHandler (parser, onText);
        XML_SetCdataSectionHandler (parser, onCdataStart, onCdataEnd);
        XML_SetStartDoctypeDeclHandler (parser, onDoctype);
        XML_SetEntityDeclHandler (parser, onEntity);
        XML_SetProcessingInstructionHandler (parser, onInstruction);
    }

    bool refused = false;
    std::unique_ptr<juce::XmlElement> root;

private:
    static TreeBuilder& self (void* data) { return *static_cast<TreeBuilder*> (data); }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // Text between markup becomes one text element, unless it is only
    // whitespace; comments inside it do not split it. expat hands text over in
    // many pieces (one per line and per reference), so the pieces are gathered
    // as bytes and converted once: appending to a juce::String rescans it.
    void flushText()
    {
        if (! open.empty() && ! text.empty())
            if (const auto converted = toString (text); converted.containsNonWhitespaceChars())
                open.back()->addChildElement (juce::XmlElement::createTextElement (converted));
        text.clear();
    }

    static juce::String toString (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    static void XMLCALL onStart (void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = self (data);
        if ((int) b.open.size() >= maxDocumentDepth)
            return b.refuse();

        b.flushText();
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        for (auto** a = attributes; a[0] != nullptr; a += 2)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));

        auto* raw = element.get();
        if (b.open.empty())
            b.root = std::move (element);
        else
            b.open.back()->addChildElement (element.release());
        b.open.push_back (raw);
    }

    static void XMLCALL onEnd (void* data, const XML_Char*)
    {
        auto& b = self (data);
        // expat still reports the end of an empty element refused at its start.
        if (b.refused)
            return;
        b.flushText();
        b.open.pop_back();
    }

    static void XMLCALL onText (void* data, const XML_Char* s, int length)
    {
        auto& b = self (data);
        (b.inCdata ? b.cdata : b.text).append (s, (std::size_t) length);
    }

    static void XMLCALL onCdataStart (void* data)
    {
        auto& b = self (data);
        b.flushText();
        b.inCdata = true;
    }

    static void XMLCALL onCdataEnd (void* data)
    {
        auto& b = self (data);
        if (b.refused)
            return;
        b.open.back()->addChildElement (juce::XmlElement::createTextElement (toString (b.cdata)));
        b.cdata.clear();
        b.inCdata = false;
    }

    static void XMLCALL onDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) { self (data).refuse(); }

    static void XMLCALL onEntity (void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                  const XML_Char*, const XML_Char*)
    {
        self (data).refuse();
    }

    static void XMLCALL onInstruction (void* data, const XML_Char*, const XML_Char*) { self (data).refuse(); }

    XML_Parser parser;
    std::vector<juce::XmlElement*> open;
    std::string text, cdata;
    bool inCdata = false;
};

struct ParserDeleter
{
    void operator() (XML_Parser p) const noexcept { XML_ParserFree (p); }
};
} // namespace

std::unique_ptr<juce::XmlElement> parseDocument (const void* data, std::size_t numBytes)
{
    if (data == nullptr)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0 && bytes[numBytes - 1] == '\0')
        --numBytes;
    if (numBytes == 0 || numBytes > maxDocumentBytes)
        return nullptr;

    // UTF-8 whatever the declaration says: a document in any other encoding is refused.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return nullptr;

    TreeBuilder builder (parser.get());
    const auto status = XML_Parse (parser.get(), bytes, (int) numBytes, XML_TRUE);
    if (status != XML_STATUS_OK || builder.refused)
        return nullptr;

    return std::move (builder.root);
}

std::string_view presetDocumentIn (std::string_view bytes) noexcept
{
    if (vst3preset::hasHeader (bytes))
        bytes = vst3preset::componentState (bytes).value_or (std::string_view {});

    if (bytes.size() <= 5)
        return {};
    const auto start = bytes.find ("<?xml");
    if (start == std::string_view::npos)
        return {};
    return bytes.substr (start, bytes.find ('\0', start) - start);
}
} // namespace sternhall
