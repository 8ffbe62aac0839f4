/*
 * Checks isValidUtf8 against a table of byte strings, each labelled with the rule it exercises, so
 * a failure names the broken rule.
 */
#include "Utf8Validation.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Validation, AcceptsWellFormedAndRejectsEverythingElse)
{
    struct Case { std::string bytes; bool valid; const char* what; };
    // The string with an embedded zero is built with an explicit length of 4, because converting
    // the bare literal would stop at the zero and drop the invalid byte after it.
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
        EXPECT_EQ (sternhall::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}
