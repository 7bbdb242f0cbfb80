#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RealtimeChecks.h"
#include "framework/settings/CustomPropertyValue.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace settings
{
class PropertyValue;

/** Hears about changes of setting values, always on the message thread.

    `propertyValueChangedAsync` is the one road to `propertyValueChanged`: on the
    message thread it calls at once; on any other thread it records the change
    under the listener's own lock and triggers one asynchronous update, which
    delivers everything recorded, in order, on the message thread. A change whose
    value was destroyed before delivery is dropped, and destroying the listener
    cancels whatever is still pending for it. Listeners are destroyed on the
    message thread.
*/
class PropertyValueListener
{
public:
    PropertyValueListener();
    virtual ~PropertyValueListener();

    virtual void propertyValueChanged (const PropertyValue& value, int argument) = 0;
    /** Called on the thread that changed the enabled flag. */
    virtual void propertyValueEnabledChanged (const PropertyValue& value);

    void propertyValueChangedAsync (const PropertyValue& value, int argument);

private:
    class AsyncPropertyValueMessage;
    std::unique_ptr<AsyncPropertyValueMessage> pending;
};

/** The value of one setting: none, bool, int, double, string or a custom value.

    It is also the notifier of its listeners: every setter notifies (argument 0),
    even when the new payload equals the old; `setFromText` and `loadFrom` follow
    the rules written at each. Copies take kind and payload, never listeners or
    owner, and start enabled.

    Threads: a plain value has no lock; one thread at a time uses it, and its
    listeners hear changes made elsewhere through `propertyValueChangedAsync`.
    A value registered with an `Owner` (the settings manager) may be read and
    written from any thread: every read and write of its payload takes the
    owner's lock, and its listener list is used only on the message thread; a
    change or enabled-flag change made on another thread is handed to the owner,
    which notifies on the message thread. So an editor on a page and a worker
    never race on the payload, and a listener that removed itself on the message
    thread is never called again.
*/
class PropertyValue : public core::Notifier<PropertyValue, PropertyValueListener>
{
public:
    /** What a notification tells the listeners. */
    enum class Notice
    {
        changed,
        enabledChanged
    };

    /** Whoever registers values (the settings manager): its lock guards their
        payloads, and it notifies on the message thread for changes made elsewhere. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual const core::CheckedCriticalSection& getValueLock() const noexcept = 0;
        /** Called off the message thread, possibly with the value lock held: the
            owner calls `notifyChanged` or `notifyEnabledChanged` of `value` later
            on the message thread, unless the value is destroyed first. */
        virtual void notifyOnMessageThread (PropertyValue& value, Notice notice, int argument) = 0;
    };

    enum Kind
    {
        none = 0,
        boolKind,
        intKind,
        doubleKind,
        stringKind,
        customKind
    };

    PropertyValue();
    PropertyValue (bool v);
    PropertyValue (int v);
    PropertyValue (double v);
    PropertyValue (const juce::String& v);
    PropertyValue (const char* v);
    /** Holds a clone of `v`. */
    PropertyValue (const CustomPropertyValue& v);
    PropertyValue (const PropertyValue& other);
    /** Takes the other's kind and payload and notifies once, changed or not. */
    PropertyValue& operator= (const PropertyValue& other);
    ~PropertyValue() override;

    virtual void notifyChanged (int argument);
    virtual void notifyListener (PropertyValueListener* listener);
    /** Tells every listener that the enabled flag changed (as `setEnabled` does). */
    void notifyEnabledChanged();

    /** Registers the value with its owner; message thread, before the value is
        reachable from other threads. */
    void setOwner (Owner* newOwner) noexcept { owner = newOwner; }

    void setBool (bool v);
    void setInt (int v);
    void setDouble (double v);
    void setString (const juce::String& v);
    void setCustom (const CustomPropertyValue& v);
    void clear();
    void setEnabled (bool shouldBeEnabled);
    /** Exchanges kind and payload; notifies this value, then the other. */
    void swap (PropertyValue& other);

    Kind getKind() const;
    bool getBool() const;
    int getInt() const;
    double getDouble() const;
    /** A copy: the held string may be replaced on another thread after this returns. */
    juce::String getString() const;
    /** Borrowed; null unless the value is custom. For a value with an owner it
        stays valid only while the owner's lock is held: take `getCustomAs`. */
    const CustomPropertyValue* getCustom() const;
    CustomPropertyValue* getCustom();
    /** A copy of the custom value when it is a `T`, taken under the owner's lock. */
    template <typename T>
    std::optional<T> getCustomAs() const
    {
        const ScopedGuard guard (owner);
        if (auto* held = dynamic_cast<const T*> (getCustom()))
            return *held;
        return std::nullopt;
    }
    bool isEnabled() const noexcept { return enabled; }

    bool isDefined() const { return getKind() != none; }
    bool isBool() const { return getKind() == boolKind; }
    bool isInt() const { return getKind() == intKind; }
    bool isDouble() const { return getKind() == doubleKind; }
    bool isString() const { return getKind() == stringKind; }
    bool isCustom() const { return getKind() == customKind; }

    juce::String getTypeName() const;
    bool isOfType (const juce::String& name) const;

    bool differs (const PropertyValue& other) const;
    bool isSameType (const PropertyValue& other) const;

    /** bool "1"/"0", int decimal, double in the shortest form that reads back to
        the same double, string unchanged, custom its own text, none empty. */
    juce::String toText() const;
    /** Reads the text as this value's kind, notifying only on a real change
        (custom values always notify). */
    void setFromText (const juce::String& text);
    /** The stored text parsed as XML, or null when it is not XML. */
    std::unique_ptr<juce::XmlElement> getXml() const;

    /** Writes the stored text form under `key`; kind none writes nothing. */
    void storeTo (juce::PropertySet& set, const juce::String& key) const;
    /** Keeps the kind and reads `key`, falling back to `defaultValue`; always notifies. */
    void loadFrom (const juce::PropertySet& set, const juce::String& key, const PropertyValue& defaultValue);

    /** Shared with pending deliveries so that they can tell whether this value still exists. */
    std::shared_ptr<const std::atomic<bool>> getLifetime() const noexcept { return lifetime; }

private:
    using Payload = std::variant<std::monostate, bool, int, double, juce::String, std::unique_ptr<CustomPropertyValue>>;

    /** Holds the owner's lock, when there is an owner, for one read or write. */
    class ScopedGuard
    {
    public:
        explicit ScopedGuard (const Owner* owner) noexcept
            : lock (owner != nullptr ? &owner->getValueLock() : nullptr)
        {
            if (lock != nullptr)
                lock->enter();
        }
        ~ScopedGuard()
        {
            if (lock != nullptr)
                lock->exit();
        }
        ScopedGuard (const ScopedGuard&) = delete;
        ScopedGuard& operator= (const ScopedGuard&) = delete;

    private:
        const core::CheckedCriticalSection* lock;
    };

    static Payload copyPayload (const Payload& other);
    /** This value's payload and another's, whose owner may differ. */
    Payload copyPayloadOf (const PropertyValue& other) const;
    bool notifiesLater() const;
    juce::String toStoredText() const;

    std::shared_ptr<std::atomic<bool>> lifetime;
    Owner* owner = nullptr;
    std::atomic<bool> enabled { true };
    Payload payload;
};

/** Text forms shared by the setting values: exact and independent of the locale. */
namespace numbers
{
/** General notation with 20 significant digits, the form the settings file stores. */
juce::String toStoredText (double v);
/** The number at the start of the text (after blanks), 0 when there is none. */
double readDouble (const juce::String& text);
} // namespace numbers
} // namespace settings
