// The palette's fonts: the named typeface where installed, else the carried
// Liberation Sans (metric-compatible with Arial, SIL Open Font License).

#include "ui/WrenfieldPalette.h"

#include "WrenfieldFonts.h"

namespace
{
bool isInstalled (const juce::String& typeface)
{
    // Read once: the installed fonts do not change while a window is open.
    static const auto installed = juce::Font::findAllTypefaceNames();
    return installed.contains (typeface);
}

juce::Typeface::Ptr carriedFace (bool bold)
{
    static const auto regular = juce::Typeface::createSystemTypefaceFor (WrenfieldFonts::LiberationSansRegular_ttf,
                                                                         (size_t) WrenfieldFonts::LiberationSansRegular_ttfSize);
    static const auto boldFace = juce::Typeface::createSystemTypefaceFor (WrenfieldFonts::LiberationSansBold_ttf,
                                                                          (size_t) WrenfieldFonts::LiberationSansBold_ttfSize);
    return bold ? boldFace : regular;
}
} // namespace

namespace wf
{
juce::Font font (const char* typeface, const char* style, float height)
{
    return installedOrCarried (juce::Font (juce::FontOptions (typeface, style, height)));
}

juce::Font installedOrCarried (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    if (name != juce::Font::getDefaultSansSerifFontName() && isInstalled (name))
        return font;

    const bool bold = font.getTypefaceStyle().containsIgnoreCase ("Bold");
    return juce::Font (juce::FontOptions (carriedFace (bold))
                           .withHeight (font.getHeight())
                           .withMetricsKind (font.getMetricsKind()));
}
} // namespace wf
