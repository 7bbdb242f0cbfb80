#pragma once

#include "audio_engine/recorder/Recorder.h"
#include "control/controlled/Controlled.h"
#include "effects/fx/MiniFxFactory.h"
#include "engine/pads/Pad.h"
#include "engine/pads/SessionListener.h"
#include "engine/session/BeatDeviceController.h"
#include "engine/session/SessionVideo.h"
#include "engine/session/VideoFactory.h"

namespace quelbrane_engine
{
/** The video edition's video object as the session meets it: a controllable that hears
    the session's grid, the pads, the beat clock controller and the recorder, and answers
    the session's questions about pictures of recordings. Message thread. */
class Video : public control::Controlled,
              public SessionVideo,
              public SessionListener,
              public Pad::Listener,
              public BeatDeviceController::Listener,
              public vorx::RecorderListener
{
};

/** The video object of a program without a video engine: it hears everything and does
    nothing, registers no control, shows no picture, keeps no recording and gives empty
    preferences pages (the interface's own); the recorder may start whenever it is asked
    to, and not on a beat of its own. Message thread. */
class DummyVideo final : public Video
{
public:
    juce::Image extractPicture (const juce::File&) override { return {}; }
    bool handlesRecordings() override { return false; }
    void padChanged (Pad&, int, int) override {}
    void gridSizeChanged (int, int) override {}
    void recorderStateChanged (const vorx::RecorderState&) override {}
    bool canStartRecording() override { return true; }
    bool wantsStartOnBeat() override { return false; }
};

/** Makes a `DummyVideo` for every session that asks. Message thread. */
class DummyVideoFactory final : public VideoFactory
{
public:
    std::unique_ptr<control::Controlled> createVideo (DeviceMapper&) override { return std::make_unique<DummyVideo>(); }
};
} // namespace quelbrane_engine

namespace quelbrane_program
{
/** The engine's two product-specific factories, static objects that live until the
    process ends: the maker of the mini-effect factory (the session processor's, which also
    deletes the last factory it made) and the video factory (a `DummyVideoFactory`: neither
    deliverable is the video edition, so no session ever asks it for a video object).
    `installEngineFactories` hands the video factory to the engine; the program calls it
    once, before any session is built. Message thread. */
vorx::MiniFxFactoryCreator& getMiniFxFactoryCreator();
quelbrane_engine::VideoFactory& getVideoFactory();
void installEngineFactories();
} // namespace quelbrane_program
