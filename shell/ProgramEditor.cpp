#include "shell/ProgramEditor.h"

#include "shell/QuelbraneProgramer.h"

namespace quelbrane_program
{
ProgramEditor::ProgramEditor (QuelbraneProgramer& owner, kelt::Window*, juce::ApplicationCommandManager* commands)
    : program (owner), commandManager (commands)
{
}

ProgramEditor::~ProgramEditor() = default;

juce::Component* ProgramEditor::getContentComponent() const noexcept { return nullptr; }
bool ProgramEditor::attachToWindow() { return false; }
void ProgramEditor::setUpSkin (kelt::Window*) {}
void ProgramEditor::handleAnotherInstance (const juce::String&) {}
bool ProgramEditor::confirmQuit (bool) { return true; }
void ProgramEditor::togglePreferences (bool) {}
bool ProgramEditor::isPreferencesVisible() const { return false; }
void ProgramEditor::prepareToClose() {}
quelbrane_engine::SessionAudioProcessor* ProgramEditor::getSessionProcessor() const { return nullptr; }
void ProgramEditor::handleMessage (const juce::Message&) {}
void ProgramEditor::changeListenerCallback (juce::ChangeBroadcaster*) {}
void ProgramEditor::settingChanged (settings::SettingsManager*, int) {}
} // namespace quelbrane_program
