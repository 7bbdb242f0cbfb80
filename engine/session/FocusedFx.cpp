#include "engine/session/FocusedFx.h"

#include "control/controllables/MethodControls.h"
#include "engine/session/Session.h"
#include "skin/core/DataSourceBase.h"
#include "skin/core/DataSourceRegistry.h"

namespace quelbrane_engine
{
FocusedFx::FocusedFx (DeviceMapper& mapper, Session& owner) : Fx (mapper, owner, -1)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setIdentity (focusedFamily, 1, "FocusedFx");
    registerSlotControls();
    registerControl (new control::IntegerMethodValueControl<FocusedFx> (*this, &FocusedFx::getFocus, &FocusedFx::setFocus),
                     control::ControlNumber (focusControl), "Focus", "Focused Fx", control::InOut, false);
    enrol();
    // Only a registry that exists already: the focused effect never makes one.
    if (auto* registry = sorvane::DataSourceRegistry::getInstanceWithoutCreating())
    {
        namesSource = &registry->getDataSource (namesSourceUri);
        namesSource->addListener (*this, false);
    }
    // The session's slots exist already: the master becomes the target.
    setFocus (0);
}

FocusedFx::~FocusedFx()
{
    JUCE_ASSERT_MESSAGE_THREAD
    leaveNamesSource();
    clearFocus();
}

void FocusedFx::leaveNamesSource()
{
    // A held pointer names a live source: a source tells its listeners when it goes
    // (dataSourceDeleted clears it), the registry's placeholders included.
    if (namesSource != nullptr)
        namesSource->removeListener (*this);
    namesSource = nullptr;
}

//==============================================================================
void FocusedFx::setFocus (std::int32_t index)
{
    if (index < 0 || index > maxFocus)
        return;
    Fx* focused = nullptr;
    {
        const juce::ScopedLock hold (lock);
        focusIndex.store (index);
        focused = getSession().getEffectSlot (index);
        if (focused != nullptr)
        {
            control::ControlFamily family;
            control::ControlInstance instance;
            juce::String familyName;
            focused->getControlIdentity (family, instance, familyName);
            targetFamily = family.getValue();
            targetInstance = instance.getValue();
        }
        target.store (focused);
        targetSlot.store (focused != nullptr ? index : -1);
        // The target's values, read through the forwarding (the lock is re-entrant), and
        // the focus itself, all under family 32.
        if (focused != nullptr)
            publishAllStates();
    }
    updateNamesSelection();
}

void FocusedFx::clearFocus()
{
    const juce::ScopedLock hold (lock);
    target.store (nullptr);
    targetSlot.store (-1);
    focusIndex.store (-1);
}

bool FocusedFx::isFocused (int slot) const noexcept
{
    return slot >= 0 && targetSlot.load() == slot;
}

void FocusedFx::focusSlot (int slot)
{
    setFocus (slot);
}

void FocusedFx::updateNamesSelection()
{
    if (! onMessageThread())
    {
        // The names source belongs to the message thread (it may be replaced or go there).
        namesUpdate.triggerAsyncUpdate();
        return;
    }
    if (sorvane::DataSourceRegistry::getInstanceWithoutCreating() == nullptr || namesSource == nullptr)
        return;
    if (auto* focused = target.load())
    {
        ownSelection = focused->getEffectKind();
        namesSource->setSelected (ownSelection, true, true);
    }
}

//==============================================================================
// Forwarding

bool FocusedFx::isForwarded (const control::ControlAddress& address) noexcept
{
    return address.getSpace() == control::ControlAddress::Control && address.getFamily().getValue() == focusedFamily
           && address.getInstance().getValue() == 1 && address.getNumber().getValue() < focusControl;
}

control::ControlAddress FocusedFx::rewrite (const control::ControlAddress& address) const
{
    auto redirected = address;
    redirected.setFamily (control::ControlFamily (static_cast<std::uint8_t> (targetFamily)));
    redirected.setInstance (control::ControlInstance (static_cast<std::uint8_t> (targetInstance)));
    return redirected;
}

bool FocusedFx::performAction (const control::ControlCommand& command, const control::Modifiers& modifiers)
{
    if (! isForwarded (command.getAddress()))
        return Fx::performAction (command, modifiers);
    // Held across the rewrite and the target's call: a focus change waits for it, so an
    // action never reaches a slot under another slot's address.
    const juce::ScopedLock hold (lock);
    auto* focused = target.load();
    if (focused == nullptr)
        return false;
    auto forwarded = command;
    forwarded.setAddress (rewrite (command.getAddress()));
    return focused->performAction (forwarded, modifiers);
}

bool FocusedFx::handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers)
{
    if (! isForwarded (command.getAddress()))
        return Fx::handleAction (command, modifiers);
    const juce::ScopedLock hold (lock);
    auto* focused = target.load();
    if (focused == nullptr)
        return false;
    auto forwarded = command;
    forwarded.setAddress (rewrite (command.getAddress()));
    return focused->handleAction (forwarded, modifiers);
}

bool FocusedFx::getControlValue (const control::ControlAddress& address, control::ControlValue& value)
{
    if (! isForwarded (address))
        return Fx::getControlValue (address, value);
    const juce::ScopedLock hold (lock);
    auto* focused = target.load();
    return focused != nullptr && focused->getControlValue (rewrite (address), value);
}

//==============================================================================
// The names source

void FocusedFx::namesChanged (sorvane::DataSourceBase& source)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (&source != namesSource)
        return;
    // Only a performer's pick selects a kind. The focused effect's own selections come back
    // later (their notifications are delivered on the message thread after a newer focus or
    // kind may have been set elsewhere), and while a newer focus or kind waits for its names
    // update the list still shows an older one: neither may reach the target.
    const int selected = source.getFirstSelectedIndex();
    if (selected < 0 || selected == ownSelection || namesUpdate.isUpdatePending())
        return;
    const juce::ScopedLock hold (lock);
    auto* focused = target.load();
    if (focused == nullptr || focused->isKindChangePending())
        return;
    ownSelection = selected;
    if (selected != focused->getEffectKind())
        focused->selectEffect (selected);
}

void FocusedFx::dataSourceChanged (sorvane::DataSourceBase& source)
{
    namesChanged (source);
}

void FocusedFx::dataSourceSelectionChanged (sorvane::DataSourceBase& source)
{
    namesChanged (source);
}

void FocusedFx::dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement)
{
    if (namesSource == &oldSource)
        namesSource = &replacement;
}

void FocusedFx::dataSourceDeleted (sorvane::DataSourceBase& source)
{
    if (namesSource == &source)
        namesSource = nullptr;
}
} // namespace quelbrane_engine
