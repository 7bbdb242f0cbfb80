#pragma once

#include <memory>

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
class DeviceMapper;

/** Makes the video edition's video object, which the program supplies: the session's parts
    factory asks the process-wide factory for it (only in the video edition) and the session
    owns what it answers. The object may also be a SessionVideo, a SessionListener, a
    Pad::Listener and a vorx::RecorderListener; the session finds each by dynamic_cast.

    The program fills the process-wide pointer before any session is built and the factory
    outlives every session; with none set, the session goes without a video object.
    Message thread. */
class VideoFactory
{
public:
    virtual ~VideoFactory() = default;

    /** A new video object for the session whose device mapper is given; null for none. */
    virtual std::unique_ptr<control::Controlled> createVideo (DeviceMapper& mapper) = 0;

    /** The process-wide factory; null when the program set none. */
    static VideoFactory* getInstance() noexcept;
    static void setInstance (VideoFactory* factory) noexcept;
};
} // namespace quelbrane_engine
