#pragma once

#include "foundation/trelm/Object.h"

#include <memory>

namespace trelm
{
class Configurable;
class Value;

/** The facet of an object that can configure another configurable object. */
class Configurator : public ObjectInterface
{
public:
    virtual bool configure (Configurable& target) = 0;
};

/** A set of named properties, read and written by name, listed by name, and read by
    index through a name list that is built at the first index-based access and then
    kept as it is (properties added later are reachable by name only).

    Derived classes override `getNames`, `getValue` and `setValue`; the defaults
    describe a set without properties. One thread at a time.
*/
class Configurable : public Configurator
{
public:
    Configurable() = default;
    Configurable (const Configurable& other);
    Configurable& operator= (const Configurable& other);
    ~Configurable() override;

    /** Copies every property of this set into the target, in name order, through the
        target's `setValueAndNotify`; stops at the first property that cannot be read
        or stored and returns false. */
    bool configure (Configurable& target) override;

    /** Fills the names of the properties. The default empties the array. */
    virtual void getNames (juce::StringArray& names);

    /** The index-th name of the kept name list; false (and `name` unchanged) when the
        index is outside it. */
    virtual bool getNameAt (int index, juce::String& name);

    virtual bool getValueAt (int index, Value& value);
    virtual bool getValue (const juce::String& name, Value& value);
    virtual bool setValue (const juce::String& name, const Value& value);

    /** `setValue`, then, when it stored the value, one object-changed notification. */
    bool setValueAndNotify (const juce::String& name, const Value& value);

private:
    std::unique_ptr<juce::StringArray> cachedNames;
};
} // namespace trelm
