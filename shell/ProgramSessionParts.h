#pragma once

#include "engine/session/SessionPartsFactory.h"
#include "packs/CollectionDialogs.h"
#include "shell/EditorServices.h"

namespace quelbrane_program
{
/** The pack library's questions through the editor's dialogs: on the skin's page when they
    are the page's (SkinDialogs), else as desktop boxes (JUCE's alert windows, launched
    asynchronously with the question's icon); its problems through the editor's warnings
    (notices on the page). Files to import and the archive to export to are picked in JUCE's
    file choosers, launched asynchronously. The three panels open in dialog windows
    (title, background 0xff1f1f1f, not resizable) that own them; the panels come from the
    makers set here, and without one nothing opens. The editor's dialogs outlive it.
    Message thread. */
class DesktopCollectionDialogs final : public quelbrane_engine::CollectionDialogs
{
public:
    using PanelMaker = std::function<std::unique_ptr<juce::Component> (bool extended, const juce::String& text)>;

    explicit DesktopCollectionDialogs (EditorDialogs& editorDialogs) : dialogs (editorDialogs) {}
    ~DesktopCollectionDialogs() override;

    void ask (const Question& question, Answer answer) override;
    void tellProblem (const juce::String& title, const juce::String& text) override;
    void chooseFilesToImport (PathsChosen chosen) override;
    void chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& pattern, FileChosen chosen) override;
    HeldKeys getHeldKeys() const override;
    void showRecordDetails (const juce::String& text) override;
    void showPackDetails (bool extended, const juce::String& packIdText) override;
    void showNewPackEditor (bool extended) override;

    /** The panel makers: the recording details (from its text), the pack details (extended,
        the pack's id text) and the new-pack editor (extended; the text is empty). */
    PanelMaker recordDetailsMaker, packDetailsMaker, newPackMaker;

    /** The window a panel opens in: titled, background 0xff1f1f1f, not resizable, owning
        the panel. Null without a panel. */
    static juce::DialogWindow* launchPanel (const juce::String& title, std::unique_ptr<juce::Component> panel);

private:
    void launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags, std::function<void (const juce::FileChooser&)> done);

    EditorDialogs& dialogs;
    // The chooser open now; one at a time, kept until its answer came.
    std::unique_ptr<juce::FileChooser> chooser;
};

/** Gives the dialogs the program's panels: the recording details (RecordDetails, from the
    recording's id text), the pack details and the new-pack editor. Message thread. */
void setProgramPanelMakers (DesktopCollectionDialogs& dialogs);

/** The session's parts as the program builds them: the engine's own, the pack library
    (quelbrane_engine::Collection) asking through the dialogs given, which outlive the
    session, and control learning (quelbrane_engine::ControlLearning) over the page, with
    its change pin connected at once. Control learning joins the page's layout manager, so
    a program that shows no page (another instance runs) is made without it; the plug-in
    build's "VST MIDI" device. Message thread, while the session is built. */
class ProgramSessionParts final : public quelbrane_engine::SessionPartsFactory
{
public:
    ProgramSessionParts (TimelineMaker timelineMaker, quelbrane_engine::CollectionDialogs& collectionDialogs,
                         bool withControlLearning = true);

    std::unique_ptr<control::Controlled> createCollection (quelbrane_engine::DeviceMapper& mapper) override;
    std::unique_ptr<control::Controlled> createControlLearning (quelbrane_engine::DeviceMapper& mapper) override;
    /** The "VST MIDI" device (`quelbrane_engine::VstMidi`); the session asks for it in the
        plug-in build only. */
    std::unique_ptr<control::Controlled> createVstMidi (quelbrane_engine::DeviceMapper& mapper) override;

private:
    quelbrane_engine::CollectionDialogs& dialogs;
    const bool makesControlLearning;
};
} // namespace quelbrane_program
