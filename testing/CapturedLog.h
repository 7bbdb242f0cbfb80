#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_testing
{
/** Takes JUCE's log for the life of the object and keeps each line written to
    it, then gives the log back to the logger it replaced, e.g.
        CapturedLog log;
        factory.loadControllers (0, list);
        EXPECT_EQ (1, log.lines.size());
    Message thread only, like the code under test that writes the lines. */
class CapturedLog : public juce::Logger
{
public:
    CapturedLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }
    CapturedLog (const CapturedLog&) = delete;
    CapturedLog& operator= (const CapturedLog&) = delete;

    juce::StringArray lines;

private:
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::Logger* const previous;
};
} // namespace quelbrane_testing
