/*
 * Checks one point of the shutdown order: the content's destructor looks at its parent window and
 * reports, through a flag in the program, whether that window still uses the content's own
 * look-and-feel.
 */
#include "framework/program/tests/ProgramFixtures.h"

#include <gtest/gtest.h>

using namespace program_testing;

TEST (ProgramShutdown, TheWindowLetsGoOfTheContentsLookAndFeelBeforeTheContentIsDeleted)
{
    /** Content that brings its own look-and-feel, which the window takes over. */
    struct StyledContent : juce::Component
    {
        explicit StyledContent (bool& flag) : windowStillUsedStyle (flag) { setLookAndFeel (&style); }
        ~StyledContent() override
        {
            if (auto* window = getParentComponent())
                windowStillUsedStyle = &window->getLookAndFeel() == &style;
            // The style member is destroyed before the Component base, so the component must drop
            // its pointer to it here.
            setLookAndFeel (nullptr);
        }
        bool& windowStillUsedStyle;
        juce::LookAndFeel_V4 style;
    };

    struct Program : RecordingProgram
    {
        using RecordingProgram::RecordingProgram;
        juce::Component* createMainComponent (kelt::KioskModeController&, kelt::Window&) override
        {
            record ("createMainComponent");
            return new StyledContent (windowStillUsedStyle);
        }
        // Starts true, so the test also fails if the content is never deleted or has no parent by
        // then.
        bool windowStillUsedStyle = true;
    };

    TempFolder temp;
    Program program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* content = application.getWindow()->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (&application.getWindow()->getLookAndFeel(), &content->getLookAndFeel());

    application.stop();
    EXPECT_FALSE (program.windowStillUsedStyle);
    EXPECT_EQ (program.calls, concat (concat ({ "isSingleInstance" }, mainWindowStartupHooks (true)), mainWindowShutdownHooks()));
}
