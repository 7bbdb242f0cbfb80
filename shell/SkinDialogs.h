#pragma once

#include "shell/EditorServices.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>

namespace sorvane
{
struct ScriptFunctionServices;
}

namespace quelbrane_program
{
/** The program's questions, warnings and information on the skin's page: the editor's
    dialogs in the running program.

    A question (`ask`, and `askYesNoAsync` through it) is shown as the page's dialog by the
    script call `programQuestion (token, title, text, b1, b2, b3)` (unused buttons empty);
    the page answers with the script function `answerProgramQuestion (token, n)`, n the
    button from 1, and any other n is the dialog dismissed (Escape): the last button. The
    answer is called once, on the message thread; a token that is unknown or answered
    already changes nothing. A page without a `dialogLayer` gets the fallback's boxes
    instead. Warnings and information are notices (SkinNotices). The quit question, the
    import offer, the file chooser and the outside applications stay the fallback's.

        auto dialogs = std::make_unique<SkinDialogs> (SkinDialogs::createPageQuestions(), createStandardDialogs());
        dialogs->ask ("Delete pack", "Delete \"Warm\"?", { "Delete", "Cancel" },
                      [] (int button) { if (button == 0) ...; });

    One at a time (the editor owns it). Message thread, except `answer`. */
class SkinDialogs final : public EditorDialogs
{
public:
    /** The page element questions are shown in. */
    static constexpr const char* dialogLayerId = "dialogLayer";
    static constexpr int maxButtons = 3;

    /** Where the questions are shown: the process-wide layout manager's page
        (`createPageQuestions`), or a test's double. Message thread. */
    class Page
    {
    public:
        virtual ~Page() = default;
        /** Whether a page is loaded that has the element with that id and runs scripts. */
        virtual bool hasElement (const juce::String& id) = 0;
        virtual void runScript (const juce::String& code) = 0;
    };

    static std::unique_ptr<Page> createPageQuestions();

    /** A general question's box when the page has no dialog layer: JUCE's asynchronous box
        with the buttons, answering the button's index. */
    using BoxQuestion = std::function<void (const juce::String& title, const juce::String& text,
                                            const juce::StringArray& buttons, std::function<void (int)> answered)>;
    static BoxQuestion createBoxQuestion();

    SkinDialogs (std::unique_ptr<Page> page, std::unique_ptr<EditorDialogs> fallback, BoxQuestion box = createBoxQuestion());
    ~SkinDialogs() override;

    /** Asks with one to three buttons (more are left out); `answered` gets the index of the
        button chosen, 0 for the first, once, on the message thread. Nothing is called when
        this object goes first. */
    void ask (const juce::String& title, const juce::String& text, const juce::StringArray& buttons,
              std::function<void (int button)> answered);

    /** The page's answer: button `number` from 1 of the question `token`. Posted to the
        message thread, where the question's answer is called. Any thread. */
    static void answer (const juce::String& token, int number);

    /** Puts `answerProgramQuestion` in the script function services the program installs. */
    static void addScriptHook (sorvane::ScriptFunctionServices& services);

    /** The script call that shows the question on the page. */
    static juce::String makeQuestionScript (const juce::String& token, const juce::String& title, const juce::String& text,
                                            const juce::StringArray& buttons);

    // EditorDialogs
    bool askOkCancel (const juce::String& title, const juce::String& message) override;
    void askYesNoAsync (const juce::String& title, const juce::String& message, const juce::String& yes,
                        const juce::String& no, std::function<void (bool)> answered) override;
    bool askQuit (const juce::String& title, const juce::String& message, const juce::String& yes,
                  const juce::String& no) override;
    void showWarning (const juce::String& title, const juce::String& message) override;
    void showInformation (const juce::String& title, const juce::String& message) override;
    juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::String& pattern) override;
    void revealInFileBrowser (const juce::File& file) override;
    void openInBrowser (const juce::URL& address) override;

private:
    struct Question
    {
        int buttonCount = 0;
        std::function<void (int)> answered;
    };

    void answerNow (const juce::String& token, int number);

    std::unique_ptr<Page> page;
    std::unique_ptr<EditorDialogs> fallback;
    BoxQuestion box;
    std::map<juce::String, Question> questions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinDialogs)
};
} // namespace quelbrane_program
