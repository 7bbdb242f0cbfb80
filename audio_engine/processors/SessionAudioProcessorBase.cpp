#include "audio_engine/processors/SessionAudioProcessorBase.h"

namespace vorx
{
SessionAudioProcessorBase::SessionAudioProcessorBase() noexcept
{
    instance.store (this, std::memory_order_release);
}

SessionAudioProcessorBase::~SessionAudioProcessorBase()
{
    // A deleted session processor must not stay findable.
    auto* self = this;
    instance.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);
}
} // namespace vorx
