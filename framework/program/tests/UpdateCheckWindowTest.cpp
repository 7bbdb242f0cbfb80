#include "framework/program/UpdateCheck.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using program::UpdateAlertWindow;
using program::UpdateMessageComponent;

namespace
{
std::vector<juce::TextButton*> buttonsOf (juce::Component& window)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    return buttons;
}
} // namespace

TEST (UpdateCheckWindow, OfferHasDownloadForgetAndLaterWithTheirResultsAndKeys)
{
    UpdateAlertWindow window;
    auto buttons = buttonsOf (window);
    ASSERT_EQ (buttons.size(), 3u);

    struct Case
    {
        const char* name;
        int result;
        bool returnKey, escapeKey;
    };
    const Case cases[] = {
        { "Download", 0, true, false },
        { "Forget", 1, false, false },
        { "Later", -1, false, true },
    };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (buttons[i]->getButtonText(), cases[i].name);
        EXPECT_EQ (buttons[i]->getCommandID(), cases[i].result) << cases[i].name;
        EXPECT_EQ (buttons[i]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)), cases[i].returnKey);
        EXPECT_EQ (buttons[i]->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)), cases[i].escapeKey);
    }
    EXPECT_TRUE (window.getName().isEmpty());
}

TEST (UpdateCheckWindow, EscapeAnswersLaterAndReturnAnswersDownload)
{
    struct Case
    {
        int key;
        int result;
    };
    for (auto c : { Case { juce::KeyPress::escapeKey, -1 }, Case { juce::KeyPress::returnKey, 0 } })
    {
        UpdateAlertWindow window;
        window.setMessage ("2.1.0  update available", "Faster loops");
        int answer = -100;
        window.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { answer = r; }), false);
        EXPECT_TRUE (static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (c.key)));
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return answer != -100; }));
        EXPECT_EQ (answer, c.result) << c.key;
    }
}

TEST (UpdateCheckWindow, MessageIsLaidOutToTheGivenWidthAndPainted)
{
    UpdateMessageComponent message;
    const auto font = message.getLookAndFeel().getAlertWindowMessageFont();

    message.setMessage ("2.1.0  update available", "Faster loops", 300);
    EXPECT_EQ (message.getWidth(), 300);
    // Title, an empty line, the description, and one more line of the font.
    const int shortHeight = message.getHeight();
    EXPECT_GE (shortHeight, (int) (font.getHeight() * 4.2f));

    message.setMessage ("2.1.0  update available", juce::String::repeatedString ("Faster loops. ", 40), 300);
    EXPECT_GT (message.getHeight(), shortHeight + (int) font.getHeight());

    juce::Image image (juce::Image::ARGB, message.getWidth(), message.getHeight(), true);
    {
        juce::Graphics g (image);
        message.paint (g);
    }
    int inked = 0;
    for (int y = 0; y < (int) font.getHeight() * 2; ++y)
        for (int x = 0; x < 100; ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inked, 20);
}
