#include "engine/session/FocusedFx.h"
#include "engine/session/Fx.h"
#include "engine/session/Session.h"

namespace quelbrane_engine
{
Fx* Session::getEffectSlot (int index) const noexcept
{
    return index >= 0 && index < static_cast<int> (effectSlotViews.size()) ? effectSlotViews[static_cast<std::size_t> (index)] : nullptr;
}

FocusedFx* Session::getFocusedEffectSlot() const noexcept
{
    return focusedEffectView.load();
}

bool Session::isFocusedFx (int slot) const
{
    // Control threads (a slot's state post) read the pointer while the message thread may
    // set or clear it: one atomic load, and the object stays until the slots are gone.
    auto* focused = focusedEffectView.load();
    return features.columnEffects && focused != nullptr && focused->isFocused (slot);
}

void Session::bindEffectSlots()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Filled before the focused effect exists: the only reader from other threads is a
    // "Focus" action through it, so the list never changes while one may read it.
    effectSlotViews.clear();
    effectSlotViews.reserve (fxSlots.size());
    for (auto& slot : fxSlots)
        effectSlotViews.push_back (dynamic_cast<Fx*> (slot.get()));

    for (std::size_t i = 0; i < effectSlotViews.size(); ++i)
        if (auto* slot = effectSlotViews[i])
            slot->setMiniFx (audioProcessor->getMiniFx (static_cast<int> (i)));
}

void Session::bindFocusedEffect()
{
    JUCE_ASSERT_MESSAGE_THREAD
    focusedEffectView.store (dynamic_cast<FocusedFx*> (focusedFx.get()));
}

void Session::releaseEffectColumnRows()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int column = 0; column < gridSize; ++column)
        if (auto* slot = getEffectSlot (column + 1))
            slot->releaseColumnRow();
}

void Session::clearEffectFocus()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The focused effect and the slots have left the control centre: no action reads the
    // focus or the slot list any more.
    if (auto* focused = focusedEffectView.exchange (nullptr))
        focused->clearFocus();
    // From here on no slot reaches another through the session: they go one by one.
    effectSlotViews.clear();
}
} // namespace quelbrane_engine
