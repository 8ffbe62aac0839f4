// The plug-in window: layout, controls bound to parameters, the preset panel.

#include "ui/SternhallPhaserEditor.h"
#include "TestSupport.h"
#include "ui/WrenfieldPalette.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

void settle() { sternhall::test::deliverPendingMessages(); }
} // namespace

class EditorTest : public ::testing::Test
{
protected:
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    sternhall::test::ScopedHome home;
    SternhallPhaserProcessor processor;
    std::unique_ptr<SternhallPhaserEditor> editor { dynamic_cast<SternhallPhaserEditor*> (processor.createEditor()) };
};

TEST_F (EditorTest, StartsClosedAtItsSizeWithControlsInPlace)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 740);
    EXPECT_EQ (editor->getHeight(), 302);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_FALSE (editor->getPresetPanel().isVisible());
    EXPECT_EQ (editor->getPresetsButton().getBounds(), juce::Rectangle<int> (648, 8, 80, 24));
    EXPECT_EQ (editor->getStereoModeBox().getBounds(), juce::Rectangle<int> (188, 110, 136, 28));

    const juce::Rectangle<int> knobBounds[] { { 42, 74, 92, 100 }, { 42, 186, 92, 100 }, { 210, 186, 92, 100 }, { 372, 74, 92, 100 },
                                              { 492, 74, 92, 100 }, { 612, 74, 92, 100 }, { 412, 186, 92, 100 }, { 572, 186, 92, 100 } };
    const char* captions[] { "RATE", "DEPTH", "MIX", "SKEW", "ATTACK", "RELEASE", "FEEDBACK", "BIAS" };
    const auto knobs = editor->getKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        EXPECT_EQ (knobs[i]->getBounds(), knobBounds[i]) << captions[i];
        EXPECT_EQ (knobs[i]->label.getText(), captions[i]);
        EXPECT_NE (knobs[i]->attachment, nullptr) << captions[i];
    }
}

TEST_F (EditorTest, PresetsButtonOpensAndClosesThePanel)
{
    editor->getPresetsButton().triggerClick();
    settle();
    EXPECT_TRUE (editor->isPresetPanelOpen());
    EXPECT_EQ (editor->getWidth(), 940);
    EXPECT_EQ (editor->getHeight(), 302);
    EXPECT_TRUE (editor->getPresetPanel().isVisible());
    EXPECT_EQ (editor->getPresetPanel().getBounds(), juce::Rectangle<int> (740, 0, 200, 302));
    EXPECT_TRUE (editor->getPresetsButton().getToggleState());
    EXPECT_EQ (editor->getPresetPanel().getEntries().size(), 7);

    const auto open = snapshot();
    EXPECT_TRUE (near (open.getPixelAt (900, 20), juce::Colour (0xff1e1e21)) || near (open.getPixelAt (900, 20), juce::Colour (0xff272729)));
    EXPECT_TRUE (near (open.getPixelAt (740, 150), wf::BORDER));

    editor->getPresetsButton().triggerClick();
    settle();
    EXPECT_FALSE (editor->isPresetPanelOpen());
    EXPECT_EQ (editor->getWidth(), 740);
    EXPECT_FALSE (editor->getPresetPanel().isVisible());
    EXPECT_FALSE (editor->getPresetsButton().getToggleState());
}

// Drawn at twice the scale (a HiDPI desktop) and scaled back down, the window
// is the one drawn at scale 1: the same layout, nothing cut or shifted. Edges
// of text and arcs land on other pixel boundaries: fewer than 2% of the pixels
// may differ by more than the tolerance (about 1.6% do).
TEST_F (EditorTest, AtScaleTwoScaledDownItIsTheWindowAtScaleOne)
{
    editor->getPresetsButton().triggerClick();
    settle();
    const auto one = snapshot();
    const auto two = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    ASSERT_EQ (two.getWidth(), 2 * one.getWidth());
    ASSERT_EQ (two.getHeight(), 2 * one.getHeight());

    // Each pixel at scale 1 against the mean of its four at scale 2.
    int differing = 0, total = 0;
    for (int y = 0; y < one.getHeight(); ++y)
        for (int x = 0; x < one.getWidth(); ++x)
        {
            int sum[3] {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto c = two.getPixelAt (2 * x + dx, 2 * y + dy);
                    sum[0] += c.getRed();
                    sum[1] += c.getGreen();
                    sum[2] += c.getBlue();
                }
            const auto down = juce::Colour ((juce::uint8) (sum[0] / 4), (juce::uint8) (sum[1] / 4), (juce::uint8) (sum[2] / 4));
            differing += near (down, one.getPixelAt (x, y)) ? 0 : 1;
            ++total;
        }
    std::cout << differing << " of " << total << " pixels differ by more than the tolerance\n";
    EXPECT_LT (differing, total / 50);
}

TEST_F (EditorTest, PaintsTitleBarSectionsAndLogo)
{
    const auto image = snapshot();
    EXPECT_TRUE (near (image.getPixelAt (300, 5), juce::Colour (0xff1c1c20)));
    EXPECT_TRUE (near (image.getPixelAt (300, 39), juce::Colour (0xff383838)));
    EXPECT_TRUE (near (image.getPixelAt (4, 150), wf::BG));
    EXPECT_TRUE (near (image.getPixelAt (20, 52), wf::HDR_RED));
    EXPECT_TRUE (near (image.getPixelAt (190, 52), wf::HDR_GREEN));
    EXPECT_TRUE (near (image.getPixelAt (360, 52), wf::HDR_AMBER));
    EXPECT_TRUE (near (image.getPixelAt (20, 70), wf::SECTION_BG));

    // The logo is white inside (452, 13, 180, 14) and absent around it.
    int whiteInside = 0;
    for (int y = 13; y < 27; ++y)
        for (int x = 452; x < 632; ++x)
            whiteInside += image.getPixelAt (x, y).getBrightness() > 0.95f ? 1 : 0;
    EXPECT_GT (whiteInside, 200);

    for (int x = 440; x < 645; ++x)
        for (const int y : { 2, 11, 28, 37 })
            ASSERT_TRUE (near (image.getPixelAt (x, y), juce::Colour (0xff1c1c20))) << x << "," << y;
    for (int y = 2; y < 38; ++y)
        for (const int x : { 445, 450, 633, 640 })
            ASSERT_TRUE (near (image.getPixelAt (x, y), juce::Colour (0xff1c1c20))) << x << "," << y;

    // The title is drawn in white from x = 10.
    int titlePixels = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 60; ++x)
            titlePixels += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT (titlePixels, 20);
}

TEST_F (EditorTest, StereoModeBoxFollowsAndDrivesTheParameter)
{
    auto& box = editor->getStereoModeBox();
    EXPECT_EQ (box.getText(), "HARDWARE");
    processor.apvts.getParameter ("stereoMode")->setValueNotifyingHost (1.0f);
    settle();
    EXPECT_EQ (box.getText(), "DUAL LFO");

    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("stereoMode")->load(), 0.0f);
}

TEST (EditorLifetime, OpeningAndClosingWhileProcessingLeavesTheEngineAlone)
{
    const sternhall::test::ScopedHome home;
    SternhallPhaserProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;

    for (int i = 0; i < 20; ++i)
    {
        const auto before = processor.dsp;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            editor->createComponentSnapshot (editor->getLocalBounds());
        }
        EXPECT_EQ (processor.dsp.lfoPhaseL, before.lfoPhaseL);
        EXPECT_EQ (processor.dsp.apY1L, before.apY1L);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

// The knobs' read-outs show each unit once, whether the parameters' own texts
// carry no unit (VST3, LV2 and the Standalone, whose hosts show the label) or
// end with it (the CLAP: the wrapper sets building_clap while it constructs
// the processor, as here).
TEST (EditorReadOuts, ShowTheUnitOnceInEveryFormat)
{
    const sternhall::test::ScopedHome home;
    const juce::StringArray expected { "0.20 Hz", "1.00", "0.70", "0.65", "0.0140 s", "0.0400 s", "0.80", "0.350" };

    struct Format { const char* name; bool clap; };
    for (const auto& [name, clap] : { Format { "VST3", false }, Format { "CLAP", true } })
    {
#if STERNHALL_CLAP
        clap_juce_extensions::clap_properties::building_clap = clap;
        SternhallPhaserProcessor processor;
        clap_juce_extensions::clap_properties::building_clap = false;
        ASSERT_EQ (processor.is_clap, clap);
#else
        if (clap)
            GTEST_SKIP() << "built without the CLAP";
        SternhallPhaserProcessor processor;
#endif
        ASSERT_EQ (processor.apvts.getParameter ("rate")->getCurrentValueAsText(), clap ? "0.20 Hz" : "0.20") << name;

        const std::unique_ptr<SternhallPhaserEditor> editor { dynamic_cast<SternhallPhaserEditor*> (processor.createEditor()) };
        ASSERT_NE (editor, nullptr);
        juce::StringArray shown;
        for (auto* knob : editor->getKnobs())
            for (auto* child : knob->slider.getChildren())
                if (auto* readOut = dynamic_cast<juce::Label*> (child))
                    shown.add (readOut->getText());
        EXPECT_EQ (shown, expected) << name << ": " << shown.joinIntoString (" | ").toStdString();
    }
}

// Where a read-out's text sits in a snapshot: the box of its pixels in the
// value colour (the text's anti-aliased edges fade into the background).
juce::Rectangle<int> textBox (const juce::Image& image)
{
    juce::Rectangle<int> box;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), wf::VALUE, 48))
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

// A read-out opened for typing keeps its look: the background and no frame
// (its edges as at rest), the text in the value colour where it was in its
// 60 x 16 box (within a pixel of the scale), and the caret clear of the text.
// Compared with the read-out at rest, the selection cleared and the caret
// hidden, at scale 1 and 2.
TEST_F (EditorTest, AReadOutBeingTypedIntoKeepsItsLook)
{
    auto& slider = editor->getKnobs()[0]->slider;
    juce::Label* readOut = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            readOut = label;
    ASSERT_NE (readOut, nullptr);
    const auto area = editor->getLocalArea (readOut, readOut->getLocalBounds());
    EXPECT_EQ (area.getWidth(), 60);
    EXPECT_EQ (area.getHeight(), 16);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        const auto atRest = editor->createComponentSnapshot (area, true, scale);
        readOut->showEditor();
        auto* typing = readOut->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        EXPECT_EQ (typing->getHighlightedText(), readOut->getText()) << "opened with its text selected";
        typing->setHighlightedRegion ({});
        typing->setCaretVisible (false);
        const auto editing = editor->createComponentSnapshot (area, true, scale);

        // The edges: background, no frame, no dark box.
        const int w = atRest.getWidth(), h = atRest.getHeight();
        int edgesDiffering = 0;
        for (int x = 0; x < w; ++x)
            for (const int y : { 0, h - 1 })
                edgesDiffering += near (atRest.getPixelAt (x, y), editing.getPixelAt (x, y)) ? 0 : 1;
        for (int y = 0; y < h; ++y)
            for (const int x : { 0, w - 1 })
                edgesDiffering += near (atRest.getPixelAt (x, y), editing.getPixelAt (x, y)) ? 0 : 1;
        EXPECT_EQ (edgesDiffering, 0) << "the box's edges look otherwise while typing";
        EXPECT_TRUE (near (editing.getPixelAt (w / 2, 1), atRest.getPixelAt (w / 2, 1)));

        const auto rest = textBox (atRest), typed = textBox (editing);
        const int slack = (int) scale;
        EXPECT_FALSE (typed.isEmpty()) << "no text in the value colour";
        EXPECT_LE (std::abs (typed.getX() - rest.getX()), slack) << rest.toString() << " at rest, " << typed.toString() << " typing";
        EXPECT_LE (std::abs (typed.getRight() - rest.getRight()), slack) << rest.toString() << " at rest, " << typed.toString() << " typing";
        EXPECT_LE (std::abs (typed.getY() - rest.getY()), slack) << rest.toString() << " at rest, " << typed.toString() << " typing";
        EXPECT_LE (std::abs (typed.getBottom() - rest.getBottom()), slack) << rest.toString() << " at rest, " << typed.toString() << " typing";

        // The caret, shown, sits clear of the text: after it, not over its first digit.
        typing->setCaretVisible (true);
        typing->moveCaretToEnd();
        const auto caret = editor->getLocalArea (typing, typing->getCaretRectangle());
        EXPECT_GE ((float) (caret.getX() - area.getX()) * scale, (float) rest.getRight() - scale) << "the caret after the text";
        readOut->hideEditor (true);
    }
}
