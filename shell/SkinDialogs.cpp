/*
 * Puts the editor's questions on the skin's page and brings the page's answers back to the
 * callers. `ask` files the callback under a fresh token and runs a script carrying that token; the
 * page's reply enters through the static `answer`, which posts to the message thread, where
 * `answerNow` finds the callback and calls it. The file-level `answering` pointer links the static
 * entry to the living object. Without a dialog layer nothing is filed, and a box or the fallback
 * takes over.
 */
#include "shell/SkinDialogs.h"

#include "shell/SkinNotices.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/ScriptFunctions.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_program
{
namespace
{
// The dialogs the page's answers go to; set, read and cleared on the message thread only.
SkinDialogs* answering = nullptr;

// Tokens are never reused in a process, so an answer meant for a question of an earlier
// editor cannot answer a later one. Message thread.
int lastToken = 0;

// Looks the layout manager up on every call and keeps no pointer, so it copes with a manager that
// does not exist yet or is already gone, and never creates one by asking.
class PageQuestions final : public SkinDialogs::Page
{
public:
    bool hasElement (const juce::String& id) override
    {
        auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating();
        return layout != nullptr && layout->isPageLoaded() && layout->getActionManager() != nullptr
               && layout->getComponent (id, false) != nullptr;
    }

    void runScript (const juce::String& code) override
    {
        if (auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating())
            layout->runScript (code, "programQuestion");
    }
};
} // namespace

std::unique_ptr<SkinDialogs::Page> SkinDialogs::createPageQuestions() { return std::make_unique<PageQuestions>(); }

SkinDialogs::BoxQuestion SkinDialogs::createBoxQuestion()
{
    return [] (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
               std::function<void (int)> answered) {
        auto options = juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::QuestionIcon).withTitle (title).withMessage (text);
        // `withButton` returns a changed copy, so the result has to be assigned back.
        for (const auto& button : buttons)
            options = options.withButton (button);
        juce::AlertWindow::showAsync (options, [answered = std::move (answered)] (int index) { answered (index); });
    };
}

SkinDialogs::SkinDialogs (std::unique_ptr<Page> questionPage, std::unique_ptr<EditorDialogs> fallbackDialogs, BoxQuestion boxQuestion)
    : page (std::move (questionPage)), fallback (std::move (fallbackDialogs)), box (std::move (boxQuestion))
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (answering == nullptr);
    answering = this;
}

SkinDialogs::~SkinDialogs()
{
    // The pointer is cleared only if it is still this object's, so a later instance that has taken
    // it over keeps receiving answers.
    JUCE_ASSERT_MESSAGE_THREAD
    if (answering == this)
        answering = nullptr;
}

void SkinDialogs::ask (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
                       std::function<void (int)> answered)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::StringArray shown (buttons);
    // Cut before anything is shown, so the page and the box offer the same buttons. With five
    // given, the third becomes the last and so the one a dismissal on the page chooses.
    shown.removeRange (maxButtons, shown.size());
    // At least one button is needed: `answerNow` falls back to `buttonCount - 1`, which must not
    // be negative.
    if (shown.isEmpty())
        shown.add ("OK");
    if (! page->hasElement (dialogLayerId))
    {
        box (title, text, shown, std::move (answered));
        return;
    }
    const auto token = "q" + juce::String (++lastToken);
    // Filed before the script runs, so the token is known by the time the page can answer.
    questions[token] = { shown.size(), std::move (answered) };
    page->runScript (makeQuestionScript (token, title, text, shown));
}

void SkinDialogs::answer (const juce::String& token, int number)
{
    // The message carries only the token and number and looks for the object when it runs, so an
    // answer arriving after the dialogs are gone is dropped. Posting also keeps the callback from
    // running inside the page's script call.
    juce::MessageManager::callAsync ([token, number] {
        if (answering != nullptr)
            answering->answerNow (token, number);
    });
}

void SkinDialogs::answerNow (const juce::String& token, int number)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = questions.find (token);
    if (found == questions.end())
        return;
    // Forgotten before the answer runs: an answer that asks again, or a second click, finds
    // no question under this token.
    auto question = std::move (found->second);
    questions.erase (found);
    // With three buttons, 1 gives index 0 and 3 gives index 2, while 0 or 7 also gives 2.
    const auto button = number >= 1 && number <= question.buttonCount ? number - 1 : question.buttonCount - 1;
    if (question.answered)
        question.answered (button);
}

void SkinDialogs::addScriptHook (sorvane::ScriptFunctionServices& services)
{
    services.answerProgramQuestion = [] (const juce::String& token, int number) { answer (token, number); };
}

juce::String SkinDialogs::makeQuestionScript (const juce::String& token, const juce::String& title, const juce::String& text,
                                              const juce::StringArray& buttons)
{
    juce::String script ("programQuestion('" + SkinNotices::escapeScriptText (token) + "','" + SkinNotices::escapeScriptText (title)
                         + "','" + SkinNotices::escapeScriptText (text) + "'");
    // Always writes three button arguments; an index past the end of a `StringArray` reads as an
    // empty string. Yes and No for token q1 end the call with 'Yes','No',''.
    for (int i = 0; i < maxButtons; ++i)
        script << ",'" << SkinNotices::escapeScriptText (buttons[i]) << "'";
    return script + ");";
}

//==============================================================================
bool SkinDialogs::askOkCancel (const juce::String& title, const juce::String& message)
{
    // The answer is this call's return value, whereas the page's answers come in a later message,
    // so the fallback asks.
    return fallback->askOkCancel (title, message);
}

void SkinDialogs::askYesNoAsync (const juce::String& title, const juce::String& message, const juce::String& yes,
                                 const juce::String& no, std::function<void (bool)> answered)
{
    // Checked here as well as in `ask`, so that a page without the layer gets the fallback's own
    // yes/no dialog and not the general box.
    if (! page->hasElement (dialogLayerId))
    {
        fallback->askYesNoAsync (title, message, yes, no, std::move (answered));
        return;
    }
    // No comes last, so dismissing the dialog counts as false.
    ask (title, message, { yes, no }, [answered = std::move (answered)] (int button) {
        if (answered)
            answered (button == 0);
    });
}

bool SkinDialogs::askQuit (const juce::String& title, const juce::String& message, const juce::String& yes, const juce::String& no)
{
    return fallback->askQuit (title, message, yes, no);
}

void SkinDialogs::showWarning (const juce::String& title, const juce::String& message)
{
    // Goes into the process-wide notice queue, so the call returns without waiting for the user
    // and uses neither this object's page nor its fallback.
    SkinNotices::post (SkinNotices::Kind::warning, title, message);
}

void SkinDialogs::showInformation (const juce::String& title, const juce::String& message)
{
    SkinNotices::post (SkinNotices::Kind::info, title, message);
}

juce::Array<juce::File> SkinDialogs::chooseFilesToOpen (const juce::String& title, const juce::String& pattern)
{
    return fallback->chooseFilesToOpen (title, pattern);
}

void SkinDialogs::revealInFileBrowser (const juce::File& file) { fallback->revealInFileBrowser (file); }

void SkinDialogs::openInBrowser (const juce::URL& address) { fallback->openInBrowser (address); }
} // namespace quelbrane_program
