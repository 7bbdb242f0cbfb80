#pragma once

#include "engine/session/SessionParts.h"

#include <functional>
#include <memory>

namespace quelbrane_engine
{
class FocusedPadTimeline;

/** The session's parts as the program builds them: the beat clock controller, the two
    focused pads, the preview pad, the pad lines, the effect slots and the focused effect,
    the recorder controllable (on the process-wide recorder) and the autopilot; the video
    object comes from the process-wide VideoFactory (none: no video object). The other parts
    (pack library, control learning, plug-in MIDI device) belong to other subsystems; this
    factory answers null for them, and the session goes without them.

    The parts it makes register themselves through the session (its device mapper and the
    control centre), so the mapper handed to each maker is not used for them.

    Owned by whoever builds the session (the program's shell, or a test) and outlives the
    session's construction. Message thread. */
class SessionPartsFactory : public SessionParts
{
public:
    /** Makes the waveform editor a focused pad of kind 0 (loop) or 1 (drum) talks to;
        empty, or answering null, for none. */
    using TimelineMaker = std::function<std::unique_ptr<FocusedPadTimeline> (int kind)>;

    explicit SessionPartsFactory (TimelineMaker timelineMaker = {});
    ~SessionPartsFactory() override;

    std::unique_ptr<SessionBeatController> createBeatDeviceController (Session& session, DeviceMapper& mapper,
                                                                       SessionBeatDevice& device) override;
    std::unique_ptr<SessionFocusedPad> createFocusedPad (PadSession& session, DeviceMapper& mapper, int kind) override;
    std::unique_ptr<SessionPreviewPad> createPreviewPad (PadSession& session, DeviceMapper& mapper, PadAudioProcessor& processor) override;
    std::unique_ptr<SessionPadLine> createPadLine (PadSession& session, DeviceMapper& mapper, int row, const std::vector<Pad*>& pads) override;
    std::unique_ptr<control::Controlled> createFx (Session& session, DeviceMapper& mapper, int slot) override;
    std::unique_ptr<control::Controlled> createFocusedFx (Session& session, DeviceMapper& mapper) override;
    std::unique_ptr<control::Controlled> createCollection (DeviceMapper& mapper) override;
    std::unique_ptr<control::Controlled> createRecorderControllable (Session& session, DeviceMapper& mapper) override;
    std::unique_ptr<control::Controlled> createControlLearning (DeviceMapper& mapper) override;
    std::unique_ptr<control::Controlled> createVstMidi (DeviceMapper& mapper) override;
    std::unique_ptr<control::Controlled> createVideo (DeviceMapper& mapper) override;
    std::unique_ptr<SessionAutopilot> createAutopilot (Session& session, BeatClock& clock) override;

private:
    const TimelineMaker timelineMaker;

    JUCE_DECLARE_NON_COPYABLE (SessionPartsFactory)
};
} // namespace quelbrane_engine
