#include "WellFormedXml.h"

#include <gtest/gtest.h>

#include <string>

TEST (WellFormedXml, Utf8)
{
    struct Case { std::string bytes; bool valid; const char* what; };
    const Case cases[] {
        { "plain ascii", true, "ASCII" },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b", true, "two, three and four byte sequences" },
        { std::string ("ok\0\xff", 4), true, "bytes after a zero are not text" },
        { "\xe9\xe9\xe9meters", false, "lead bytes without continuations" },
        { "\x80", false, "stray continuation byte" },
        { "\xc3", false, "truncated at the end" },
        { "\xc0\xaf", false, "overlong two-byte form" },
        { "\xe0\x80\xaf", false, "overlong three-byte form" },
        { "\xed\xa0\x80", false, "surrogate" },
        { "\xf4\x90\x80\x80", false, "above U+10FFFF" },
        { "\xff", false, "never a UTF-8 byte" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sternhall::isValidUtf8 (c.bytes), c.valid) << c.what;
}

TEST (WellFormedXml, Documents)
{
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    struct Case { std::string text; bool wellFormed; const char* what; };
    const Case cases[] {
        { declaration + R"( <Parameters><PARAM id="rate" value="0.15"/></Parameters>)", true, "state document" },
        { declaration + "\r\n\r\n<Parameters>\r\n  <PARAM id=\"mix\" value=\"0.5\"/>\r\n</Parameters>\r\n", true, "user preset text" },
        { R"(<Parameters><PARAM id='a' value="&lt;&#65;&#x42;&amp;"/><!-- note --><![CDATA[<x>]]>text</Parameters>)", true,
          "references, comment, CDATA, no declaration" },
        { std::string ("<P/>\0garbage<", 13), true, "a zero byte ends the text" },
        { "<s><??>d", false, "processing instruction inside (made the parser spin)" },
        { "<Parameters><PARAM id=\"rate\" value=\"5\"/></Param", false, "cut inside the closing tag" },
        { "<Parameters></Other>", false, "mismatched closing tag" },
        { "<Parameters>", false, "unclosed root" },
        { "<A/><B/>", false, "two roots" },
        { "<!DOCTYPE P [<!ENTITY e \"x\">]><P>&e;</P>", false, "document type" },
        { "<P>&nbsp;</P>", false, "undefined entity" },
        { "<P>&#0;</P>", false, "character reference to zero" },
        { "<P a=\"1\" a=\"2\"/>", false, "duplicate attribute" },
        { "<P a=1/>", false, "unquoted attribute" },
        { "<P a=\"<\"/>", false, "'<' in an attribute" },
        { "<P a=\"1\"b=\"2\"/>", false, "attributes without space" },
        { "<P><!-- a -- b --></P>", false, "double hyphen in a comment" },
        { "<P>\xe9\xe9</P>", false, "invalid UTF-8" },
        { "", false, "empty" },
        { "text", false, "no element" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sternhall::isWellFormedXml (c.text), c.wellFormed) << c.what;
}

TEST (WellFormedXml, NestingIsLimited)
{
    const auto nested = [] (int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    EXPECT_TRUE (sternhall::isWellFormedXml (nested (33)));
    EXPECT_FALSE (sternhall::isWellFormedXml (nested (34)));
    EXPECT_FALSE (sternhall::isWellFormedXml (nested (100000))) << "no stack exhaustion";
}
