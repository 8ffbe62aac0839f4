// Test entry point: JUCE's message manager for the GUI classes, and a
// temporary HOME for the whole run so the real preset folder is never used.

#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const sternhall::test::ScopedHome home;
    sternhall::test::prepareBareXServer();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
