/*
 * Puts the pack library's questions, file choices and panels on screen, and builds the session
 * parts that go with them. A question goes to the skin's page when the editor's dialogs are of
 * that kind; otherwise a JUCE box shows it and its result is turned into the zero-based index of
 * the button. File requests share one chooser slot and answer through callbacks, after the request
 * itself has returned. Panels come from replaceable functions, which setProgramPanelMakers fills
 * in.
 */
#include "shell/ProgramSessionParts.h"

#include "online/record/RecordDetails.h"
#include "packs/Collection.h"
#include "packs/editors/NewPackDetails.h"
#include "packs/editors/PackDetails.h"
#include "shell/ControlLearning.h"
#include "shell/SkinDialogs.h"
#include "shell/VstMidi.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_program
{
// The number of button texts picks the JUCE box: three or more, two, or fewer. A fourth text is
// never shown, so only the indexes 0 to 2 can come back from a box.
void DesktopCollectionDialogs::ask (const Question& question, Answer answer)
{
    // The running program's dialogs are the page's: its questions are asked there too.
    if (auto* skin = dynamic_cast<SkinDialogs*> (&dialogs))
    {
        // The answer is moved away here, so the return must stay: the boxes below would copy an
        // emptied one.
        skin->ask (question.title, question.text, question.buttons, std::move (answer));
        return;
    }
    const int count = question.buttons.size();
    const auto icon = question.icon == Question::Icon::question ? juce::MessageBoxIconType::QuestionIcon
                                                                : juce::MessageBoxIconType::WarningIcon;
    if (count >= 3)
    {
        // JUCE's results: 1 the first button, 2 the second, 0 the third (and Escape).
        juce::AlertWindow::showYesNoCancelBox (icon, question.title, question.text, question.buttons[0],
                                               question.buttons[1], question.buttons[2], nullptr,
                                               juce::ModalCallbackFunction::create ([answer] (int result) {
                                                   answer (result == 1 ? 0 : (result == 2 ? 1 : 2));
                                               }));
        return;
    }
    if (count == 2)
    {
        // JUCE gives 1 for the first button and 0 for the second or Escape, so 1 becomes index 0
        // and 0 becomes index 1: dismissing the box counts as the second button.
        juce::AlertWindow::showOkCancelBox (icon, question.title, question.text, question.buttons[0],
                                            question.buttons[1], nullptr,
                                            juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1 ? 0 : 1); }));
        return;
    }
    // One button leaves nothing to tell apart, so the index is 0 however the box closes. A
    // question without buttons passes an empty text, for which JUCE puts its default one on the
    // button.
    juce::AlertWindow::showMessageBoxAsync (icon, question.title, question.text,
                                            count == 1 ? question.buttons[0] : juce::String(), nullptr,
                                            juce::ModalCallbackFunction::create ([answer] (int) { answer (0); }));
}

void DesktopCollectionDialogs::tellProblem (const juce::String& title, const juce::String& text)
{
    dialogs.showWarning (title, text);
}

DesktopCollectionDialogs::~DesktopCollectionDialogs() = default;

void DesktopCollectionDialogs::launchChooser (std::unique_ptr<juce::FileChooser> made, int flags,
                                              std::function<void (const juce::FileChooser&)> done)
{
    // A new request replaces the chooser still open; its answer is then never given.
    chooser = std::move (made);
    // The callback holds a bare pointer to this object. That works because the chooser belongs to
    // the object: deleting a JUCE chooser drops its callback, so none arrives after destruction.
    chooser->launchAsync (flags, [this, done = std::move (done)] (const juce::FileChooser& answered) {
        // Taken out first, so an answer that opens the next chooser keeps it; deleted after
        // this callback, never inside it.
        std::shared_ptr<juce::FileChooser> answeredChooser (std::move (chooser));
        // The chooser passed on is the one held by the local pointer, so its results stay readable
        // even when the answer puts a new chooser in the slot.
        done (answered);
        // The posted function shares ownership until the message loop has run it. The pointer is a
        // shared one because callAsync takes a std::function, which must be copyable.
        juce::MessageManager::callAsync ([answeredChooser] {});
    });
}

void DesktopCollectionDialogs::chooseFilesToImport (PathsChosen chosen)
{
    launchChooser (std::make_unique<juce::FileChooser> (TRANS ("Import Pack/Sample"),
                                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*"),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems,
                   [chosen = std::move (chosen)] (const juce::FileChooser& answered) {
                       // Cancelling is reported too: there are no results then, and the caller
                       // gets an empty list.
                       juce::StringArray paths;
                       for (const auto& file : answered.getResults())
                           if (file != juce::File())
                               paths.add (file.getFullPathName());
                       chosen (paths);
                   });
}

void DesktopCollectionDialogs::chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& pattern,
                                                 FileChosen chosen)
{
    // The title is translated here, so callers pass the untranslated text. A cancelled choice
    // arrives as an empty juce::File, which the caller has to tell from a real path.
    launchChooser (std::make_unique<juce::FileChooser> (TRANS (title), proposed, pattern),
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [chosen = std::move (chosen)] (const juce::FileChooser& answered) { chosen (answered.getResult()); });
}

quelbrane_engine::CollectionDialogs::HeldKeys DesktopCollectionDialogs::getHeldKeys() const
{
    // Reads the keyboard as it is now, not as it was at the last event JUCE handled. The values
    // fill HeldKeys by position: shift, ctrl, alt.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    return { mods.isShiftDown(), mods.isCtrlDown(), mods.isAltDown() };
}

juce::DialogWindow* DesktopCollectionDialogs::launchPanel (const juce::String& title, std::unique_ptr<juce::Component> panel)
{
    if (panel == nullptr)
        return nullptr;
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS (title);
    options.dialogBackgroundColour = juce::Colour (0xff1f1f1fu);
    options.resizable = false;
    // The window takes over the panel and deletes itself when dismissed, so a caller must not
    // delete the returned pointer or use it after the window has closed.
    options.content.setOwned (panel.release());
    return options.launchAsync();
}

void DesktopCollectionDialogs::showRecordDetails (const juce::String& text)
{
    // The maker is called for each request, so every window gets a panel of its own.
    if (recordDetailsMaker != nullptr)
        launchPanel ("Record", recordDetailsMaker (false, text));
}

void DesktopCollectionDialogs::showPackDetails (bool extended, const juce::String& packIdText)
{
    if (packDetailsMaker != nullptr)
        launchPanel ("Pack", packDetailsMaker (extended, packIdText));
}

void DesktopCollectionDialogs::showNewPackEditor (bool extended)
{
    if (newPackMaker != nullptr)
        launchPanel ("New Pack", newPackMaker (extended, {}));
}

// The lambdas capture nothing, so they can outlive this call. They share one signature, and each
// ignores the argument its panel has no use for.
void setProgramPanelMakers (DesktopCollectionDialogs& dialogs)
{
    dialogs.recordDetailsMaker = [] (bool, const juce::String& recordingIdText) -> std::unique_ptr<juce::Component> {
        return std::make_unique<quelbrane_engine::RecordDetails> (recordingIdText);
    };
    dialogs.packDetailsMaker = [] (bool extended, const juce::String& packIdText) -> std::unique_ptr<juce::Component> {
        return std::make_unique<quelbrane_engine::PackDetails> (extended, packIdText);
    };
    dialogs.newPackMaker = [] (bool extended, const juce::String&) -> std::unique_ptr<juce::Component> {
        return std::make_unique<quelbrane_engine::NewPackDetails> (extended);
    };
}

//==============================================================================
ProgramSessionParts::ProgramSessionParts (TimelineMaker timelineMaker, quelbrane_engine::CollectionDialogs& collectionDialogs,
                                          bool withControlLearning)
    : SessionPartsFactory (std::move (timelineMaker)), dialogs (collectionDialogs), makesControlLearning (withControlLearning)
{
}

std::unique_ptr<control::Controlled> ProgramSessionParts::createControlLearning (quelbrane_engine::DeviceMapper& mapper)
{
    if (! makesControlLearning)
        return nullptr;
    auto learning = std::make_unique<quelbrane_engine::ControlLearning> (mapper);
    // Connected while the concrete type is still known: the caller receives only a
    // control::Controlled.
    learning->connectChangePin();
    return learning;
}

std::unique_ptr<control::Controlled> ProgramSessionParts::createCollection (quelbrane_engine::DeviceMapper& mapper)
{
    return std::make_unique<quelbrane_engine::Collection> (mapper, dialogs);
}

std::unique_ptr<control::Controlled> ProgramSessionParts::createVstMidi (quelbrane_engine::DeviceMapper&)
{
    return std::make_unique<quelbrane_engine::VstMidi>();
}
} // namespace quelbrane_program
