// The knob: bound to its parameter, read-out and caption.

#include "plugin/SternhallPhaserProcessor.h"
#include "TestSupport.h"
#include "ui/WFKnob.h"
#include "ui/WrenfieldLAF.h"

#include <gtest/gtest.h>

namespace
{
// Searches direct children only and returns the first label, which is the text box JUCE's slider
// creates for its value. The result is null when the slider has no such child.
juce::Label* readOutOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// Calls the component's handler directly with a hand-made event whose click count is 2, so it
// needs neither a window nor real timing. The last test sends its clicks through the window peer
// instead.
void doubleClick (juce::Component& target)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at { 10.0f, 10.0f };
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (source, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, at, now, 2, false);
    target.mouseDoubleClick (event);
}
} // namespace

class KnobTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the knob goes first, while the processor whose
    // parameters it was bound to still exists, and the home outlives both.
    sternhall::test::ScopedHome home;
    SternhallPhaserProcessor processor;
    WFKnob knob;
};

TEST_F (KnobTest, LaysOutCaptionAboveSlider)
{
    knob.init ("RATE", processor.apvts, "rate", 2);
    knob.setSize (92, 100);
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 92, 14));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 14, 92, 86));
    EXPECT_EQ (knob.label.getText(), "RATE");

    // Shorter than the 14-pixel caption: the caption shrinks to the 10 pixels available and the
    // slider gets zero height, not a negative one.
    knob.setSize (92, 10);
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 92, 10));
    EXPECT_EQ (knob.slider.getHeight(), 0);
}

TEST_F (KnobTest, BindsToTheParameterWithItsUnit)
{
    knob.init ("RATE", processor.apvts, "rate", 2);
    knob.setSize (92, 100);
    auto* readOut = readOutOf (knob.slider);
    ASSERT_NE (readOut, nullptr);
    EXPECT_EQ (readOut->getText(), "0.20 Hz");
    EXPECT_FLOAT_EQ ((float) knob.slider.getMinimum(), 0.01f);
    EXPECT_FLOAT_EQ ((float) knob.slider.getMaximum(), 10.0f);

    // Typed text is converted, clamped and snapped by the parameter.
    readOut->setText ("2.567 Hz", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("rate")->load(), 2.57f);
    EXPECT_EQ (readOut->getText(), "2.57 Hz");

    // A bare number is accepted without its unit, and 99 ends up at the range's upper limit of 10.
    readOut->setText ("99", juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("rate")->load(), 10.0f);

    // Double-click returns to the default, and the read-out follows.
    doubleClick (knob.slider);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("rate")->load(), 0.2f);
    EXPECT_EQ (readOut->getText(), "0.20 Hz");
}

TEST_F (KnobTest, ParameterChangesReachTheSlider)
{
    knob.init ("ATTACK", processor.apvts, "attackTau", 3);
    // The host-facing value is normalised, so 1.0 means the top of the range, here 0.05 seconds.
    // The expected text has four decimals although init was given 3, so a bound read-out does not
    // take its digits from that argument.
    processor.apvts.getParameter ("attackTau")->setValueNotifyingHost (1.0f);
    sternhall::test::deliverPendingMessages();
    EXPECT_FLOAT_EQ ((float) knob.slider.getValue(), 0.05f);
    EXPECT_EQ (readOutOf (knob.slider)->getText(), "0.0500 s");
}

TEST_F (KnobTest, UnknownParameterLeavesAnUnboundSlider)
{
    knob.init ("NONE", processor.apvts, "noSuchParameter", 2);
    EXPECT_EQ (knob.attachment, nullptr);
    // With no attachment to set a range, the slider keeps JUCE's default of 0 to 10, and the text
    // shows the two decimals passed to init.
    EXPECT_EQ (knob.slider.getMaximum(), 10.0);
    EXPECT_EQ (readOutOf (knob.slider)->getText(), "0.00");
}

// A double-click in a read-out being typed into (as the X server delivers
// two clicks on the window) selects its whole text, as opening it did: typing
// then replaces the number, not one word of it.
TEST_F (KnobTest, ADoubleClickWhileTypingSelectsTheWholeReadOut)
{
    // As in the window: the look-and-feel set on the parent before the knob
    // is made and added.
    WrenfieldLAF laf;
    juce::Component window;
    window.setLookAndFeel (&laf);
    knob.init ("RATE", processor.apvts, "rate", 2);
    window.addAndMakeVisible (knob);
    window.setSize (92, 100);
    knob.setSize (92, 100);
    // Puts the component in a native window of its own. Without that there is no peer to send
    // mouse events to.
    window.addToDesktop (0);
    window.setVisible (true);
    knob.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Fetched only after the knob has joined the window, because a JUCE slider rebuilds its text
    // box when its look-and-feel changes and an earlier pointer would dangle.
    auto* readOut = readOutOf (knob.slider);
    ASSERT_NE (readOut, nullptr);
    readOut->showEditor();
    auto* editor = readOut->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getHighlightedText(), "0.20 Hz") << "opened with its text selected";

    // On the "20" of "0.20 Hz".
    const auto at = window.getLocalPoint (editor, editor->getLocalBounds().getCentre().toFloat().translated (-6.0f, 0.0f));
    const auto start = juce::Time::currentTimeMillis();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    // Presses fall at 0 and 40 ms and releases at 20 and 60 ms, all at one point, close enough for
    // JUCE to count a double-click.
    for (int click = 0; click < 2; ++click)
    {
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, start + click * 40);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys(), 0.0f, 0.0f, start + click * 40 + 20);
    }
    ASSERT_EQ (readOut->getCurrentTextEditor(), editor) << "still typing";
    EXPECT_EQ (editor->getHighlightedText(), "0.20 Hz");

    window.removeFromDesktop();
    // The knob belongs to the fixture and outlives this local window, so it is detached first. The
    // look-and-feel is then cleared before it goes out of scope.
    window.removeChildComponent (&knob);
    window.setLookAndFeel (nullptr);
}
