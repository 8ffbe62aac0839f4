// The document reader: well-formed, cut-short and hostile input.

#include "state/DocumentParser.h"
#include "plugin/SternhallPhaserProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace
{
// Takes the length from the string rather than from a terminator, so zero bytes inside a case
// reach the parser. A null result means the document was refused, and that is what the tests below
// look for.
std::unique_ptr<juce::XmlElement> parse (const std::string& bytes)
{
    return sternhall::parseDocument (bytes.data(), bytes.size());
}

std::string repeat (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Loads the whole preset file and keeps just the XML that presetDocumentIn finds in it, so the
// parser is tried on the document without its container.
std::string resourceDocument (const char* fileName)
{
    juce::MemoryBlock data;
    juce::File (STERNHALL_RESOURCES_DIR).getChildFile (fileName).loadFileAsData (data);
    // The std::string is built before data goes out of scope, so the returned text does not depend
    // on the loaded block.
    return std::string (sternhall::presetDocumentIn ({ static_cast<const char*> (data.getData()), data.getSize() }));
}

const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
} // namespace

TEST (DocumentParser, RefusesMalformedDocuments)
{
    // `what` is printed when a case fails; it is the quickest way to tell which row broke.
    struct Case { std::string text; const char* what; };
    const Case cases[] {
        { "<s><?\?>d", "processing instruction inside (made JUCE's parser spin)" },
        { "<P><?target data?></P>", "processing instruction" },
        { "<Parameters><PARAM id=\"rate\" value=\"5\"/></Param", "cut inside the closing tag" },
        { "<Parameters></Other>", "mismatched closing tag" },
        { "<Parameters>", "unclosed root" },
        { "<A/><B/>", "two roots" },
        { "<P/>trailing", "text after the root" },
        { "<!DOCTYPE P [<!ENTITY e \"x\">]><P>&e;</P>", "document type" },
        { "<!DOCTYPE P><P/>", "document type without entities" },
        { "<P>&nbsp;</P>", "undefined entity" },
        { "<P>&#0;</P>", "character reference to zero" },
        { "<P a=\"1\" a=\"2\"/>", "duplicate attribute" },
        { "<P a=1/>", "unquoted attribute" },
        { "<P a=\"<\"/>", "'<' in an attribute" },
        { "<P a=\"1\"b=\"2\"/>", "attributes without space" },
        { "<P><!-- a -- b --></P>", "double hyphen in a comment" },
        { "", "empty" },
        { std::string ("\0\0", 2), "only zero bytes" },
        { "text", "no element" },
        { "<P>\xe9\xe9</P>", "lead bytes without continuations" },
        { "<P>\x80</P>", "stray continuation byte" },
        { "<P>\xc3", "truncated sequence at the end" },
        { "<P>\xc0\xaf</P>", "overlong two-byte form" },
        { "<P>\xe0\x80\xaf</P>", "overlong three-byte form" },
        { "<P>\xed\xa0\x80</P>", "surrogate" },
        { "<P>\xf4\x90\x80\x80</P>", "above U+10FFFF" },
        { "<P>\xff</P>", "never a UTF-8 byte" },
        { std::string ("<P>a\0b</P>", 10), "zero byte inside the text" },
        { std::string ("<P/>\0garbage<", 13), "zero byte followed by more bytes" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text), nullptr) << c.what;
}

// The documents the product reads and writes give the tree JUCE's own parser
// gave them (its parser serves here only as the reference).
TEST (DocumentParser, BuildsTheTreeJucesParserBuilt)
{
    // Declared before the processor, so it is in place when the processor is built and still there
    // when it is destroyed.
    const sternhall::test::ScopedHome home;
    SternhallPhaserProcessor processor;
    // Leaves out the block's first 8 bytes and its last one, so a block of 209 bytes gives 200
    // characters. The subtraction is unsigned and needs a block of at least 9 bytes.
    const auto stateDocument = [&]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    };
    // Taken before the parameters move, so that the two states differ. The values set next are
    // normalised: 1.0 is the top of the range, whatever the parameter's own units.
    const auto defaults = stateDocument();
    processor.apvts.getParameter ("stereoMode")->setValueNotifyingHost (1.0f);
    processor.apvts.getParameter ("rate")->setValueNotifyingHost (0.5f);
    const auto changed = stateDocument();

    struct Case { std::string text; const char* what; };
    // The user preset row is made after the changes too, so it carries the changed values. The
    // last row is accepted because its single zero byte ends the input; the same zero followed by
    // more bytes is refused in the test above.
    const Case cases[] {
        { resourceDocument ("Kestrom_Classic.vstpreset"), "factory Kestrom Classic" },
        { resourceDocument ("Dreams_of_Tangerines.vstpreset"), "factory Dreams of Tangerines" },
        { resourceDocument ("Dual_Kosmiche.vstpreset"), "factory Dual Kosmiche" },
        { resourceDocument ("Resonant_Sweep.vstpreset"), "factory Resonant Sweep" },
        { resourceDocument ("Subtle_Width.vstpreset"), "factory Subtle Width" },
        { defaults, "state at the defaults" },
        { changed, "state after changes" },
        { processor.apvts.copyState().createXml()->toString().toStdString(), "a saved user preset" },
        { declaration + "\r\n\r\n<Parameters>\r\n  <PARAM id=\"mix\" value=\"0.5\"/>\r\n</Parameters>\r\n", "CR LF line ends" },
        { R"(<Parameters><!-- note --><PARAM value="0.3" id="depth"/><!-- x --></Parameters>)", "comments, attributes in another order" },
        { R"(<Parameters><PARAM id='a' value="&lt;&#65;&#x42;&amp;&quot;"/>text &amp; <!-- c -->more<![CDATA[<x> ]]><![CDATA[ ]]></Parameters>)",
          "references, text split by a comment, CDATA" },
        { "<P>caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b</P>", "two, three and four byte UTF-8" },
        { std::string ("<P/>\0", 5), "a terminating zero byte" },
    };
    for (const auto& c : cases)
    {
        const auto ours = parse (c.text);
        const auto reference = juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        // ASSERT rather than EXPECT, because both trees are dereferenced below; a null one ends
        // the test here and the remaining rows do not run.
        ASSERT_NE (ours, nullptr) << c.what;
        ASSERT_NE (reference, nullptr) << c.what;
        // With false, the order of attributes counts as well: value before id must stay that way
        // in the tree.
        EXPECT_TRUE (ours->isEquivalentTo (reference.get(), false)) << c.what << "\n" << ours->toString() << "\n" << reference->toString();
    }
}

TEST (DocumentParser, NestingIsLimited)
{
    // Depth 3 gives <a><a><a></a></a></a>, well formed at any depth, so depth alone can decide the
    // result.
    const auto nested = [] (int depth) { return repeat ("<a>", depth) + repeat ("</a>", depth); };
    // The limit is inclusive: exactly maxDocumentDepth elements pass, one more is refused.
    EXPECT_NE (parse (nested (sternhall::maxDocumentDepth)), nullptr);
    EXPECT_EQ (parse (nested (sternhall::maxDocumentDepth + 1)), nullptr);
}

TEST (DocumentParser, RefusesHostileDocuments)
{
    // Each level repeats the one below ten times: lol1 stands for 30 characters, lol2 for 300 and
    // lol3 for 3000, used once in the attribute and once in the text.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                               "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                               "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
                               "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
                               "<Parameters a=\"&lol3;\">&lol3;</Parameters>";
    // The s suffix keeps all 8 bytes; without it the string would stop after '<'. This is "<P/>"
    // in little-endian UTF-16.
    const std::string utf16 = "<\0P\0/\0>\0"s;
    struct Case { std::string text; const char* what; };
    // The nested row is 700 000 bytes of valid XML and the long one 16 777 216 characters of plain
    // text, so size and depth are what is tried there, not syntax. c1 bf would decode to U+007F,
    // which fits in one byte.
    const Case cases[] {
        { laughs, "entity expansion (billion laughs)" },
        { "<!DOCTYPE P [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><P>&x;</P>", "external entity" },
        { "<!DOCTYPE P SYSTEM \"http://example.invalid/p.dtd\"><P/>", "external document type" },
        { repeat ("<a>", 100000) + repeat ("</a>", 100000), "100 000 nested elements" },
        { "<P>" + std::string (16 << 20, 'x') + "</P>", "a document of 16 MB" },
        { std::string ("<P>\0</P>", 8), "a zero byte inside the text" },
        { "\xff\xfe" + utf16, "UTF-16 with a byte-order mark" },
        { utf16, "UTF-16 without a byte-order mark" },
        { "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + utf16, "UTF-16 declared" },
        { "<P a=\"\xc1\xbf\"/>", "overlong UTF-8 in an attribute" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text), nullptr) << c.what;
}
// The XML standard's rules on byte-order marks, characters and attribute
// values hold, including the cases a lax reader gets wrong.
TEST (DocumentParser, FollowsTheXmlStandardOnCharactersAndAttributes)
{
    struct Case { std::string text; bool accepted; const char* what; };
    // ef bf be is correctly encoded UTF-8, and &#1; a correctly written reference; both are
    // refused for the character they name.
    const Case cases[] {
        { "\xef\xbb\xbf<P/>", true, "a UTF-8 byte-order mark (allowed)" },
        { "<P>a\x01</P>", false, "a control character in text (not allowed)" },
        { "<P>&#1;</P>", false, "a reference to a control character (not allowed)" },
        { "<P>\xef\xbf\xbe</P>", false, "the noncharacter U+FFFE (not allowed)" },
        { "<P>a]]>b</P>", false, "']]>' in text (not allowed)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text) != nullptr, c.accepted) << c.what;

    // Attribute values are normalised: tab, newline and carriage return become spaces.
    const auto normalised = parse ("<P a=\"x\ty\r\nz\"/>");
    ASSERT_NE (normalised, nullptr);
    // CR LF counts as one line end, so it leaves one space between y and z, not two.
    EXPECT_EQ (normalised->getStringAttribute ("a"), "x y z");
}
