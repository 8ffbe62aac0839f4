// The look-and-feel: what it draws and with which fonts.

#include "ui/WrenfieldLAF.h"
#include "ui/WrenfieldPalette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The sweep runs clockwise from 216 to 504 degrees, which is 288 degrees in all. Its midpoint, 2
// pi, points straight up, and the remaining 72 degrees form the gap at the bottom.
constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;

// Draws straight into a cleared, transparent image, so a pixel the look-and-feel leaves untouched
// keeps alpha 0. The check of the bottom gap relies on this.
juce::Image renderKnob (int size, float position)
{
    WrenfieldLAF laf;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    laf.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
    return image;
}

// A point at the given distance from the centre in the knob's angle convention
// (0 is straight up, angles grow clockwise).
juce::Point<int> polar (float centre, float radius, float angle)
{
    // The cosine is subtracted because y grows downwards in an image. With centre 50.5, radius 46
    // and angle 2 pi, this gives pixel (50, 4).
    return { (int) std::floor (centre + radius * std::sin (angle)), (int) std::floor (centre - radius * std::cos (angle)) };
}

// Alpha is compared as well, so a transparent pixel does not pass for an opaque colour with the
// same red, green and blue.
bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

TEST (WrenfieldLAF, KnobTrackValueArcBodyAndPointer)
{
    // 100 x 100: centre 50, radius 46, body radius 28.52.
    const float mid = 2.0f * juce::MathConstants<float>::pi;
    // Two points on the ring tell the three positions apart: at 0 both show the track, at 1 both
    // show the value arc, and at 0.5 the arc has reached the top but not the end.
    struct Case { float position; juce::Colour atTop; juce::Colour nearEnd; float pointerAngle; };
    for (const auto& c : { Case { 0.0f, wf::KNOB_TRACK, wf::KNOB_TRACK, startAngle },
                           Case { 1.0f, wf::KNOB_ARC, wf::KNOB_ARC, endAngle },
                           Case { 0.5f, wf::KNOB_ARC, wf::KNOB_TRACK, mid } })
    {
        const auto image = renderKnob (100, c.position);
        const auto top = polar (50.5f, 46.0f, mid);
        // Sampled 0.2 radians before the end, at pixel (84, 81), to stay clear of the arc's tip.
        const auto end = polar (50.5f, 46.0f, endAngle - 0.2f);
        EXPECT_TRUE (near (image.getPixelAt (top.x, top.y), c.atTop)) << "position " << c.position;
        EXPECT_TRUE (near (image.getPixelAt (end.x, end.y), c.nearEnd)) << "position " << c.position;
        EXPECT_TRUE (near (image.getPixelAt (50, 50), wf::KNOB_BODY)) << "body centre";

        // Radius 20 lies inside the body radius of 28.52, so a bright pixel here is the pointer
        // and not the ring.
        const auto pointer = polar (50.0f, 20.0f, c.pointerAngle);
        const auto pointerColour = image.getPixelAt (pointer.x, pointer.y);
        EXPECT_GT (pointerColour.getBrightness(), 0.85f) << "pointer at position " << c.position;

        const auto opposite = polar (50.0f, 20.0f, c.pointerAngle + juce::MathConstants<float>::pi);
        EXPECT_TRUE (near (image.getPixelAt (opposite.x, opposite.y), wf::KNOB_BODY)) << "no pointer opposite";
    }

    // The gap at the bottom stays empty.
    EXPECT_EQ (renderKnob (100, 1.0f).getPixelAt (50, 95).getAlpha(), 0);
}

TEST (WrenfieldLAF, TinyKnobDrawsNoArcs)
{
    for (const int size : { 8, 6 })
    {
        const auto image = renderKnob (size, 1.0f);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // These matches must fail, so a larger tolerance makes the check stricter: 40 also
                // catches arc colour that is partly blended with its surroundings.
                EXPECT_FALSE (near (pixel, wf::KNOB_ARC, 40) || near (pixel, wf::KNOB_TRACK, 10)) << x << "," << y;
            }
    }
}

TEST (WrenfieldLAF, ColourIdsAndComboFont)
{
    WrenfieldLAF laf;
    EXPECT_EQ (laf.findColour (juce::Slider::rotarySliderFillColourId), wf::KNOB_ARC);
    EXPECT_EQ (laf.findColour (juce::Slider::textBoxTextColourId), wf::VALUE);
    EXPECT_EQ (laf.findColour (juce::ComboBox::backgroundColourId), wf::SECTION_BG);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);

    // Two separate boxes must get equal fonts, which shows that the font does not vary between
    // these default boxes.
    juce::ComboBox a, b;
    const auto font = laf.getComboBoxFont (a);
    EXPECT_EQ (font, laf.getComboBoxFont (b));
    EXPECT_FLOAT_EQ (font.getHeight(), 9.5f);
    EXPECT_TRUE (font.isBold());
}

TEST (WrenfieldLAF, EmptyComboTextUsesLabelColour)
{
    WrenfieldLAF laf;
    juce::ComboBox box;
    box.setTextWhenNothingSelected ("PICK ONE PICK ONE");
    juce::Label label;
    label.setBounds (0, 0, 120, 20);
    juce::Image image (juce::Image::ARGB, 120, 20, true);
    juce::Graphics g (image);
    laf.drawComboBoxTextWhenNothingSelected (g, box, label);

    int textPixels = 0;
    // Only nearly opaque pixels are judged, which skips the soft edges of the glyphs. Their alpha
    // is then raised to 255 so that the narrow tolerance of 2 measures the colour and not the
    // remaining transparency.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 200)
            {
                ++textPixels;
                EXPECT_TRUE (near (p.withAlpha ((juce::uint8) 255), wf::LABEL, 2));
            }
    // Without a minimum count, an image with no text at all would pass, since the loop would have
    // nothing to compare.
    EXPECT_GT (textPixels, 20);
}
