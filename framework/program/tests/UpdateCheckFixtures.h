/*
 * Gives the update check tests a presenter that writes calls into a log instead of opening
 * windows, and a settings manager with the program keys registered. The log is held by reference,
 * so a test can read it and change the answer after a notifier has taken the presenter.
 */
#pragma once

#include "framework/program/ProgramSettingsProvider.h"
#include "framework/program/UpdateCheck.h"
#include "framework/settings/SettingsManager.h"

#include <vector>

namespace update_check_testing
{
/** Records what the update check shows and opens, and answers offers as told. */
class RecordingPresenter : public program::UpdatePresenter
{
public:
    // Kept outside the presenter and must outlive it.
    struct Log
    {
        std::vector<juce::String> events;
        // With later as the default, a test that sets no answer opens no link and stores no
        // forgotten version.
        int answer = later;
        bool movingOrSizing = false;
    };

    explicit RecordingPresenter (Log& l) : log (l) {}

    void showError (const juce::String& text) override { log.events.push_back ("error: " + text); }
    void showInformation (const juce::String& text) override { log.events.push_back ("information: " + text); }
    bool isMainWindowMovingOrSizing() override { return log.movingOrSizing; }
    int offerUpdate (const juce::String& title, const juce::String& description) override
    {
        log.events.push_back ("offer: " + title + " / " + description);
        return log.answer;
    }
    void openInBrowser (const juce::URL& address) override { log.events.push_back ("open: " + address.toString (true)); }

private:
    Log& log;
};

/** A settings manager holding the program keys, as the settings file does. */
struct ProgramSettings
{
    ProgramSettings() { manager.addProvider (provider); }
    // The manager is destroyed before the provider, so the provider is taken out here, while both
    // still exist.
    ~ProgramSettings() { manager.removeProvider (provider); }

    juce::StringArray forgotten() const
    {
        auto list = manager.getStringArray (program::ProgramSettingsProvider::forgottenUpdatesVersion);
        return list.has_value() ? list->getArray() : juce::StringArray();
    }

    // Declared before the provider, which is constructed with it.
    program::WindowRecord window;
    program::ProgramSettingsProvider provider { window, program::Version (2, 0, 3, "Release") };
    settings::SettingsManager manager;
};
} // namespace update_check_testing
