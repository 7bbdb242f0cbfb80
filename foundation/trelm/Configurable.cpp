#include "foundation/trelm/Configurable.h"

#include "foundation/trelm/Value.h"

namespace trelm
{
// The name list is this object's own cache: a copy builds its own when it needs one.
Configurable::Configurable (const Configurable& other) : Object (other), Configurator (other) {}

Configurable& Configurable::operator= (const Configurable&)
{
    return *this;
}

Configurable::~Configurable() = default;

bool Configurable::configure (Configurable& target)
{
    juce::StringArray names;
    getNames (names);

    // Each value is read under the name it is stored under. Reading by index would go
    // through the kept name list, which misses properties added since it was built,
    // and would store one property's value under another's name.
    for (const auto& name : names)
    {
        Value value;
        if (! getValue (name, value))
            return false;
        if (! target.setValueAndNotify (name, value))
            return false;
    }
    return true;
}

void Configurable::getNames (juce::StringArray& names)
{
    names.clear();
}

bool Configurable::getNameAt (int index, juce::String& name)
{
    if (cachedNames == nullptr)
    {
        cachedNames = std::make_unique<juce::StringArray>();
        getNames (*cachedNames);
    }

    if (index < 0 || index >= cachedNames->size())
        return false;

    name = (*cachedNames)[index];
    return true;
}

bool Configurable::getValueAt (int index, Value& value)
{
    juce::String name;
    return getNameAt (index, name) && getValue (name, value);
}

bool Configurable::getValue (const juce::String&, Value&)
{
    return false;
}

bool Configurable::setValue (const juce::String&, const Value&)
{
    return false;
}

bool Configurable::setValueAndNotify (const juce::String& name, const Value& value)
{
    if (! setValue (name, value))
        return false;

    notifyObjectChanged();
    return true;
}
} // namespace trelm
