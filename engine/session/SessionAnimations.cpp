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

void Session::startAnimation (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A grid without rows or columns has nothing to light (and no step interval).
    if (animations.empty() || animationTimer == nullptr || getRowCount() <= 0 || getColumnCount() <= 0 || index < -1
        || index >= getAnimationCount())
    {
        refreshLightShowState (false);
        return;
    }

    if (index < 0)
    {
        juce::Random random (randomSeed.has_value() ? *randomSeed : juce::Time::currentTimeMillis());
        index = random.nextInt (getAnimationCount());
    }
    currentAnimation = index;
    auto& animation = *animations[static_cast<std::size_t> (currentAnimation)];
    animation.reset();
    animationTimer->startTimer (animation.getStepInterval());
    refreshLightShowState (false);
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

    // A show started by "LightShow" plays again, of its model as it stands now; it stays
    // "on" between the two.
    if (lightShowRepeat)
    {
        startAnimation (lightShowModel.load() - 1);
        // A grid emptied meanwhile ends the repeats.
        lightShowRepeat = isAnimationRunning();
    }
    refreshLightShowState (false);
}

void Session::startFirstAnimation()
{
    // Only the first pack this session loads plays a light show, and not over one the
    // performer has started.
    if (packLoadedOnce)
        return;
    packLoadedOnce = true;
    if (! lightShowRepeat)
        startAnimation();
}

void Session::refreshLightShowState (bool always)
{
    const bool showing = isAnimationRunning();
    if (lightShowOn.exchange (showing) != showing || always)
        sendOutputValue (lightShowControl, control::ControlValue::logic (showing));
}

void Session::carryOutLightShow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The latest wish counts: requests posted one after the other are each carried out
    // with it, which leaves the same end state.
    const bool before = lightShowOn.load();
    lightShowRepeat = lightShowWanted.load();
    // A show already playing (the first load's, or this one asked for again) goes on and
    // repeats from its end.
    if (lightShowRepeat && ! isAnimationRunning())
        startAnimation (lightShowModel.load() - 1);
    else if (isAnimationRunning())
        endAnimation();
    // A grid without rows refuses the show.
    if (! isAnimationRunning())
        lightShowRepeat = false;
    // Every request is answered, also one that changed nothing.
    if (lightShowOn.load() == before)
        refreshLightShowState (true);
}
} // namespace quelbrane_engine
