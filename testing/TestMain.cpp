#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs on a JUCE message thread: the main thread owns the
// message manager, so components, timers and posted messages work in tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
