#include "shell/SkinNotices.h"

#include "audio_engine/formats/MediaFormats.h"
#include "engine/graph/device/AudioHostServices.h"
#include "skin/core/ScriptText.h"
#include "skin/scripting/ScriptFunctions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <vector>

namespace quelbrane_program
{
namespace
{
struct Notice
{
    SkinNotices::Kind kind;
    juce::String title, text;
};

// The queue is written by any thread that posts and emptied on the message thread; the
// lock is held only to add or to take the whole queue, never while a notice is shown.
std::mutex queueLock;

std::vector<Notice>& queue()
{
    static std::vector<Notice> notices;
    return notices;
}

// The delivering object; set, read and cleared on the message thread only.
SkinNotices* deliverer = nullptr;

class PageOutlet final : public SkinNotices::Outlet
{
public:
    bool isPageLoaded() override
    {
        auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating();
        return layout != nullptr && layout->isPageLoaded();
    }

    bool hasElement (const juce::String& id) override
    {
        // A page without scripts could not fill the element: it counts as a page without it.
        auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating();
        return layout != nullptr && layout->getActionManager() != nullptr && layout->getComponent (id, false) != nullptr;
    }

    void runScript (const juce::String& code) override
    {
        if (auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating())
            layout->runScript (code, "notices");
    }

    void showMessageBox (SkinNotices::Kind kind, const juce::String& title, const juce::String& text) override
    {
        const auto icon = kind == SkinNotices::Kind::info ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon;
        juce::AlertWindow::showMessageBoxAsync (icon, title, text);
    }
};
class AudioHostNotices final : public quelbrane_engine::AudioHostNotifier
{
public:
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        const auto advice = vorx::getLoadErrorText (static_cast<int> (vorx::MediaLoadResult::checkAudioSettings));
        SkinNotices::post (SkinNotices::Kind::error, title, text + "\n" + advice);
    }
};
} // namespace

std::unique_ptr<quelbrane_engine::AudioHostNotifier> SkinNotices::createAudioHostNotifier()
{
    return std::make_unique<AudioHostNotices>();
}

std::unique_ptr<SkinNotices::Outlet> SkinNotices::createPageOutlet() { return std::make_unique<PageOutlet>(); }

SkinNotices::SkinNotices (std::unique_ptr<Outlet> noticeOutlet, sorvane::LayoutManager* followedPage)
    : sorvane::LayoutManagerListener (false), outlet (std::move (noticeOutlet)), page (followedPage)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (deliverer == nullptr);
    deliverer = this;
    if (page != nullptr)
        page->addListener (this);
    deliverPending();
}

SkinNotices::~SkinNotices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (page != nullptr && sorvane::LayoutManager::getInstanceWithoutCreating() == page)
        page->removeListener (this);
    deliverer = nullptr;
}

void SkinNotices::post (Kind kind, const juce::String& title, const juce::String& text)
{
    // One line, whatever the text holds: the log is read line by line.
    juce::Logger::writeToLog ("Notice: " + title + ": " + text.replaceCharacters ("\r\n", "  "));
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        queue().push_back ({ kind, title, text });
    }
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([] {
            if (deliverer != nullptr)
                deliverer->deliverPending();
        });
}

void SkinNotices::deliverPending()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! outlet->isPageLoaded())
        return;
    std::vector<Notice> taken;
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        taken.swap (queue());
    }
    for (const auto& notice : taken)
    {
        if (outlet->hasElement (noticeAreaId))
            outlet->runScript (makeNotifyScript (notice.kind, notice.title, notice.text));
        else
            outlet->showMessageBox (notice.kind, notice.title, notice.text);
    }
}

void SkinNotices::pageLoaded (sorvane::LayoutManager&) { deliverPending(); }

juce::String SkinNotices::escapeScriptText (const juce::String& text)
{
    // The page's own escaping: quotes, backslashes, line ends and separators, control
    // characters and "</".
    return sorvane::escapeScriptText (text);
}

juce::String SkinNotices::getKindName (Kind kind)
{
    switch (kind)
    {
        case Kind::error: return "error";
        case Kind::warning: return "warning";
        case Kind::info: break;
    }
    return "info";
}

std::optional<SkinNotices::Kind> SkinNotices::findKind (const juce::String& name)
{
    for (auto kind : { Kind::error, Kind::warning, Kind::info })
        if (name == getKindName (kind))
            return kind;
    return std::nullopt;
}

juce::String SkinNotices::makeNotifyScript (Kind kind, const juce::String& title, const juce::String& text)
{
    return "notify('" + getKindName (kind) + "','" + escapeScriptText (title) + "','" + escapeScriptText (text) + "');";
}

void SkinNotices::addScriptHook (sorvane::ScriptFunctionServices& services)
{
    services.postNotice = [] (const juce::String& kind, const juce::String& title, const juce::String& text)
    {
        // A kind the program does not know is still shown, as the gravest.
        post (findKind (kind).value_or (Kind::error), title, text);
    };
}
} // namespace quelbrane_program
