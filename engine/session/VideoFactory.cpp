#include "engine/session/VideoFactory.h"

#include <atomic>

namespace quelbrane_engine
{
namespace video_factory
{
// Set before the message loop runs (or by a test between sessions), read on the message
// thread: atomic only so that a test's change is never a data race with a reader.
std::atomic<VideoFactory*> instance { nullptr };
} // namespace video_factory

VideoFactory* VideoFactory::getInstance() noexcept
{
    return video_factory::instance.load();
}

void VideoFactory::setInstance (VideoFactory* factory) noexcept
{
    video_factory::instance.store (factory);
}
} // namespace quelbrane_engine
