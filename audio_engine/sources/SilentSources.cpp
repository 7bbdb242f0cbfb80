/*
 * Builds each silent source as a function-local static, made on the first call and, since C++11,
 * initialised once even when threads race for it.
 */
#include "audio_engine/sources/SilentSources.h"

namespace vorx
{
SilentAudioSource& SilentAudioSource::getInstance()
{
    static SilentAudioSource instance;
    return instance;
}

SilentPositionableAudioSource& SilentPositionableAudioSource::getInstance()
{
    static SilentPositionableAudioSource instance;
    return instance;
}

SilentReversibleAudioSource& SilentReversibleAudioSource::getInstance()
{
    static SilentReversibleAudioSource instance;
    return instance;
}
} // namespace vorx
