/*
 * Holds channel values in atomic slots, lets commands from several threads change them and tells
 * listeners the result. A value is kept as a type plus a 64-bit word, packed by `encode` and
 * rebuilt by `decode`. A command is matched to its space and channel, performed on a decoded copy,
 * wrapped into range, swapped in, counted in `changes` and then published. A channel has to be
 * defined first, since commands to an undefined one are refused. The mutex guards only the texts
 * and is not held while listeners run.
 */
#include "control/modifiers/Modifiers.h"

#include <bit>

namespace control
{
namespace
{
bool fitsOneWord (int32_t type)
{
    return type == ControlValue::Trigger || type == ControlValue::Logic || type == ControlValue::Integer || type == ControlValue::Normal
        || type == ControlValue::Polar || type == ControlValue::Real || type == ControlValue::Modifier;
}

// Packs a value so that `decode` with the same type gives it back. Integers pass through
// `uint32_t`, so -1 becomes 0xFFFFFFFF with the upper half zero instead of being sign-extended;
// reals keep their exact bit pattern. A trigger carries no data and packs as 0.
uint64_t encode (const ControlValue& value)
{
    switch (value.getType())
    {
        case ControlValue::Logic: return value.getLogic() ? 1 : 0;
        case ControlValue::Integer:
        case ControlValue::Modifier: return (uint32_t) value.getInteger();
        case ControlValue::Normal:
        case ControlValue::Polar:
        case ControlValue::Real: return std::bit_cast<uint64_t> (value.getReal());
        default: return 0;
    }
}

ControlValue decode (int32_t type, uint64_t word)
{
    switch (type)
    {
        case ControlValue::Trigger: return ControlValue::trigger();
        case ControlValue::Logic: return ControlValue::logic (word != 0);
        case ControlValue::Integer: return ControlValue::integer ((int32_t) (uint32_t) word);
        case ControlValue::Modifier: return ControlValue::modifier ((int32_t) (uint32_t) word);
        case ControlValue::Normal: return ControlValue::normal (std::bit_cast<double> (word));
        case ControlValue::Polar: return ControlValue::polar (std::bit_cast<double> (word));
        case ControlValue::Real: return ControlValue::real (std::bit_cast<double> (word));
        default: return {};
    }
}

// In C++ the remainder takes the sign of the dividend, so -1 % 8 is -1; adding 8 gives 7. The
// second remainder brings results that were already non-negative back down: 8 gives 0, then 8,
// then 0.
int32_t wrapIntoEight (int32_t n)
{
    return ((n % 8) + 8) % 8;
}
} // namespace

ControlValue ChannelSlot::getValue() const
{
    // The type is stored after the payload at definition (release), so a reader
    // that sees the type sees that definition's payload or a later one.
    const auto type = valueType.load (std::memory_order_acquire);
    return decode (type, payload.load (std::memory_order_acquire));
}

// The category pointer is kept, not copied, so the text must outlive the bank; both banks below
// pass string literals.
template <typename BankTag, typename Listener>
ChannelBank<BankTag, Listener>::ChannelBank (int32_t bankSpace, const char* bankCategory) : space (bankSpace), category (bankCategory)
{
}

template <typename BankTag, typename Listener>
const ChannelSlot* ChannelBank<BankTag, Listener>::findSlot (Channel<BankTag> channel) const
{
    const int n = channel.getValue();
    return n >= 1 && n <= numChannels ? &slots[(size_t) n - 1] : nullptr;
}

template <typename BankTag, typename Listener>
void ChannelBank<BankTag, Listener>::describe (int channel, ControlDescription& description) const
{
    // There is no range check here: callers pass only channels they have already found to be
    // within 1 to 15.
    const auto& slot = slots[(size_t) channel - 1];
    ControlDescription d;
    d.address = space == ControlAddress::Modifier ? ControlAddress (Channel<Mod> ((uint8_t) channel)) : ControlAddress (Channel<Reg> ((uint8_t) channel));
    {
        // The texts are plain strings that cannot be read atomically, so they are copied under the
        // lock that `defineChannel` takes to write them.
        const std::lock_guard<std::mutex> lock (textLock);
        d.name = slot.name;
        d.description = slot.description;
    }
    d.valueType = slot.valueType.load();
    d.category = category;
    d.direction = InOut;
    description = d;
}

template <typename BankTag, typename Listener>
int ChannelBank<BankTag, Listener>::getNumControls()
{
    int count = 0;
    for (const auto& slot : slots)
        if (slot.valueType.load() != ControlValue::NoType)
            ++count;
    return count;
}

template <typename BankTag, typename Listener>
bool ChannelBank<BankTag, Listener>::getControlDescription (int index, ControlDescription& description)
{
    // The index counts defined channels only, and it is decremented only when the type test has
    // passed. With channels 2 and 5 defined, index 0 gives channel 2, index 1 gives channel 5 and
    // index 2 returns false.
    for (int channel = 1; channel <= numChannels; ++channel)
        if (slots[(size_t) channel - 1].valueType.load() != ControlValue::NoType && index-- == 0)
        {
            describe (channel, description);
            return true;
        }
    return false;
}

template <typename BankTag, typename Listener>
bool ChannelBank<BankTag, Listener>::findControlDescription (const ControlAddress& address, ControlDescription& description)
{
    if (address.getSpace() != space)
        return false;
    const int channel = address.getModifierChannel().getValue();
    const auto* slot = findSlot (Channel<BankTag> ((uint8_t) channel));
    if (slot == nullptr || slot->valueType.load() == ControlValue::NoType)
        return false;
    describe (channel, description);
    return true;
}

template <typename BankTag, typename Listener>
bool ChannelBank<BankTag, Listener>::getControlValue (const ControlAddress& address, ControlValue& value)
{
    if (address.getSpace() != space)
        return false;
    const auto* slot = findSlot (Channel<BankTag> (address.getModifierChannel().getValue()));
    // Only a channel number outside the bank fails. An undefined channel succeeds with an empty
    // value, unlike in `findControlDescription`, which returns false for it.
    if (slot == nullptr)
        return false;
    value.clear();
    value = slot->getValue();
    return true;
}

template <typename BankTag, typename Listener>
bool ChannelBank<BankTag, Listener>::handleAction (const ControlCommand& command, const Modifiers&)
{
    if (command.getAddress().getSpace() != space)
        return false;
    const Channel<BankTag> channel (command.getAddress().getModifierChannel().getValue());
    auto* slot = const_cast<ChannelSlot*> (findSlot (channel));
    if (slot == nullptr)
        return false;

    const auto type = slot->valueType.load (std::memory_order_acquire);
    if (type == ControlValue::NoType)
        return false;

    // Commands for one channel can arrive on several threads at once: apply the
    // action to the word we read and store only if nobody changed it meanwhile.
    auto word = slot->payload.load (std::memory_order_acquire);
    ControlValue value;
    for (;;)
    {
        // A failed exchange reloads `word` with the current payload, so the action is performed
        // again on the newer value. If two threads each add 1 to 3, the loser starts again from 4
        // and stores 5. One command may therefore perform its action several times, but stores
        // only one result.
        value = decode (type, word);
        if (! command.getAction().perform (value))
            return false;
        // Wrapping comes before the store, so readers and listeners do not see the out-of-range
        // number in between.
        wrap (value);
        // The payload is decoded by the slot's fixed type, so a result of another type would be
        // misread if it were stored.
        if (value.getType() != type)
            return false;
        if (slot->payload.compare_exchange_weak (word, encode (value), std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }

    // Counted after the payload is stored and before publishing: a publisher that sees the new
    // count also sees the new payload. The count moves even if the value stayed the same, so
    // listeners are told of that too.
    slot->changes.fetch_add (1);
    publishLatest (channel, *slot, type);
    return true;
}

template <typename BankTag, typename Listener>
void ChannelBank<BankTag, Listener>::publishLatest (Channel<BankTag> channel, ChannelSlot& slot, int32_t type)
{
    // Whoever holds `publishing` tells the value the channel holds now, and
    // again while changes keep arriving; a change made meanwhile by another
    // thread (or by a listener, on this one) is left to it. After letting go,
    // a change that slipped in between is taken up here unless another thread
    // has taken over.
    while (! slot.publishing.exchange (true))
    {
        uint64_t seen = 0;
        do
        {
            // The count is read before the payload. The other way round, a change landing between
            // the two reads would be counted as told although listeners got the older value.
            seen = slot.changes.load();
            const auto value = decode (type, slot.payload.load (std::memory_order_acquire));
            listeners.call ([&] (Listener& listener) { tell (listener, channel, value); });
        } while (slot.changes.load() != seen);

        slot.publishing.store (false);
        // Say `seen` is 4 and another thread counts 5 after the loop's test but before the flag is
        // cleared: it finds the flag set and leaves, and this check takes its change up. The flag
        // and the count use the default sequentially consistent order; with a weaker one both
        // threads could miss each other and the last value would go untold.
        if (slot.changes.load() == seen)
            return;
    }
}

template <typename BankTag, typename Listener>
bool ChannelBank<BankTag, Listener>::defineChannel (Channel<BankTag> channel, const juce::String& name, const juce::String& description, int32_t valueType)
{
    auto* slot = const_cast<ChannelSlot*> (findSlot (channel));
    if (slot == nullptr || ! fitsOneWord (valueType))
        return false;
    {
        const std::lock_guard<std::mutex> lock (textLock);
        slot->name = name;
        slot->description = description;
    }
    // The slot starts with the type's default value. Listeners are not told, and `changes` stays
    // as it is.
    slot->payload.store (encode (ControlValue (valueType)), std::memory_order_release);
    slot->valueType.store (valueType, std::memory_order_release);
    return true;
}

template <typename BankTag, typename Listener>
juce::String ChannelBank<BankTag, Listener>::getChannelName (Channel<BankTag> channel) const
{
    const auto* slot = findSlot (channel);
    // The returned string is copied while the lock is still held, because the lock is released
    // only after the return value is made.
    const std::lock_guard<std::mutex> lock (textLock);
    return slot != nullptr ? slot->name : juce::String();
}

template <typename BankTag, typename Listener>
ControlValue ChannelBank<BankTag, Listener>::getChannelValue (Channel<BankTag> channel) const
{
    const auto* slot = findSlot (channel);
    return slot != nullptr ? slot->getValue() : ControlValue();
}

template <typename BankTag, typename Listener>
juce::String ChannelBank<BankTag, Listener>::getChannelDescription (Channel<BankTag> channel) const
{
    const auto* slot = findSlot (channel);
    const std::lock_guard<std::mutex> lock (textLock);
    return slot != nullptr ? slot->description : juce::String();
}

template <typename BankTag, typename Listener>
void ChannelBank<BankTag, Listener>::addListener (Listener* listener)
{
    listeners.add (listener);
}

template <typename BankTag, typename Listener>
void ChannelBank<BankTag, Listener>::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// The template's members are defined in this source file, so other sources can link only against
// the banks instantiated here.
template class ChannelBank<Mod, Modifiable>;
template class ChannelBank<Reg, RegistersListener>;

Modifiers::Modifiers() : ChannelBank (ControlAddress::Modifier, "Modifiers")
{
}

// Wraps numbers of the Modifier type, so 9 becomes 1 and -1 becomes 7; values of other types pass
// unchanged.
void Modifiers::wrap (ControlValue& value) const
{
    if (value.isModifier())
        value.setModifier (wrapIntoEight (value.getModifier()));
}

Registers::Registers() : ChannelBank (ControlAddress::Register, "Registers")
{
}

void Registers::wrap (ControlValue& value) const
{
    if (value.isInteger())
        value.setInteger (wrapIntoEight (value.getInteger()));
}
} // namespace control
