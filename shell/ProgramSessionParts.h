#pragma once

#include "engine/session/SessionPartsFactory.h"
#include "packs/CollectionDialogs.h"
#include "shell/EditorServices.h"

namespace quelbrane_program
{
/** The pack library's questions through the editor's dialogs: on the skin's page when they
    are the page's (SkinDialogs), else as desktop boxes (JUCE's alert windows, launched
    asynchronously with the warning icon); its problems through the editor's warnings
    (notices on the page). The editor's dialogs outlive it. Message thread. */
class DesktopCollectionDialogs final : public quelbrane_engine::CollectionDialogs
{
public:
    explicit DesktopCollectionDialogs (EditorDialogs& editorDialogs) : dialogs (editorDialogs) {}

    void ask (const Question& question, Answer answer) override;
    void tellProblem (const juce::String& title, const juce::String& text) override;

private:
    EditorDialogs& dialogs;
};

/** The session's parts as the program builds them: the engine's own, the pack library
    (quelbrane_engine::Collection) asking through the dialogs given, which outlive the
    session, and control learning (quelbrane_engine::ControlLearning) over the page, with
    its change pin connected at once. Control learning joins the page's layout manager, so
    a program that shows no page (another instance runs) is made without it. Message
    thread, while the session is built. */
class ProgramSessionParts final : public quelbrane_engine::SessionPartsFactory
{
public:
    ProgramSessionParts (TimelineMaker timelineMaker, quelbrane_engine::CollectionDialogs& collectionDialogs,
                         bool withControlLearning = true);

    std::unique_ptr<control::Controlled> createCollection (quelbrane_engine::DeviceMapper& mapper) override;
    std::unique_ptr<control::Controlled> createControlLearning (quelbrane_engine::DeviceMapper& mapper) override;

private:
    quelbrane_engine::CollectionDialogs& dialogs;
    const bool makesControlLearning;
};
} // namespace quelbrane_program
