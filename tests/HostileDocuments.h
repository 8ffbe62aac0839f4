#pragma once

// Documents at the reader's size cap, each one thing repeated, built to make a
// reader slow.

#include "state/DocumentParser.h"

#include <string>
#include <vector>

namespace sternhall::test
{
// Documents as long as the parser takes, each mostly one thing repeated. expat
// hands such content over in many small pieces; gathering them must stay
// linear in the length. Each is a valid preset document that changes one
// parameter, so a restore shows both that it finished and what it applied.
struct HostileDocument
{
    const char* name;
    std::string text;
    const char* parameterId; // what the document sets
    float plainValue;
};

inline std::vector<HostileDocument> hostileDocuments()
{
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><Parameters>)";
    const std::string tail = "</Parameters>";
    const std::string rate = R"(<PARAM id="rate" value="5"/>)";
    const auto room = sternhall::maxDocumentBytes - head.size() - tail.size() - rate.size() - 64;
    const auto filled = [&] (const std::string& piece)
    {
        std::string text;
        text.reserve (room);
        while (text.size() + piece.size() <= room)
            text += piece;
        return text;
    };

    return {
        { "1 MiB of newlines", head + filled ("\n") + rate + tail, "rate", 5.0f },
        { "1 MiB of &#32; references", head + filled ("&#32;") + rate + tail, "rate", 5.0f },
        { "1 MiB of comments", head + filled ("<!-- c -->") + rate + tail, "rate", 5.0f },
        { "1 MiB of newlines and references mixed", head + filled ("\n&#32;&#x20;\r\n") + rate + tail, "rate", 5.0f },
        { "1 MiB in one attribute value", head + R"(<PARAM id="mix" value="0.25)" + filled ("0") + R"("/>)" + tail, "mix", 0.25f },
    };
}
} // namespace sternhall::test
