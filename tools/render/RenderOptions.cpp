// Parsing sternhall-render's command line.

#include "RenderOptions.h"

namespace sternhall::render
{
namespace
{
// Accepts digits and dots with at least one digit, such as "2" or ".5". Signs and exponents are
// refused, so an accepted value cannot be negative.
bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789");
}
} // namespace

juce::String usage()
{
    return "usage: sternhall-render IN OUT [--plugin PATH] [--preset NAME | --preset-file FILE]\n"
           "                       [--set ID=VALUE ...] [--block N] [--tail SECONDS] [--format int24|float32]\n";
}

// Reads the arguments in one pass and reports problems through the result instead of throwing.
// There are three outcomes: filled options, an error text, or a help request with neither. Rules
// that involve several arguments are checked after the loop, so options and file names may come in
// any order.
ParseResult parseArguments (const juce::StringArray& args, const juce::File& cwd, const juce::File& defaultPlugin)
{
    RenderOptions options;
    // Stands unless --plugin replaces it below.
    options.plugin = defaultPlugin;
    juce::StringArray positional;

    // Leaves the options empty, so a half-filled set never reaches the caller.
    const auto fail = [] (const juce::String& message) { return ParseResult { std::nullopt, message, false }; };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto needsValue = [&] { return i + 1 < args.size(); };

        // Tested before the value check because help takes no value. It ends parsing at once, so
        // later arguments are not examined.
        if (arg == "-h" || arg == "--help")
            return { std::nullopt, {}, true };

        // Each option from here on takes exactly one value, so a single check covers them all. A
        // word with one dash is not caught here and counts as a file name.
        if (arg.startsWith ("--"))
        {
            if (! needsValue())
                return fail ("option " + arg + " needs a value");
            // Advancing i consumes the value, so it is not read again as an option or file name,
            // even if it starts with dashes.
            const auto value = args[++i];

            if (arg == "--plugin")
                options.plugin = cwd.getChildFile (value);
            else if (arg == "--preset")
                options.presetName = value;
            else if (arg == "--preset-file")
                options.presetFile = cwd.getChildFile (value);
            else if (arg == "--set")
            {
                // The ID must not be blank, but the value may be.
                if (! value.contains ("=") || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                    return fail ("--set takes ID=VALUE, not '" + value + "'");
                // Splits at the first equals sign, so "a=b=c" gives ID "a" and value "b=c".
                // Repeated settings are kept in command-line order.
                options.settings.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                               value.fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (arg == "--block")
            {
                // The separate empty test is needed because containsOnly is true for empty text.
                if (! value.containsOnly ("0123456789") || value.isEmpty() || value.getIntValue() < 1 || value.getIntValue() > 65536)
                    return fail ("--block takes a whole number from 1 to 65536, not '" + value + "'");
                options.blockSize = value.getIntValue();
            }
            else if (arg == "--tail")
            {
                // isNumber already rules out negative values, so only the upper limit is tested:
                // 600 passes, 600.5 does not.
                if (! isNumber (value) || value.getDoubleValue() > 600.0)
                    return fail ("--tail takes seconds from 0 to 600, not '" + value + "'");
                options.tailSeconds = value.getDoubleValue();
            }
            else if (arg == "--format")
            {
                if (value == "int24")
                    options.format = SampleFormat::int24;
                else if (value == "float32")
                    options.format = SampleFormat::float32;
                else
                    return fail ("--format takes int24 or float32, not '" + value + "'");
            }
            else
                return fail ("unknown option " + arg);
            continue;
        }

        positional.add (arg);
    }

    if (positional.size() != 2)
        return fail ("expected an input and an output file");
    // A default-constructed File means that no preset file was given.
    if (options.presetName.isNotEmpty() && options.presetFile != juce::File())
        return fail ("use either --preset or --preset-file, not both");

    // Relative names are resolved against cwd; absolute ones stay unchanged.
    options.input = cwd.getChildFile (positional[0]);
    options.output = cwd.getChildFile (positional[1]);
    return { options, {}, false };
}
} // namespace sternhall::render
