#pragma once

#include "skin/core/LayoutManager.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace quelbrane_engine
{
class AudioHostNotifier;
}

namespace sorvane
{
struct ScriptFunctionServices;
}

namespace quelbrane_program
{
/** The program's notices to the performer (a file that would not load, no audio device, a
    recording that lost blocks), shown on the skin's page and never silently dropped.

    Anyone posts one, from any thread (`post`): it is logged at once as one line
    "Notice: <title>: <text>" through JUCE's logger and queued. The queue is the process's,
    so a notice raised before the page exists (the audio host's, at start-up) waits for it.
    The delivering object, one at a time, made by the program object once the editor set the
    skin up, hands the queue in order, on the message thread, to its outlet once the outlet's
    page is loaded: the page's script function `notify (kind, title, text)` when the page has
    a `notices` area, a JUCE message box when it has none.

        notices = std::make_unique<SkinNotices> (SkinNotices::createPageOutlet(),
                                                 sorvane::LayoutManager::getInstanceWithoutCreating());
        SkinNotices::post (SkinNotices::Kind::error, "Cannot load kick.wav", "Unknown Format");

    Threads: `post` and `escapeScriptText` any thread except the audio thread (they
    allocate and lock); everything else the message thread. */
class SkinNotices final : public sorvane::LayoutManagerListener
{
public:
    enum class Kind
    {
        error,
        warning,
        info
    };

    /** The page element that holds the notices; without it they go to message boxes. */
    static constexpr const char* noticeAreaId = "notices";

    /** Where the notices are shown: the page of the layout manager (`createPageOutlet`), or
        a test's double. Message thread. */
    class Outlet
    {
    public:
        virtual ~Outlet() = default;
        /** False until a page is loaded and its scripts can run: notices wait till then. */
        virtual bool isPageLoaded() = 0;
        /** Whether the loaded page has the element with that id. */
        virtual bool hasElement (const juce::String& id) = 0;
        /** Runs script text on the page, after the page's own scripts. */
        virtual void runScript (const juce::String& code) = 0;
        virtual void showMessageBox (Kind kind, const juce::String& title, const juce::String& text) = 0;
    };

    /** The process-wide layout manager's page and JUCE's asynchronous message box. */
    static std::unique_ptr<Outlet> createPageOutlet();

    /** Delivers what is queued at once when the outlet's page is loaded already, and again
        whenever `page` (null: none, tests call `pageLoaded` themselves) loads a page. */
    SkinNotices (std::unique_ptr<Outlet> outlet, sorvane::LayoutManager* page);
    ~SkinNotices() override;

    /** Logs the notice and queues it for the page. Any thread but the audio thread. */
    static void post (Kind kind, const juce::String& title, const juce::String& text);

    /** The text as the body of a single-quoted script string: quotes, backslashes, line
        breaks and other control characters escaped, and "</" broken up. */
    static juce::String escapeScriptText (const juce::String& text);
    static juce::String getKindName (Kind kind);
    /** The kind a script names ("error", "warning", "info"); nothing for another name. */
    static std::optional<Kind> findKind (const juce::String& name);
    /** The script call that shows the notice on the page. */
    static juce::String makeNotifyScript (Kind kind, const juce::String& title, const juce::String& text);

    /** Puts `postNotice` (the page's own notices, logged and given back to the page) in the
        script function services the program installs. */
    static void addScriptHook (sorvane::ScriptFunctionServices& services);

    /** The audio host's warnings (no output device) as error notices, their text followed
        by the program's "Check your audio settings". */
    static std::unique_ptr<quelbrane_engine::AudioHostNotifier> createAudioHostNotifier();

    /** Hands the queue to the outlet, when its page is loaded. */
    void deliverPending();

    void pageLoaded (sorvane::LayoutManager&) override;

private:
    std::unique_ptr<Outlet> outlet;
    sorvane::LayoutManager* const page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinNotices)
};
} // namespace quelbrane_program
