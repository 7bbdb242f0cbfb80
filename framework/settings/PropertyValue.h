#pragma once

#include "foundation/core/Notifier.h"
#include "framework/settings/CustomPropertyValue.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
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
    the rules written at each. A value has no lock: the settings manager changes
    registered values under its settings lock. Copies take kind and payload, never
    listeners, and start enabled.
*/
class PropertyValue : public core::Notifier<PropertyValue, PropertyValueListener>
{
public:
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

    void setBool (bool v);
    void setInt (int v);
    void setDouble (double v);
    void setString (const juce::String& v);
    void setCustom (const CustomPropertyValue& v);
    void clear();
    void setEnabled (bool shouldBeEnabled);
    /** Exchanges kind and payload; notifies this value, then the other. */
    void swap (PropertyValue& other);

    Kind getKind() const noexcept { return static_cast<Kind> (payload.index()); }
    bool getBool() const;
    int getInt() const;
    double getDouble() const;
    /** A copy: the held string may be replaced on another thread after this returns. */
    juce::String getString() const;
    /** Borrowed; null unless the value is custom. */
    const CustomPropertyValue* getCustom() const;
    CustomPropertyValue* getCustom();
    bool isEnabled() const noexcept { return enabled; }

    bool isDefined() const noexcept { return getKind() != none; }
    bool isBool() const noexcept { return getKind() == boolKind; }
    bool isInt() const noexcept { return getKind() == intKind; }
    bool isDouble() const noexcept { return getKind() == doubleKind; }
    bool isString() const noexcept { return getKind() == stringKind; }
    bool isCustom() const noexcept { return getKind() == customKind; }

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

    static Payload copyPayload (const Payload& other);
    juce::String toStoredText() const;

    std::shared_ptr<std::atomic<bool>> lifetime;
    bool enabled = true;
    Payload payload;
};

/** Text forms shared by the setting values: exact and independent of the locale. */
namespace numbers
{
/** The shortest text that reads back to exactly `v`. */
juce::String toShortestText (double v);
/** General notation with 20 significant digits, the form the settings file stores. */
juce::String toStoredText (double v);
/** The number at the start of the text (after blanks), 0 when there is none. */
double readDouble (const juce::String& text);
} // namespace numbers
} // namespace settings
