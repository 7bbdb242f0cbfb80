#include "shell/ProgramSessionParts.h"

#include "packs/Collection.h"
#include "shell/ControlLearning.h"
#include "shell/SkinDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_program
{
void DesktopCollectionDialogs::ask (const Question& question, Answer answer)
{
    // The running program's dialogs are the page's: its questions are asked there too.
    if (auto* skin = dynamic_cast<SkinDialogs*> (&dialogs))
    {
        skin->ask (question.title, question.text, question.buttons, std::move (answer));
        return;
    }
    const int count = question.buttons.size();
    if (count >= 3)
    {
        // JUCE's results: 1 the first button, 2 the second, 0 the third (and Escape).
        juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::WarningIcon, question.title, question.text, question.buttons[0],
                                               question.buttons[1], question.buttons[2], nullptr,
                                               juce::ModalCallbackFunction::create ([answer] (int result) {
                                                   answer (result == 1 ? 0 : (result == 2 ? 1 : 2));
                                               }));
        return;
    }
    if (count == 2)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, question.title, question.text, question.buttons[0],
                                            question.buttons[1], nullptr,
                                            juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1 ? 0 : 1); }));
        return;
    }
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, question.title, question.text,
                                            count == 1 ? question.buttons[0] : juce::String(), nullptr,
                                            juce::ModalCallbackFunction::create ([answer] (int) { answer (0); }));
}

void DesktopCollectionDialogs::tellProblem (const juce::String& title, const juce::String& text)
{
    dialogs.showWarning (title, text);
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
    learning->connectChangePin();
    return learning;
}

std::unique_ptr<control::Controlled> ProgramSessionParts::createCollection (quelbrane_engine::DeviceMapper& mapper)
{
    return std::make_unique<quelbrane_engine::Collection> (mapper, dialogs);
}
} // namespace quelbrane_program
