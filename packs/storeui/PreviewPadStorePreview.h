#pragma once

#include "packs/storeui/StorePreview.h"

#include "engine/pads/PreviewPad.h"

#include <memory>

namespace quelbrane_engine
{
/** The catalogue rows' player over the session's preview pad (not owned): it passes the
    pad's position and loading on, and its free play (once, at once, unquantised) as the
    preview's playing state; a loaded preview is started in free play.

    The session may delete its preview pad while the store is open; every use first checks
    that the session still has this pad, and a gone pad is never touched. Message thread. */
class PreviewPadStorePreview final : public StorePreview,
                                     private Pad::Listener,
                                     private PreviewPad::Listener
{
public:
    /** The session's preview pad, or null when the session has none. */
    static std::unique_ptr<PreviewPadStorePreview> forSession();

    explicit PreviewPadStorePreview (PreviewPad& pad);
    ~PreviewPadStorePreview() override;

    juce::String getMediaPath() const override;
    bool isPlaying() const override;
    double getMediaProgress() const override;
    void setPlaying (bool play) override;
    void loadAndPlay (const juce::String& address) override;

private:
    bool isPadThere() const;
    void playPositionChanged (Pad&, double position) override { tellPosition (position); }
    void mediaChanged (Pad&) override;
    void freePlayChanged (PreviewPad&, bool freePlay) override { tellPlaying (freePlay); }

    PreviewPad& pad;
    bool loading = false;
    juce::String pendingPlay;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PreviewPadStorePreview)
    JUCE_DECLARE_NON_COPYABLE (PreviewPadStorePreview)
};
} // namespace quelbrane_engine
