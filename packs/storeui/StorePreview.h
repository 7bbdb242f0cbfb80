#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace quelbrane_engine
{
class PreviewPad;

/** What the catalogue rows use of the player of previews: which address it holds, whether
    it plays and how far, and when it starts or ends loading. The program's is the session's
    preview pad (`PreviewPadStorePreview`); tests give one of their own.

    Listeners are added, removed and called on the message thread. */
class StorePreview
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void previewPlayingChanged (StorePreview& preview, bool playing) = 0;
        /** The play position, 0..1. */
        virtual void previewPositionChanged (StorePreview& preview, double position) = 0;
        virtual void previewLoadingChanged (StorePreview& preview, bool loading) = 0;
    };

    virtual ~StorePreview() = default;

    virtual juce::String getMediaPath() const = 0;
    virtual bool isPlaying() const = 0;
    virtual double getMediaProgress() const = 0;
    virtual void setPlaying (bool play) = 0;
    /** Replaces the media with the address and plays it once it is loaded. */
    virtual void loadAndPlay (const juce::String& address) = 0;

    void addListener (Listener* listener)
    {
        if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }
    void removeListener (Listener* listener) { listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end()); }

protected:
    void tellPlaying (bool playing)
    {
        tell ([this, playing] (Listener& l) { l.previewPlayingChanged (*this, playing); });
    }
    void tellPosition (double position)
    {
        tell ([this, position] (Listener& l) { l.previewPositionChanged (*this, position); });
    }
    void tellLoading (bool loading)
    {
        tell ([this, loading] (Listener& l) { l.previewLoadingChanged (*this, loading); });
    }

private:
    // A listener may remove itself or another during its call: the index is clamped each time.
    template <typename Call>
    void tell (Call&& call)
    {
        for (auto i = listeners.size(); i > 0; --i)
        {
            i = std::min (i, listeners.size());
            if (i == 0)
                break;
            call (*listeners[i - 1]);
        }
    }

    std::vector<Listener*> listeners;
};
} // namespace quelbrane_engine
