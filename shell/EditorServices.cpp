/*
 * Answers the main editor's questions, alerts, file choosing and requests to open outside programs
 * with JUCE's own windows. The OK/Cancel question, the quit question and the file chooser block
 * until the user is done, while the yes/no question and the two message boxes return at once; of
 * those, only the yes/no question reports back, through its callback. The class keeps no state, so
 * its calls need no order, and callers receive it as the abstract interface from the factory
 * function at the end.
 */
#include "shell/EditorServices.h"

namespace quelbrane_program
{
namespace
{
/** JUCE's alert windows and file chooser, modal where the editor waits for the answer. */
class StandardDialogs final : public EditorDialogs
{
public:
    bool askOkCancel (const juce::String& title, const juce::String& message) override
    {
        // The null callback makes this call run modally and return the answer itself; given a
        // callback, it would return before the user had chosen.
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, title, message, {}, {}, nullptr, nullptr);
    }

    void askYesNoAsync (const juce::String& title, const juce::String& message, const juce::String& yes, const juce::String& no,
                        std::function<void (bool)> answered) override
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, yes, no, nullptr,
                                            juce::ModalCallbackFunction::create ([answered] (int result) {
                                                // JUCE passes 1 for the first button, here `yes`,
                                                // and 0 for the other; the caller may leave the
                                                // function empty.
                                                if (answered)
                                                    answered (result != 0);
                                            }));
    }

    bool askQuit (const juce::String& title, const juce::String& message, const juce::String& yes, const juce::String& no) override
    {
        juce::AlertWindow window (title, message, juce::MessageBoxIconType::WarningIcon);
        window.addButton (yes, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton (no, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        window.setAlwaysOnTop (true);
        // The loop ends with the number of the pressed button, so Escape, bound to 0, counts as
        // staying.
        return window.runModalLoop() == 1;
    }

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }

    void showInformation (const juce::String& title, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message);
    }

    juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::String& pattern) override
    {
        juce::FileChooser chooser (title, {}, pattern);
        if (! chooser.browseForMultipleFilesToOpen())
            return {};
        return chooser.getResults();
    }

    void revealInFileBrowser (const juce::File& file) override { file.revealToUser(); }

    void openInBrowser (const juce::URL& address) override
    {
        // Addresses come from deployment settings: only web pages are opened.
        const auto scheme = address.getScheme();
        // Any other scheme is dropped without telling the caller.
        if (scheme == "https" || scheme == "http")
            address.launchInDefaultBrowser();
    }
};
} // namespace

std::unique_ptr<EditorDialogs> createStandardDialogs() { return std::make_unique<StandardDialogs>(); }
} // namespace quelbrane_program
