/*
 * Checks the update offer window, its message component and the presenter the product uses, with
 * real JUCE windows. An offer runs a modal loop and returns only when it is answered, so the tests
 * start a timer first, which acts on the window from inside that loop. Error and information
 * windows do not block, so their tests pump the message loop until the windows show or are gone.
 * The presenter does not hand out its windows; they are found in JUCE's list of top-level windows.
 */
#include "framework/program/UpdateCheck.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using program::UpdateAlertWindow;
using program::UpdateMessageComponent;

namespace
{
// Returns the buttons in child order, which the tests rely on when they compare them by index. The
// pointers belong to the window and are valid only as long as it exists.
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
        // JUCE's alert window ends its modal state with the command ID of the clicked button, so
        // this number is the answer the caller gets.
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
        // A start value that none of the buttons gives, so that a changed value proves the
        // callback ran.
        int answer = -100;
        // The last argument keeps JUCE from deleting the window when it is dismissed, as it lives
        // on the stack.
        window.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { answer = r; }), false);
        // Called through Component, where keyPressed is public whatever access the derived class
        // gives it. The key triggers a button click that is delivered through the message loop, so
        // the answer arrives only while pumping.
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
    // The four lines must be exceeded a little: with a font 15 units high the bound is 63.
    EXPECT_GE (shortHeight, (int) (font.getHeight() * 4.2f));

    // Forty repeats of 14 characters make 560, far too many for one line of 300 units, so the text
    // has to wrap and the component has to grow by more than a line.
    message.setMessage ("2.1.0  update available", juce::String::repeatedString ("Faster loops. ", 40), 300);
    EXPECT_GT (message.getHeight(), shortHeight + (int) font.getHeight());

    // Created cleared to transparent, so a pixel with alpha above zero was drawn by paint.
    juce::Image image (juce::Image::ARGB, message.getWidth(), message.getHeight(), true);
    {
        // The graphics context ends with this block, before the pixels are read.
        juce::Graphics g (image);
        message.paint (g);
    }
    int inked = 0;
    // Looks at the top left corner only, two lines high and 100 pixels wide, where the title
    // begins. This lies inside the image, which is 300 wide and more than four lines high.
    for (int y = 0; y < (int) font.getHeight() * 2; ++y)
        for (int x = 0; x < 100; ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inked, 20);
}

namespace
{
// Takes only windows that are visible now, because a dismissed window can stay in the list until
// the message loop has dealt with it.
std::vector<juce::AlertWindow*> showingAlertWindows()
{
    std::vector<juce::AlertWindow*> windows;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (window->isShowing())
                windows.push_back (window);
    return windows;
}

/** Clicks a button of the update offer once it shows; gives up after a few
    seconds by ending the modal loop with an answer no button gives. */
class OfferClicker : private juce::Timer
{
public:
    // Has to be created before the offer is made, since offerUpdate does not return until the
    // timer has acted. The callbacks then run from the modal loop.
    explicit OfferClicker (juce::String button) : buttonText (std::move (button)) { startTimer (20); }

    static constexpr int gaveUp = 99;

private:
    void timerCallback() override
    {
        for (auto* window : showingAlertWindows())
            if (dynamic_cast<UpdateAlertWindow*> (window) != nullptr)
                for (auto* button : buttonsOf (*window))
                    if (button->getButtonText() == buttonText)
                    {
                        // Stopped before the click, which is delivered later, so that another tick
                        // cannot click a second time.
                        stopTimer();
                        button->triggerClick();
                        return;
                    }
        // The ticks come every 20 ms, so the limit is passed on the 251st, after about five
        // seconds. The test then fails on the answer 99 instead of hanging.
        if (++ticks > 250)
        {
            stopTimer();
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (gaveUp);
        }
    }

    juce::String buttonText;
    int ticks = 0;
};
} // namespace

TEST (UpdateCheckWindow, TheProductShowsErrorAndInformationWithoutWaiting)
{
    auto presenter = program::createAlertWindowPresenter();
    presenter->showError ("Bad id");
    presenter->showInformation ("Welcome");

    // Two windows at the same time show that neither call waited for its window to be answered.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return showingAlertWindows().size() == 2; }));
    juce::StringArray titles;
    for (auto* window : showingAlertWindows())
        titles.add (window->getName());
    // Sorted because the order of the top-level windows is not what is tested.
    titles.sort (false);
    EXPECT_EQ (titles, juce::StringArray ({ "Error", "Information" }));

    // The loop runs over a copied list, so windows that close do not disturb it. They disappear
    // only as messages are handled, hence the pump afterwards.
    for (auto* window : showingAlertWindows())
        window->exitModalState (0);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([] { return showingAlertWindows().empty(); }));
}

TEST (UpdateCheckWindow, TheProductOfferRunsModallyUntilAnswered)
{
    auto presenter = program::createAlertWindowPresenter();
    for (auto answer : { std::pair<const char*, int> { "Forget", 1 }, { "Download", 0 }, { "Later", -1 } })
    {
        // A new clicker for each offer, as each one stops its timer after its click. The presenter
        // is reused, so it must be able to make several offers in turn.
        OfferClicker clicker (answer.first);
        EXPECT_EQ (presenter->offerUpdate ("2.1.0  update available", "Faster loops"), answer.second) << answer.first;
    }
}

TEST (UpdateCheckWindow, TheProductAsksWhetherTheMainWindowIsMovingOrSizing)
{
    // Without a function to ask, the presenter answers that the window is at rest; with one, it
    // passes on that function's result.
    EXPECT_FALSE (program::createAlertWindowPresenter()->isMainWindowMovingOrSizing());
    EXPECT_TRUE (program::createAlertWindowPresenter ([] { return true; })->isMainWindowMovingOrSizing());
}

TEST (UpdateCheckWindow, TheOfferHoldsItsMessageLaidOutToTheWindowWidth)
{
    UpdateAlertWindow window;
    // Read before the message is set, as the message is expected to take the width the window had
    // then.
    const int width = window.getWidth();
    window.setMessage ("2.1.0  update available", juce::String::repeatedString ("Faster loops. ", 20));

    auto& message = window.getMessageComponent();
    EXPECT_EQ (message.getParentComponent(), &window);
    EXPECT_EQ (message.getWidth(), width);
    EXPECT_GT (message.getHeight(), 0);
    // The window has to grow with the text: 20 repeats must still end inside its height.
    EXPECT_GE (window.getHeight(), message.getBottom());
}

namespace
{
/** Ends the update offer once it shows, in a way other than a click. */
class OfferEnder : private juce::Timer
{
public:
    explicit OfferEnder (std::function<void (UpdateAlertWindow&)> how) : end (std::move (how)) { startTimer (20); }

private:
    void timerCallback() override
    {
        for (auto* window : showingAlertWindows())
            if (auto* offer = dynamic_cast<UpdateAlertWindow*> (window))
            {
                // Stopped first, so that the ending function runs once even if handling it lets
                // further messages through.
                stopTimer();
                end (*offer);
                return;
            }
    }

    std::function<void (UpdateAlertWindow&)> end;
};
} // namespace

TEST (UpdateCheckWindow, TheProductOfferEndedWithoutAClickAnswersLater)
{
    struct Case
    {
        const char* how;
        std::function<void (UpdateAlertWindow&)> end;
    };
    // What JUCE does to a modal window when the program quits or the window goes away.
    const Case cases[] = {
        { "dismissed with result 0", [] (UpdateAlertWindow& offer) { offer.exitModalState (0); } },
        { "hidden", [] (UpdateAlertWindow& offer) { offer.setVisible (false); } },
        { "modal windows cancelled", [] (UpdateAlertWindow&) {
             juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
         } },
    };
    auto presenter = program::createAlertWindowPresenter();
    for (const auto& c : cases)
    {
        OfferEnder ender (c.end);
        // The first case ends the window with 0, the same number the Download button gives. The
        // presenter must therefore tell a click from a window that merely ended, or quitting the
        // program during an offer would count as a wish to download.
        EXPECT_EQ (presenter->offerUpdate ("2.1.0  update available", "Faster loops"), program::UpdatePresenter::later)
            << c.how;
    }
}
