#include "ui_kit/windows/Window.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kit_testing::hasDisplay;

namespace
{
// Presses the left button on the window's own title bar, drags and lets go,
// through the window's peer as the X server delivers mouse events.
void dragByTheTitleBar (juce::DocumentWindow& window)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::Point<float> at, juce::ModifierKeys buttons) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 20);
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    send ({ 60.0f, 12.0f }, {});
    send ({ 60.0f, 12.0f }, left);
    send ({ 110.0f, 52.0f }, left);
    send ({ 160.0f, 92.0f }, left);
    send ({ 160.0f, 92.0f }, {});
}

struct DragCase
{
    const char* what;
    std::function<std::unique_ptr<juce::DocumentWindow>()> make;
    bool moves;
};
} // namespace

// JUCE's own windows follow a drag on their title bar; the kit's window leaves
// moving to the native title bar, so the same drag leaves it where it is.
TEST (KitWindowOnDesktop, DraggingInsideTheWindowNeverMovesIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    const DragCase cases[] = {
        { "JUCE's document window",
          [] { return std::make_unique<juce::DocumentWindow> ("t", juce::Colours::black, juce::DocumentWindow::allButtons, false); },
          true },
        { "kit window",
          [] { return std::make_unique<kelt::Window> ("t", juce::Colours::black, juce::DocumentWindow::allButtons, false); },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto window = c.make();
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (30);
        window->setBounds (40, 50, 300, 200);
        window->addToDesktop();
        window->setVisible (true);

        dragByTheTitleBar (*window);
        EXPECT_EQ (c.moves, window->getPosition() != juce::Point<int> (40, 50)) << window->getPosition().toString();
        window->removeFromDesktop();
    }
}
