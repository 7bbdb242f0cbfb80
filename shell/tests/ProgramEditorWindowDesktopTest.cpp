// The main editor on a real window: the built-in skin is the window's content, and what
// it draws is the skin's own page.

#include "shell/tests/EditorTestSupport.h"

#include "engine/session/Session.h"
#include "skin/core/DesktopPlacement.h"
#include "skin/core/LayoutComponent.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/CapturedLog.h"
#include "ui_kit/windows/Window.h"

namespace
{
using editor_testing::EditorRig;
using quelbrane_program::ProgramEditor;

control::ControlAddress padPlayAddress (int column, int row)
{
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) (column + 6)), control::ControlInstance ((std::uint8_t) (row + 1)),
                                    control::ControlSubIndex (0), control::ControlNumber (33));
}

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        window.setSize (800, 600);
        window.setTopLeftPosition (60, 60);
        window.addToDesktop();
        window.setVisible (true);
    }

    void TearDown() override
    {
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
};

TEST_F (EditorWindow, TheBuiltInSkinIsTheWindowsContentAndDrawsItsPage)
{
    quelbrane_testing::CapturedLog log;
    auto& editor = rig.make (&window);
    EXPECT_TRUE (log.lines.contains ("Loading builtInSkinSource skin file"));

    auto* content = editor.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (sorvane::DesktopPlacement::getMainComponent(), content);
    EXPECT_EQ (content->getTopLevelComponent(), &window);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return content->isShowing() && content->getWidth() > 0; }));

    auto& layout = sorvane::LayoutManager::getInstance();
    auto* pad = layout.getComponent ("pad1", false);
    auto* logo = layout.getComponent ("logo", false);
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (pad->getWidth(), 96);
    EXPECT_EQ (pad->getHeight(), 96);

    const auto picture = content->createComponentSnapshot (content->getLocalBounds());
    const auto at = [&] (juce::Component& c, int x, int y) {
        const auto p = content->getLocalPoint (&c, juce::Point<int> (x, y));
        return picture.getPixelAt (p.x, p.y);
    };
    EXPECT_EQ (picture.getPixelAt (content->getWidth() - 5, content->getHeight() - 5), juce::Colour (0xff10141c)) << "the page's ground";
    EXPECT_EQ (at (*logo, 24, 9), juce::Colour (0xfff2a93b)) << "the logo's mark";
    EXPECT_EQ (at (*logo, 2, 2), juce::Colour (0xff1d2430)) << "the logo's ground";
    EXPECT_EQ (at (*pad, 48, 48), juce::Colour (0xffd88a1e)) << "the pad's face";
    EXPECT_EQ (at (*pad, 5, 48), juce::Colour (0xfff2a93b)) << "the pad's rim";

    // The pad launches the session's first pad: its click sends to that pad's "Play".
    auto* padLayout = dynamic_cast<sorvane::LayoutComponent*> (pad);
    ASSERT_NE (padLayout, nullptr);
    control::ControlAddress clickAddress;
    ASSERT_TRUE (clickAddress.fromString (padLayout->getControlBindings().clickAddress));
    EXPECT_EQ (clickAddress, padPlayAddress (0, 0));
    control::ControlDescription description;
    ASSERT_TRUE (quelbrane_engine::Session::getInstance()->getDeviceMapper().findControlDescription (clickAddress, description));
    EXPECT_EQ (description.name, "Play");
}

TEST_F (EditorWindow, ClosingClearsThePageAndTheMainComponent)
{
    auto& editor = rig.make (&window);
    ASSERT_NE (editor.getContentComponent(), nullptr);
    editor.prepareToClose();
    EXPECT_EQ (editor.getContentComponent(), nullptr);
    EXPECT_EQ (sorvane::DesktopPlacement::getMainComponent(), nullptr);
    EXPECT_EQ (sorvane::LayoutManager::getInstance().getComponent ("pad1", false), nullptr) << "the page is forgotten";
    EXPECT_TRUE (editor.confirmQuit (false));
    rig.editor.reset();
    EXPECT_EQ (sorvane::LayoutComponent::getNumLive(), 0);
    EXPECT_EQ (sorvane::LayoutManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (quelbrane_engine::Session::getInstance(), nullptr);
    EXPECT_EQ (samples::Collection::getInstanceWithoutCreating(), nullptr);
}
} // namespace
