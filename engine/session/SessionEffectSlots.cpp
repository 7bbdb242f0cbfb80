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
    return focusedEffectView;
}

bool Session::isFocusedFx (int slot) const
{
    if (! features.columnEffects || focusedEffectView == nullptr)
        return false;
    return focusedEffectView->isFocused (slot);
}

void Session::bindEffectSlots()
{
    JUCE_ASSERT_MESSAGE_THREAD
    effectSlotViews.clear();
    for (auto& slot : fxSlots)
        effectSlotViews.push_back (dynamic_cast<Fx*> (slot.get()));
    focusedEffectView = dynamic_cast<FocusedFx*> (focusedFx.get());

    for (std::size_t i = 0; i < effectSlotViews.size(); ++i)
        if (auto* slot = effectSlotViews[i])
            slot->setMiniFx (audioProcessor->getMiniFx (static_cast<int> (i)));

    // The focused effect was made before the session knew its slots: it finds the master
    // now.
    if (focusedEffectView != nullptr)
        focusedEffectView->setFocus (0);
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
    if (focusedEffectView != nullptr)
        focusedEffectView->clearFocus();
    // From here on no slot reaches another through the session: they go one by one.
    focusedEffectView = nullptr;
    effectSlotViews.clear();
}
} // namespace quelbrane_engine
