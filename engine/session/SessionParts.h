#pragma once

#include <memory>
#include <vector>

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
class BeatClock;
class DeviceMapper;
class Pad;
class PadAudioProcessor;
class PadSession;
class Session;
class SessionAutopilot;
class SessionBeatController;
class SessionBeatDevice;
class SessionFocusedPad;
class SessionPadLine;
class SessionPreviewPad;

/** Makes the parts of the session that are built outside the session itself: the beat
    clock controller, the focused and preview pads, the pad lines, the effect slots, the
    pack library, the recorder controllable, control learning, the plug-in MIDI device, the
    video object and the autopilot. The program wires the real factory; tests give doubles.

    Every object it makes is owned by the session from then on. Each controllable sets its
    own identity, registers its controls, adds itself to the device mapper (the one given,
    or through the session for the parts given the session) and registers with the control
    centre before it is returned; the session unregisters it from the centre before
    deleting it. A factory may answer null for a part it does not make; the session then
    goes without it.

    Threads: message thread, while the session is built. */
class SessionParts
{
public:
    virtual ~SessionParts() = default;

    /** Family 28, bound to the session's beat device; it follows the session's settings
        and tells the session its tempo. */
    virtual std::unique_ptr<SessionBeatController> createBeatDeviceController (Session& session, DeviceMapper& mapper,
                                                                               SessionBeatDevice& device) = 0;
    /** Family 5: kind 0 follows the loop grid (instance 1), kind 1 the drumming grid (2). */
    virtual std::unique_ptr<SessionFocusedPad> createFocusedPad (PadSession& session, DeviceMapper& mapper, int kind) = 0;
    /** Family 33, bound to the session processor's preview pad processor. */
    virtual std::unique_ptr<SessionPreviewPad> createPreviewPad (PadSession& session, DeviceMapper& mapper,
                                                                 PadAudioProcessor& processor) = 0;
    /** Family 4, instance row + 1, over the pads (c, row) for c = 0..N - 1 in column order. */
    virtual std::unique_ptr<SessionPadLine> createPadLine (PadSession& session, DeviceMapper& mapper, int row,
                                                           const std::vector<Pad*>& pads) = 0;
    /** Family 31, instance slot + 1 (slot 0 the master, slot i column i - 1). */
    virtual std::unique_ptr<control::Controlled> createFx (Session& session, DeviceMapper& mapper, int slot) = 0;
    /** Family 32. */
    virtual std::unique_ptr<control::Controlled> createFocusedFx (Session& session, DeviceMapper& mapper) = 0;
    /** Family 29: the pack library controllable. */
    virtual std::unique_ptr<control::Controlled> createCollection (DeviceMapper& mapper) = 0;
    /** Family 30. */
    virtual std::unique_ptr<control::Controlled> createRecorderControllable (Session& session, DeviceMapper& mapper) = 0;
    /** Family 34. */
    virtual std::unique_ptr<control::Controlled> createControlLearning (DeviceMapper& mapper) = 0;
    /** The plug-in build's "VST MIDI" device (it joins no family of the mapper); when it is
        also a SessionMidiInput the session hands it to its processor in attachVstMidi. */
    virtual std::unique_ptr<control::Controlled> createVstMidi (DeviceMapper& mapper) = 0;
    /** The video edition's video object (it joins no family of the mapper); when it is also a
        SessionListener it hears the session's pad and grid changes. */
    virtual std::unique_ptr<control::Controlled> createVideo (DeviceMapper& mapper) = 0;
    /** The autopilot over the session clock; the session processor owns it. */
    virtual std::unique_ptr<SessionAutopilot> createAutopilot (Session& session, BeatClock& clock) = 0;
};
} // namespace quelbrane_engine
