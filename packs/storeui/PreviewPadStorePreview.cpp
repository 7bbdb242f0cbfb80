/*
 * Carries the store's play and load requests to the session's preview pad and the pad's events
 * back. A load notes its address; when the pad has finished loading that address, mediaChanged
 * posts the start of free play to the message thread.
 */
#include "packs/storeui/PreviewPadStorePreview.h"

#include "engine/session/Session.h"

namespace quelbrane_engine
{
std::unique_ptr<PreviewPadStorePreview> PreviewPadStorePreview::forSession()
{
    auto* session = Session::getInstance();
    if (auto* pad = session != nullptr ? dynamic_cast<PreviewPad*> (session->getPreviewPadPart()) : nullptr)
        return std::make_unique<PreviewPadStorePreview> (*pad);
    return nullptr;
}

PreviewPadStorePreview::PreviewPadStorePreview (PreviewPad& previewPad) : pad (previewPad)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pad.Pad::addListener (static_cast<Pad::Listener*> (this));
    pad.addListener (static_cast<PreviewPad::Listener*> (this));
    // The starting point for mediaChanged, which reports loading only when it differs from this
    // value.
    loading = pad.isMediaLoading();
}

PreviewPadStorePreview::~PreviewPadStorePreview()
{
    if (! isPadThere())
        return;
    pad.Pad::removeListener (static_cast<Pad::Listener*> (this));
    pad.removeListener (static_cast<PreviewPad::Listener*> (this));
}

bool PreviewPadStorePreview::isPadThere() const
{
    auto* session = Session::getInstance();
    // Compares addresses without touching the pad, so the check also works after the session has
    // deleted it.
    return session != nullptr && session->getPreviewPadPart() == &pad;
}

juce::String PreviewPadStorePreview::getMediaPath() const
{
    return isPadThere() ? pad.getMediaPath() : juce::String();
}

bool PreviewPadStorePreview::isPlaying() const
{
    return isPadThere() && pad.getFreePlay();
}

double PreviewPadStorePreview::getMediaProgress() const
{
    return isPadThere() ? pad.getMediaProgress() : 0.0;
}

void PreviewPadStorePreview::setPlaying (bool play)
{
    // A stop during loading must also drop the waiting start, or the preview would begin to play
    // once loaded.
    if (! play)
        pendingPlay.clear();
    if (isPadThere())
        pad.setFreePlay (play);
}

void PreviewPadStorePreview::loadAndPlay (const juce::String& address)
{
    if (! isPadThere())
        return;
    // Set before loadMedia, which may call mediaChanged before it returns.
    pendingPlay = address;
    // Loading replaces the media the pad held and ends its free play without telling anyone.
    const bool wasPlaying = pad.getFreePlay();
    pad.loadMedia (address);
    if (wasPlaying)
        tellPlaying (false);
    // Covers a load that ended without a callback. If a callback has already dealt with it, the
    // waiting address is empty and nothing starts twice.
    mediaChanged (pad);
}

void PreviewPadStorePreview::mediaChanged (Pad&)
{
    const bool nowLoading = pad.isMediaLoading();
    if (nowLoading != loading)
    {
        loading = nowLoading;
        tellLoading (loading);
    }
    if (loading || pendingPlay.isEmpty())
        return;
    const bool loaded = pad.hasMedia() && pad.getMediaPath() == pendingPlay;
    // Emptied whether or not the load succeeded, so a failed address is not started by some later
    // media change.
    const auto path = std::exchange (pendingPlay, {});
    if (! loaded)
        return;
    // The pad tells its listeners before the loaded media is in place: free play is asked on
    // the next round of the message thread.
    juce::MessageManager::callAsync ([self = juce::WeakReference<PreviewPadStorePreview> (this), path] {
        // By now the preview or the pad may be gone, or other media loaded, so all three are
        // checked again.
        if (self != nullptr && self->isPadThere() && self->pad.getMediaPath() == path)
            self->pad.setFreePlay (true);
    });
}
} // namespace quelbrane_engine
