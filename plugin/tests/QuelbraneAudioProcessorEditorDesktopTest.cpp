// The plug-in's editor on the desktop, as a host shows it: the program's interface made
// once and shown again by every later editor, and the notice of an instance without a
// program.

#include "plugin/tests/PluginTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** The alert's accessible text: its title, ". " and its message. */
juce::String alertMessage (juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText().trim();
    return {};
}

class EditorOnDesktop : public ::testing::Test, protected plugin_testing::PluginFixture
{
protected:
    /** A host's window: the editor on the desktop, shown. */
    static std::unique_ptr<juce::AudioProcessorEditor> open (juce::AudioProcessor& processor)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        return editor;
    }
};

TEST_F (EditorOnDesktop, ClosingAndReopeningShowsTheSameContentWithoutRebuildingTheProgram)
{
    auto shell = makeShell();
    auto inner = makeInner (*shell);
    ASSERT_NE (inner->getProgram(), nullptr);
    auto* program = inner->getProgram();
    auto* session = inner->getSessionAudioProcessor();

    auto first = open (*inner);
    EXPECT_EQ (first->getWidth(), 800);
    EXPECT_EQ (first->getHeight(), 600);
    EXPECT_FALSE (first->isResizable());
    auto* content = inner->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getParentComponent(), first.get());
    EXPECT_TRUE (content->isVisible());
    EXPECT_EQ (content->getBounds(), first->getLocalBounds());
    EXPECT_EQ (dynamic_cast<juce::AlertWindow*> (content), nullptr) << "the program's interface, not a notice";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return first->isShowing(); }));

    first.reset();
    EXPECT_EQ (content->getParentComponent(), nullptr) << "taken off, not deleted";

    auto second = open (*inner);
    EXPECT_EQ (inner->getContentComponent(), content);
    EXPECT_EQ (content->getParentComponent(), second.get());
    EXPECT_EQ (content->getBounds(), second->getLocalBounds());
    EXPECT_EQ (inner->getProgram(), program);
    EXPECT_EQ (inner->getSessionAudioProcessor(), session);
    second.reset();
}

TEST_F (EditorOnDesktop, AnInstanceWithoutAProgramShowsTheOneInstanceNoticeInEveryEditor)
{
    auto firstShell = makeShell();
    auto first = makeInner (*firstShell);
    ASSERT_NE (first->getProgram(), nullptr);
    auto secondShell = makeShell();
    auto second = makeInner (*secondShell);
    ASSERT_EQ (second->getProgram(), nullptr);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = open (*second);
        auto* alert = dynamic_cast<juce::AlertWindow*> (second->getContentComponent());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "One instance only");
        EXPECT_EQ (alertMessage (*alert), "One instance only. Only one instance can be created in this host.");
        EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (alert->getNumButtons(), 0);
        EXPECT_FALSE (alert->isCurrentlyModal()) << "the notice is the editor's content, not a dialog";
        EXPECT_FALSE (alert->isOnDesktop());
        EXPECT_EQ (alert->getBounds(), editor->getLocalBounds());

        // Drawn at the editor's size by the look and feel.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
        EXPECT_TRUE (centre.isOpaque());
    }
}
TEST_F (EditorOnDesktop, TheHostsEditorBelongsToTheShellSoClosingItLeavesNoneBehindAndReopeningMakesANewOne)
{
    // The first instance holds the process's program; the second, made by its own shell's
    // factory as a host makes it, has none and shows the notice, with no program to start.
    auto firstShell = makeShell();
    auto first = makeInner (*firstShell);
    ASSERT_NE (first->getProgram(), nullptr);
    QuelbraneShellProcessor shell ([this] (QuelbraneShellProcessor& s) {
        return createPluginProgramWith (s, [this] { return std::make_unique<plugin_testing::TestedPluginProgram> (temp.folder); });
    });

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // What a host calls: the shell makes the inner processor at the first request.
        std::unique_ptr<juce::AudioProcessorEditor> editor (shell.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (shell.getActiveEditor(), editor.get());
        EXPECT_EQ (&editor->processor, &shell) << "the editor names the processor the host holds";
        editor.reset();
        EXPECT_EQ (shell.getActiveEditor(), nullptr) << "closing the host's window leaves no editor behind";
    }
}
} // namespace
