#include "engine/pads/Pad.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/Session.h"
#include "engine/session/SessionAnimation.h"

namespace quelbrane_engine
{
void Session::createAnimations()
{
    animations.push_back (std::make_unique<SessionAnimationTopBottom> (*this));
    animations.push_back (std::make_unique<SessionAnimationTopBottomTop> (*this));
    animations.push_back (std::make_unique<SessionAnimationTopleftBottomright> (*this));
    animationTimer = std::make_unique<SessionAnimationTimer> ([this] { stepAnimation(); });
}

SessionAnimation* Session::getAnimation (int index) const noexcept
{
    return index >= 0 && index < getAnimationCount() ? animations[static_cast<std::size_t> (index)].get() : nullptr;
}

bool Session::isAnimationRunning() const { return animationTimer != nullptr && animationTimer->isTimerRunning(); }

void Session::startAnimation()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A grid without rows or columns has nothing to light (and no step interval).
    if (animations.empty() || animationTimer == nullptr || getRowCount() <= 0 || getColumnCount() <= 0)
        return;

    juce::Random random (randomSeed.has_value() ? *randomSeed : juce::Time::currentTimeMillis());
    currentAnimation = random.nextInt (getAnimationCount());
    auto& animation = *animations[static_cast<std::size_t> (currentAnimation)];
    animation.reset();
    animationTimer->startTimer (animation.getStepInterval());
}

void Session::stepAnimation()
{
    if (auto* animation = getAnimation (currentAnimation))
        animation->step();
}

void Session::endAnimation()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (animationTimer != nullptr)
        animationTimer->stopTimer();
    if (auto* animation = getAnimation (currentAnimation))
        animation->finished();

    // Every loop pad shows its own state again (lit while it plays or waits to start; the
    // show's last tick darkened them all), then its media.
    for (auto& channel : mixerChannels)
        for (int r = 0; r < gridSize; ++r)
            if (auto* pad = channel->getPad (r))
            {
                pad->setStateDisplay (pad->isPlaying() || pad->isStartPending(), true);
                pad->refreshMediaStates();
            }
}

void Session::startFirstAnimation()
{
    // Only the first pack this session loads plays a light show.
    if (packLoadedOnce)
        return;
    packLoadedOnce = true;
    startAnimation();
}
} // namespace quelbrane_engine
