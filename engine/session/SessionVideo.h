#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quelbrane_engine
{
/** What the session and its recorder controllable ask of the video edition's video object.

    The parts factory makes the video object as a control::Controlled and the session owns
    it; in the video edition it also implements this interface, and the session finds it by
    dynamic_cast
    (Session::getSessionVideo). The object may also hear the recorder (vorx::RecorderListener):
    the recorder controllable then adds it to the recorder's listeners while it lives.

    Message thread. */
class SessionVideo
{
public:
    virtual ~SessionVideo() = default;

    /** A picture of the recorded file (a frame of a video recording); a null image when
        there is none. */
    virtual juce::Image extractPicture (const juce::File& recording) = 0;

    /** True when the video object keeps the finished stem recordings itself: the recorder
        controllable then adds no recording row for them. */
    virtual bool handlesRecordings() = 0;

    /** A preview picture of a media file (stream index, position in seconds; -1 the
        object's own choice); a null image when it shows none. The import analyser calls it
        from the import's job threads, so it must be safe on any thread. */
    virtual juce::Image getPreviewImage (const juce::String& /*path*/, int /*stream*/, double /*position*/) { return {}; }

    /** The page of the video edition's "Video" preferences tab, owned by the caller. A
        video object without pages of its own gives an empty component. */
    virtual std::unique_ptr<juce::Component> createVideoSettingsPage() { return std::make_unique<juce::Component>(); }

    /** The page of the video edition's "Recording" tab (recording with video), owned by the
        caller; empty, as above, without a page of its own. */
    virtual std::unique_ptr<juce::Component> createRecordAndVideoSettingsPage() { return std::make_unique<juce::Component>(); }
};
} // namespace quelbrane_engine
