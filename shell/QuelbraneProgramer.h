#pragma once

#include "framework/program/Program.h"
#include "framework/settings/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace sorvane
{
class SkinSource;
}

namespace quelbrane_engine
{
class SessionAudioProcessor;
}

namespace quelbrane_program
{
class ProgramEditor;

/** A controller document compiled into the program: its bytes, its size and its flag. */
struct BuiltInControllerDocument
{
    const void* data = nullptr;
    std::size_t size = 0;
    bool flag = false;
};

/** The instrument's start-up and shutdown: every hook the product gives the framework
    lies here, the product's texts and resources in `QuelbraneProgram`, the edition's own
    answers in the edition class. One per process; message thread only, like the hooks. */
class QuelbraneProgramer : public program::Program,
                           public settings::SettingsListener,
                           public juce::ComponentListener
{
public:
    QuelbraneProgramer (const juce::String& name, const juce::String& companyName, const juce::String& applicationIdentifier,
                        const juce::String& analyticsTrackingId, const program::Version& version,
                        const juce::URL& mainWebAddress, const juce::URL& secondWebAddress);
    ~QuelbraneProgramer() override;

    //==============================================================================
    // The product's own hooks, answered by `QuelbraneProgram` and the edition classes.

    /** The skin that replaces the compiled-in one; empty: none does. */
    virtual juce::String getSkinFilePath();
    /** A new source over the compiled-in skin; owned by the caller. */
    virtual std::unique_ptr<sorvane::SkinSource> createSkinSource();
    virtual juce::String getDisplayName();
    /** Base name of the plug-in file of this edition; empty when it has none. */
    virtual juce::String getPluginFileName();
    /** The about window that also serves as the splash; null when the program has none. */
    virtual juce::Component* createAboutComponent();
    /** Appends the built-in MIDI controller documents of this deliverable. */
    virtual void getBuiltInControllerMappings (std::vector<BuiltInControllerDocument>& documents);
    virtual int getProductVariant();
    virtual void onProgramVersionChanged();

    /** Null before the main-component hook, after shutdown, and while another instance runs. */
    ProgramEditor* getEditor() const noexcept { return editor.get(); }
    /** The main editor's session audio processor, or null without a main editor. */
    quelbrane_engine::SessionAudioProcessor* getSessionProcessor() const;

protected:
    std::unique_ptr<ProgramEditor> editor;

private:
    JUCE_DECLARE_NON_COPYABLE (QuelbraneProgramer)
};
} // namespace quelbrane_program
