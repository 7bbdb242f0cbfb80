/*
 * Builds the concrete objects behind the session's abstract part types and hands each over as a
 * unique_ptr to its base, so ownership passes to the caller and the factory keeps no reference to
 * it. The only state is the timeline maker, which is consulted when a focused pad is made. Most
 * makers just construct; the beat controller and the effect slot need one more call first, made
 * here while the concrete type is still known.
 */
#include "engine/session/SessionPartsFactory.h"

#include "engine/pads/FocusedPad.h"
#include "engine/pads/FocusedPadTimeline.h"
#include "engine/pads/PadLine.h"
#include "engine/pads/PreviewPad.h"
#include "audio_engine/recorder/Recorder.h"
#include "engine/session/Autopilot.h"
#include "engine/session/BeatDeviceController.h"
#include "engine/session/FocusedFx.h"
#include "engine/session/Fx.h"
#include "engine/session/RecorderControllable.h"
#include "engine/session/Session.h"
#include "engine/session/SessionAutopilot.h"
#include "engine/session/VideoFactory.h"

namespace quelbrane_engine
{
SessionPartsFactory::SessionPartsFactory (TimelineMaker maker) : timelineMaker (std::move (maker)) {}

SessionPartsFactory::~SessionPartsFactory() = default;

std::unique_ptr<SessionBeatController> SessionPartsFactory::createBeatDeviceController (Session& session, DeviceMapper&,
                                                                                        SessionBeatDevice& device)
{
    auto controller = std::make_unique<BeatDeviceController> (session, 0);
    // Wired in before the return, so the session never receives a controller without its device.
    controller->setBeatDevice (device);
    return controller;
}

std::unique_ptr<SessionFocusedPad> SessionPartsFactory::createFocusedPad (PadSession& session, DeviceMapper&, int kind)
{
    // Calling an empty std::function throws, hence the test first. With a maker set, kind 1 passes
    // timelineMaker (1) to the pad; without one the pad gets a null timeline.
    return std::make_unique<FocusedPad> (session, kind, timelineMaker ? timelineMaker (kind) : nullptr);
}

std::unique_ptr<SessionPreviewPad> SessionPartsFactory::createPreviewPad (PadSession& session, DeviceMapper&, PadAudioProcessor& processor)
{
    return std::make_unique<PreviewPad> (session, processor);
}

std::unique_ptr<SessionPadLine> SessionPartsFactory::createPadLine (PadSession& session, DeviceMapper&, int row,
                                                                    const std::vector<Pad*>& pads)
{
    return std::make_unique<PadLine> (session, row, pads);
}

std::unique_ptr<control::Controlled> SessionPartsFactory::createFx (Session& session, DeviceMapper& mapper, int slot)
{
    auto made = std::make_unique<Fx> (mapper, session, slot);
    // A separate step once construction is complete; without it the slot would be returned with
    // this call still owed.
    made->registerControls();
    return made;
}

std::unique_ptr<control::Controlled> SessionPartsFactory::createFocusedFx (Session& session, DeviceMapper& mapper)
{
    // Registers itself with the centre and the mapper.
    return std::make_unique<FocusedFx> (mapper, session);
}

std::unique_ptr<control::Controlled> SessionPartsFactory::createCollection (DeviceMapper&) { return nullptr; }
std::unique_ptr<control::Controlled> SessionPartsFactory::createRecorderControllable (Session& session, DeviceMapper& mapper)
{
    // The process-wide recorder, also without the "Recording" switch: the controllable
    // exists then, and the session refuses to start.
    return std::make_unique<RecorderControllable> (mapper, session, vorx::Recorder::getInstance(), session.getSettingsManager());
}

std::unique_ptr<control::Controlled> SessionPartsFactory::createControlLearning (DeviceMapper&) { return nullptr; }
std::unique_ptr<control::Controlled> SessionPartsFactory::createVstMidi (DeviceMapper&) { return nullptr; }
std::unique_ptr<control::Controlled> SessionPartsFactory::createVideo (DeviceMapper& mapper)
{
    // Looked up on every call, so a VideoFactory has to exist before the session asks. After a
    // null answer, Session::getSessionVideo also gives null and recording rows get no extracted
    // picture.
    auto* factory = VideoFactory::getInstance();
    return factory != nullptr ? factory->createVideo (mapper) : nullptr;
}
std::unique_ptr<SessionAutopilot> SessionPartsFactory::createAutopilot (Session& session, BeatClock& clock)
{
    // Reads the session's settings manager and features, so both must be set up before this call.
    return std::make_unique<Autopilot> (clock, session.getSettingsManager(), session.getFeatures().getGridSize());
}
} // namespace quelbrane_engine
