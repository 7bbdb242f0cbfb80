/*
 * Holds one setting as a variant that is empty or contains a bool, int, double, string or custom
 * object, converts it to and from text, and tells listeners about changes. A setter locks the
 * owner, replaces the payload and calls notifyChanged(); this either runs the listeners at once
 * or, off the message thread, leaves the notice to the owner. A value without an owner notifies
 * from the calling thread, and its listeners queue the change for the message thread themselves.
 * Lifetime flags shared with queued changes keep a late delivery from touching a destroyed value
 * or listener.
 */
#include "framework/settings/PropertyValue.h"

#include "foundation/core/GuardedXml.h"

#include "foundation/text/NumberText.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace settings
{
//==============================================================================
namespace numbers
{
// Writes up to 20 significant digits; 17 are enough for a double to read back exactly. 0.5 gives
// 0.5 and 0.1 gives 0.10000000000000000555. The longest such text, with sign, point and exponent,
// stays under 30 characters, well inside the buffer.
juce::String toStoredText (double v)
{
    char buffer[64];
    auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::general, 20);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

double readDouble (const juce::String& text)
{
    // std::from_chars rounds correctly and ignores the locale; JUCE's own reader
    // keeps only 18 digits. The leading-number rules are JUCE's.
    auto utf8 = text.trimStart().toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    // from_chars does not accept a leading plus, so it is stepped over. Text after the number is
    // ignored: +12.5 dB reads as 12.5, and text with no number as 0.
    if (begin != end && *begin == '+')
        ++begin;
    double v = 0.0;
    auto result = std::from_chars (begin, end, v);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond the double range: the nearest representable end, as strtod gives.
        return std::strtod (utf8.c_str(), nullptr);
    }
    return result.ec == std::errc() ? v : 0.0;
}
} // namespace numbers

//==============================================================================
class PropertyValueListener::AsyncPropertyValueMessage : private juce::AsyncUpdater
{
public:
    explicit AsyncPropertyValueMessage (PropertyValueListener& l) : listener (l) {}
    ~AsyncPropertyValueMessage() override
    {
        *listenerLifetime = false;
        cancelPendingUpdate();
    }

    // Can be called from other threads. JUCE may merge several triggers into one update, which is
    // why the changes are kept in a list and delivered one by one in the order of posting.
    void post (const PropertyValue& value, int argument)
    {
        {
            const std::scoped_lock lock (mutex);
            changes.push_back ({ value.getLifetime(), &value, argument });
        }
        triggerAsyncUpdate();
    }

private:
    struct Change
    {
        std::shared_ptr<const std::atomic<bool>> valueLifetime;
        const PropertyValue* value;
        int argument;
    };

    void handleAsyncUpdate() override
    {
        std::vector<Change> taken;
        {
            const std::scoped_lock lock (mutex);
            // Swapped out so that the callbacks run without the mutex: a post() made meanwhile
            // lands in the emptied list and waits for the next update.
            taken.swap (changes);
        }

        // A callback may delete this listener (and so this object) or a value that
        // later changes refer to: only locals are touched after each call.
        auto alive = listenerLifetime;
        // The entries carry no payload, so a listener sees the value as it is at delivery: changes
        // to 1 and then 2 can give two calls that both read 2.
        for (auto& change : taken)
        {
            if (! *alive)
                return;
            if (*change.valueLifetime)
                listener.propertyValueChanged (*change.value, change.argument);
        }
    }

    PropertyValueListener& listener;
    std::shared_ptr<std::atomic<bool>> listenerLifetime = std::make_shared<std::atomic<bool>> (true);
    std::mutex mutex;
    std::vector<Change> changes;
};

PropertyValueListener::PropertyValueListener()
    : pending (std::make_unique<AsyncPropertyValueMessage> (*this))
{
}

PropertyValueListener::~PropertyValueListener() = default;

void PropertyValueListener::propertyValueEnabledChanged (const PropertyValue&) {}

// On the message thread the listener has run by the time this returns; from another thread the
// call is queued and this returns at once.
void PropertyValueListener::propertyValueChangedAsync (const PropertyValue& value, int argument)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
    {
        propertyValueChanged (value, argument);
        return;
    }
    pending->post (value, argument);
}

//==============================================================================
namespace
{
class ChangedNotification : public core::Notification<PropertyValue, PropertyValueListener>
{
public:
    explicit ChangedNotification (int a) : argument (a) {}
    void deliver (PropertyValue* value, PropertyValueListener* listener) override
    {
        listener->propertyValueChangedAsync (*value, argument);
    }

private:
    int argument;
};

// Unlike a value change, this reaches the listener directly on the thread that runs the
// notification, with no queue in between.
class EnabledChangedNotification : public core::Notification<PropertyValue, PropertyValueListener>
{
public:
    void deliver (PropertyValue* value, PropertyValueListener* listener) override
    {
        listener->propertyValueEnabledChanged (*value);
    }
};
} // namespace

namespace
{
bool isMessageThreadOrNone()
{
    // Without a message manager there is no other thread to hand notices to.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}
} // namespace

PropertyValue::PropertyValue() : lifetime (std::make_shared<std::atomic<bool>> (true)) {}
PropertyValue::PropertyValue (bool v) : PropertyValue() { payload = v; }
PropertyValue::PropertyValue (int v) : PropertyValue() { payload = v; }
PropertyValue::PropertyValue (double v) : PropertyValue() { payload = v; }
PropertyValue::PropertyValue (const juce::String& v) : PropertyValue() { payload = v; }
// Without this overload a string literal would turn into a bool, as a pointer converts to bool
// before a juce::String is considered.
PropertyValue::PropertyValue (const char* v) : PropertyValue (juce::String (juce::CharPointer_UTF8 (v))) {}

PropertyValue::PropertyValue (const CustomPropertyValue& v) : PropertyValue()
{
    payload = std::unique_ptr<CustomPropertyValue> (v.clone());
}

// Takes the payload alone: the copy starts without the listeners, owner or enabled state of the
// other.
PropertyValue::PropertyValue (const PropertyValue& other) : PropertyValue()
{
    payload = copyPayloadOf (other);
}

PropertyValue::~PropertyValue()
{
    *lifetime = false;
}

// A variant holding a unique_ptr cannot be copied as a whole, so a custom object is cloned and the
// visitor copies the other kinds. The custom pointer is dereferenced unchecked, so a custom
// payload must not be null.
PropertyValue::Payload PropertyValue::copyPayload (const Payload& other)
{
    if (auto* custom = std::get_if<std::unique_ptr<CustomPropertyValue>> (&other))
        return std::unique_ptr<CustomPropertyValue> ((*custom)->clone());

    Payload copy;
    std::visit ([&copy] (const auto& held) {
        using Held = std::decay_t<decltype (held)>;
        if constexpr (! std::is_same_v<Held, std::unique_ptr<CustomPropertyValue>>)
            copy = held;
    },
                other);
    return copy;
}

PropertyValue::Payload PropertyValue::copyPayloadOf (const PropertyValue& other) const
{
    const ScopedGuard guard (other.owner);
    return copyPayload (other.payload);
}

bool PropertyValue::notifiesLater() const
{
    return owner != nullptr && ! isMessageThreadOrNone();
}

PropertyValue& PropertyValue::operator= (const PropertyValue& other)
{
    // Copied under the other's lock and taken under this one's, never both at
    // once: two owners' locks are never nested.
    auto copy = copyPayloadOf (other);
    const ScopedGuard guard (owner);
    payload.swap (copy);
    notifyChanged (0);
    return *this;
}

void PropertyValue::notifyChanged (int argument)
{
    if (notifiesLater())
    {
        owner->notifyOnMessageThread (*this, Notice::changed, argument);
        return;
    }
    ChangedNotification notification (argument);
    notify (this, notification);
}

void PropertyValue::notifyListener (PropertyValueListener* listener)
{
    listener->propertyValueChangedAsync (*this, 0);
}

void PropertyValue::notifyEnabledChanged()
{
    if (notifiesLater())
    {
        owner->notifyOnMessageThread (*this, Notice::enabledChanged, 0);
        return;
    }
    EnabledChangedNotification notification;
    notify (this, notification);
}

// Like the other setters it changes the kind as well as the content, and notifies even when the
// value is the same as before; setFromText() does the comparing.
void PropertyValue::setBool (bool v)
{
    const ScopedGuard guard (owner);
    payload = v;
    notifyChanged (0);
}

void PropertyValue::setInt (int v)
{
    const ScopedGuard guard (owner);
    payload = v;
    notifyChanged (0);
}

void PropertyValue::setDouble (double v)
{
    const ScopedGuard guard (owner);
    payload = v;
    notifyChanged (0);
}

void PropertyValue::setString (const juce::String& v)
{
    const ScopedGuard guard (owner);
    if (auto* held = std::get_if<juce::String> (&payload))
        *held = v;
    else
        payload = v;
    notifyChanged (0);
}

void PropertyValue::setCustom (const CustomPropertyValue& v)
{
    const ScopedGuard guard (owner);
    payload = std::unique_ptr<CustomPropertyValue> (v.clone());
    notifyChanged (0);
}

// Leaves no kind behind, so a later setFromText() does nothing and loadFrom() reads nothing until
// the value is given a kind again.
void PropertyValue::clear()
{
    const ScopedGuard guard (owner);
    payload = std::monostate();
    notifyChanged (0);
}

void PropertyValue::setEnabled (bool shouldBeEnabled)
{
    // The exchange decides in one atomic step who made the change, so two threads setting the same
    // state cause one notice, not two.
    if (enabled.exchange (shouldBeEnabled) != shouldBeEnabled)
        notifyEnabledChanged();
}

void PropertyValue::swap (PropertyValue& other)
{
    {
        // Two owners' locks are taken in one order (by address), so that two swaps
        // cannot wait for each other.
        const Owner* first = owner;
        // With one owner for both values the second guard gets null, so the same lock is not taken
        // twice. std::less gives unrelated pointers a consistent order, which a plain comparison
        // need not.
        const Owner* second = other.owner == owner ? nullptr : other.owner;
        if (std::less<const Owner*>() (second, first))
            std::swap (first, second);
        const ScopedGuard firstGuard (first);
        const ScopedGuard secondGuard (second);
        payload.swap (other.payload);
    }
    notifyChanged (0);
    other.notifyChanged (0);
}

PropertyValue::Kind PropertyValue::getKind() const
{
    const ScopedGuard guard (owner);
    // The kind is the variant's index, so the enumerators of Kind must keep the order of the
    // alternatives in Payload.
    return static_cast<Kind> (payload.index());
}

// The getters do not convert: a value holding the int 1 gives false here, and a double 2.5 gives 0
// from getInt().
bool PropertyValue::getBool() const
{
    const ScopedGuard guard (owner);
    auto* v = std::get_if<bool> (&payload);
    return v != nullptr && *v;
}

int PropertyValue::getInt() const
{
    const ScopedGuard guard (owner);
    auto* v = std::get_if<int> (&payload);
    return v != nullptr ? *v : 0;
}

double PropertyValue::getDouble() const
{
    const ScopedGuard guard (owner);
    auto* v = std::get_if<double> (&payload);
    return v != nullptr ? *v : 0.0;
}

juce::String PropertyValue::getString() const
{
    const ScopedGuard guard (owner);
    auto* v = std::get_if<juce::String> (&payload);
    return v != nullptr ? *v : juce::String();
}

const CustomPropertyValue* PropertyValue::getCustom() const
{
    const ScopedGuard guard (owner);
    auto* v = std::get_if<std::unique_ptr<CustomPropertyValue>> (&payload);
    return v != nullptr ? v->get() : nullptr;
}

// Still owned by the value, and gone once the payload is replaced. Changes made through it notify
// nobody, which is why setFromText() calls notifyChanged() itself.
CustomPropertyValue* PropertyValue::getCustom()
{
    const ScopedGuard guard (owner);
    auto* v = std::get_if<std::unique_ptr<CustomPropertyValue>> (&payload);
    return v != nullptr ? v->get() : nullptr;
}

juce::String PropertyValue::getTypeName() const
{
    const ScopedGuard guard (owner);
    switch (getKind())
    {
        case boolKind: return "bool";
        case intKind: return "int";
        case doubleKind: return "double";
        case stringKind: return "string";
        case customKind: return getCustom()->getTypeName();
        case none: break;
    }
    return {};
}

bool PropertyValue::isOfType (const juce::String& name) const
{
    const ScopedGuard guard (owner);
    if (isCustom())
        return getCustom()->isOfType (name);
    return getTypeName() == name;
}

// Kinds are compared first, so the int 1 differs from the double 1.0. Custom objects are compared
// by their text. The copy has no owner, so the call through it goes one level deep.
bool PropertyValue::differs (const PropertyValue& other) const
{
    // Another owner's value is compared through a copy, so that two owners'
    // locks are never held together.
    if (other.owner != nullptr && other.owner != owner)
        return differs (PropertyValue (other));

    const ScopedGuard guard (owner);
    if (getKind() != other.getKind())
        return true;

    switch (getKind())
    {
        case boolKind: return getBool() != other.getBool();
        case intKind: return getInt() != other.getInt();
        case doubleKind: return getDouble() != other.getDouble();
        case stringKind: return std::get<juce::String> (payload) != std::get<juce::String> (other.payload);
        case customKind: return getCustom()->toText() != other.getCustom()->toText();
        case none: break;
    }
    return false;
}

bool PropertyValue::isSameType (const PropertyValue& other) const
{
    if (other.owner != nullptr && other.owner != owner)
        return isSameType (PropertyValue (other));

    const ScopedGuard guard (owner);
    if (isCustom())
        return other.isCustom() && getCustom()->isSameTypeAs (*other.getCustom());
    return getKind() == other.getKind();
}

juce::String PropertyValue::toText() const
{
    const ScopedGuard guard (owner);
    switch (getKind())
    {
        case boolKind: return getBool() ? "1" : "0";
        case intKind: return juce::String (getInt());
        case doubleKind: return trelm::numbertext::shortestDigits (getDouble());
        case stringKind: return getString();
        case customKind: return getCustom()->toText();
        case none: break;
    }
    return {};
}

// Reads the text by the kind already held: for an int, 12 px gives 12; for a bool, a number other
// than 0 is true and a word is false. An unchanged result notifies nobody, except for a custom
// object, which always notifies.
void PropertyValue::setFromText (const juce::String& text)
{
    // The getters and setters used below lock the owner again, so this relies on a lock that one
    // thread can take repeatedly.
    const ScopedGuard guard (owner);
    switch (getKind())
    {
        case boolKind:
        {
            const bool v = text.getIntValue() != 0;
            if (v != getBool())
                setBool (v);
            break;
        }
        case intKind:
        {
            const int v = text.getIntValue();
            if (v != getInt())
                setInt (v);
            break;
        }
        case doubleKind:
        {
            // Exact: text forms read back exactly, and a fixed tolerance would swallow
            // every change of a value smaller than it.
            const double v = numbers::readDouble (text);
            if (v != getDouble())
                setDouble (v);
            break;
        }
        case stringKind:
            if (text != getString())
                setString (text);
            break;
        case customKind:
            getCustom()->fromText (text);
            notifyChanged (0);
            break;
        case none:
            break;
    }
}

juce::String PropertyValue::toStoredText() const
{
    const ScopedGuard guard (owner);
    switch (getKind())
    {
        case doubleKind: return numbers::toStoredText (getDouble());
        default: return toText();
    }
}

std::unique_ptr<juce::XmlElement> PropertyValue::getXml() const
{
    // Stored texts come from the settings file, which travels with the user.
    return core::GuardedXml::parse (toStoredText()).root;
}

// An undefined value writes nothing, and an older entry under the key stays as it was.
void PropertyValue::storeTo (juce::PropertySet& set, const juce::String& key) const
{
    const ScopedGuard guard (owner);
    if (isDefined())
        set.setValue (key, toStoredText());
}

// This value's own kind picks how the entry is read. A default of another kind counts as 0, false
// or empty, as the getters do not convert. The payload is set directly instead of through the
// setters, so listeners get one notice, at the end, changed or not.
void PropertyValue::loadFrom (const juce::PropertySet& set, const juce::String& key, const PropertyValue& defaultValue)
{
    // Another owner's default is read through a copy, as in `differs`.
    if (defaultValue.owner != nullptr && defaultValue.owner != owner)
        return loadFrom (set, key, PropertyValue (defaultValue));

    const ScopedGuard guard (owner);
    const bool hasDefault = defaultValue.isDefined();
    switch (getKind())
    {
        case boolKind:
            payload = set.getIntValue (key, hasDefault ? (int) defaultValue.getBool() : 0) != 0;
            break;
        case intKind:
            payload = set.getIntValue (key, hasDefault ? defaultValue.getInt() : 0);
            break;
        case doubleKind:
            payload = set.containsKey (key) ? numbers::readDouble (set.getValue (key))
                                            : (hasDefault ? defaultValue.getDouble() : 0.0);
            break;
        case stringKind:
            payload = set.getValue (key, hasDefault ? defaultValue.getString() : juce::String());
            break;
        case customKind:
        {
            // Missing and empty entries are treated alike: the default is cloned if it is a custom
            // object, otherwise the held object's own default is used.
            const auto text = set.getValue (key);
            if (text.isNotEmpty())
                getCustom()->fromText (text);
            else if (defaultValue.isCustom())
                payload = std::unique_ptr<CustomPropertyValue> (defaultValue.getCustom()->clone());
            else
                payload = std::unique_ptr<CustomPropertyValue> (getCustom()->getDefault().clone());
            break;
        }
        case none:
            break;
    }
    notifyChanged (0);
}
} // namespace settings
