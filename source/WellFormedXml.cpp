/*
 * Decides whether a text is acceptable XML without building a tree. isWellFormedXml runs the UTF-8
 * check, cuts the text at its first zero byte and hands the rest to a Checker, a recursive-descent
 * parser whose methods share one cursor, pos. A method that recognises its construct leaves the
 * cursor just past it. A false leaves the cursor wherever the mismatch was and travels up
 * unchanged to end the check, so nothing backtracks.
 */
#include "WellFormedXml.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sternhall
{
namespace
{
// Bounds the recursion of element(), so stack use stays limited however deeply the input nests.
constexpr int maxDepth = 32;

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isNameStart (char c) noexcept
{
    // Plain char may be signed, which would make the 0x80 comparison below always false. Bytes
    // from 0x80 up count as name characters undecoded, since the UTF-8 check has already run.
    const auto u = (unsigned char) c;
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar (char c) noexcept { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

// Expects a character that passed isHexDigit; anything else gives a meaningless number. 'B' gives
// 11.
int hexValue (char c) noexcept
{
    if (isDigit (c))
        return c - '0';
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

class Checker
{
public:
    explicit Checker (std::string_view textToCheck) : text (textToCheck) {}

    // The declaration is accepted only at the very first character. After the root only white
    // space and comments may follow, so a second root element or stray text leaves pos short of
    // the end and fails.
    bool document()
    {
        if (startsWith ("<?xml") && ! skipDeclaration())
            return false;
        if (! skipMisc() || peek() != '<')
            return false;
        if (! element (0))
            return false;
        return skipMisc() && pos == text.size();
    }

private:
    std::string_view text;
    std::size_t pos = 0;

    // Past the end this gives '\0', which matches no delimiter. The text was cut at its first zero
    // byte, so '\0' can't be confused with content.
    char peek (std::size_t ahead = 0) const noexcept { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
    bool atEnd() const noexcept { return pos >= text.size(); }
    // pos must not exceed text.size(), or substr would throw inside a noexcept function. Each
    // advance therefore follows a successful match or an end check.
    bool startsWith (std::string_view prefix) const noexcept { return text.substr (pos).substr (0, prefix.size()) == prefix; }

    bool skipSpace() noexcept
    {
        const auto start = pos;
        while (! atEnd() && isSpace (peek()))
            ++pos;
        return pos != start;
    }

    bool skipPast (std::string_view terminator) noexcept
    {
        const auto end = text.find (terminator, pos);
        if (end == std::string_view::npos)
            return false;
        pos = end + terminator.size();
        return true;
    }

    bool skipDeclaration() noexcept
    {
        pos += 5;
        // The white space test rejects longer names such as "<?xmlfoo"; the declaration's contents
        // are not examined.
        return isSpace (peek()) && skipPast ("?>");
    }

    bool skipComment() noexcept
    {
        pos += 4;
        // The first "--" must already be the terminator, so both "a--b" and a comment ending in
        // "--->" are refused.
        const auto end = text.find ("--", pos);
        if (end == std::string_view::npos || text.substr (end, 3) != "-->")
            return false;
        pos = end + 3;
        return true;
    }

    // White space and comments around the root element.
    bool skipMisc() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            if (! skipComment())
                return false;
        }
    }

    std::string_view name() noexcept
    {
        const auto start = pos;
        if (atEnd() || ! isNameStart (peek()))
            return {};
        while (! atEnd() && isNameChar (peek()))
            ++pos;
        return text.substr (start, pos - start);
    }

    bool reference() noexcept
    {
        ++pos; // '&'
        if (peek() == '#')
        {
            ++pos;
            const bool hex = peek() == 'x';
            if (hex)
                ++pos;
            std::uint32_t value = 0;
            std::size_t digits = 0;
            while (! atEnd() && (hex ? isHexDigit (peek()) : isDigit (peek())))
            {
                // Checking the limit after each digit keeps value from wrapping: at most 0x10ffff
                // enters the multiplication, and 0x10ffff * 16 + 15 fits in 32 bits. "&#x41;" goes
                // 4, then 65.
                value = value * (hex ? 16u : 10u) + (std::uint32_t) hexValue (peek());
                if (value > 0x10ffffu)
                    return false;
                ++digits;
                ++pos;
            }
            if (digits == 0 || peek() != ';')
                return false;
            ++pos;
            return value != 0 && ! (value >= 0xd800u && value <= 0xdfffu);
        }

        const auto entity = name();
        if (peek() != ';')
            return false;
        ++pos;
        return entity == "lt" || entity == "gt" || entity == "amp" || entity == "quot" || entity == "apos";
    }

    bool attributeValue() noexcept
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;
        while (! atEnd())
        {
            const char c = peek();
            if (c == quote)
            {
                ++pos;
                return true;
            }
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (! reference())
                    return false;
                // reference() has already moved past the ';', so the increment below would skip a
                // character.
                continue;
            }
            ++pos;
        }
        return false;
    }

    // Start tag up to and including its '>' or '/>'. Sets selfClosing.
    bool startTag (std::string_view& tagName, bool& selfClosing)
    {
        ++pos; // '<'
        tagName = name();
        if (tagName.empty())
            return false;

        std::vector<std::string_view> attributes;
        for (;;)
        {
            // Space is required only before an attribute, so it is judged after both tag endings:
            // <a x="1"/> passes, <a x="1"y="2"/> fails.
            const bool hadSpace = skipSpace();
            if (peek() == '/' && peek (1) == '>')
            {
                pos += 2;
                selfClosing = true;
                return true;
            }
            if (peek() == '>')
            {
                ++pos;
                selfClosing = false;
                return true;
            }

            const auto attribute = name();
            if (! hadSpace || attribute.empty()
                || std::find (attributes.begin(), attributes.end(), attribute) != attributes.end())
                return false;
            attributes.push_back (attribute);

            skipSpace();
            if (peek() != '=')
                return false;
            ++pos;
            skipSpace();
            if (! attributeValue())
                return false;
        }
    }

    // Expects the cursor on '<'. The recursion serves as the stack of open tags: each call holds
    // its own tagName and returns once the matching end tag is read.
    bool element (int depth)
    {
        if (depth > maxDepth)
            return false;

        std::string_view tagName;
        bool selfClosing = false;
        if (! startTag (tagName, selfClosing))
            return false;
        if (selfClosing)
            return true;

        for (;;)
        {
            if (atEnd())
                return false;

            // The longer openings are tried before the bare '<', which would take them for a child
            // element and fail on its name.
            if (startsWith ("</"))
            {
                pos += 2;
                if (name() != tagName)
                    return false;
                skipSpace();
                if (peek() != '>')
                    return false;
                ++pos;
                return true;
            }

            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                pos += 9;
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (peek() == '<')
            {
                if (! element (depth + 1))
                    return false;
            }
            else if (peek() == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
    }
};
} // namespace

bool isValidUtf8 (std::string_view text) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    const std::size_t numBytes = text.size();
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
        // Leads 0xc0 and 0xc1 could only start overlong forms, so the overlong test below needs no
        // two-byte case.
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, codePoint = lead & 0x07u;
        else
            return false;

        // Needs extra + 1 bytes from i on: with 2 bytes left, a three-byte sequence (extra 2) is
        // refused before anything past the end is read.
        if (numBytes - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = bytes[i + k];
            if ((next & 0xc0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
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

// Empty text passes the UTF-8 check but fails in document(), which finds no '<'.
bool isWellFormedXml (std::string_view text)
{
    if (! isValidUtf8 (text))
        return false;

    // Readers of these documents stop at the first zero byte.
    return Checker (text.substr (0, text.find ('\0'))).document();
}
} // namespace sternhall
