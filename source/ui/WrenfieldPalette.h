#pragma once

// The window's colours and fonts (the carried typefaces where a machine lacks them).

#include <juce_graphics/juce_graphics.h>

// The plug-in window's colours and fonts. Constants have internal linkage, so
// every file that includes this header gets its own ready-initialised copy.
namespace wf
{
const juce::Colour BG         { 0xff232326 };
const juce::Colour SECTION_BG { 0xff2c2c30 };
const juce::Colour BORDER     { 0xff484848 };
const juce::Colour KNOB_TRACK { 0xff3c3c40 };
const juce::Colour KNOB_ARC   { 0xffcc2222 };
const juce::Colour KNOB_BODY  { 0xff424246 };
const juce::Colour KNOB_RING  { 0xff5a5a5e };
const juce::Colour LABEL      { 0xffbbbbbb };
const juce::Colour VALUE      { 0xffffaa00 };
const juce::Colour TITLE      { 0xffffffff };
const juce::Colour HDR_BLUE   { 0xff2266bb };
const juce::Colour HDR_RED    { 0xffbb2222 };
const juce::Colour HDR_CYAN   { 0xff228899 };
const juce::Colour HDR_AMBER  { 0xffbb7700 };
const juce::Colour HDR_PURPLE { 0xff7733aa };
const juce::Colour HDR_GREEN  { 0xff337733 };

// Fonts are made where they are drawn. A typeface this system lacks ("Trebuchet
// MS" and "Arial" on most Linux systems) is drawn in Liberation Sans, which the
// module carries, so the window looks the same whatever fonts are installed.
juce::Font font (const char* typeface, const char* style, float height);

// The font itself when its typeface is installed; else the same style and
// height in the carried face (also for the framework's default typeface,
// which each system resolves differently).
juce::Font installedOrCarried (const juce::Font& font);
} // namespace wf
