#pragma once

#include "foundation/trelm/ClonableObject.h"
#include "foundation/trelm/Configurable.h"
#include "foundation/trelm/Value.h"

#include <map>

namespace trelm
{
/** A set of named typed values, ordered by name (case-sensitive, by character code),
    that is configurable by name and can be cloned.

    Index-based access goes through the name list that `Configurable` keeps from the
    first such access on; access by name is always current. A clone gets a fresh
    count, no object listeners and no kept name list. One thread at a time.
*/
class Properties : public ClonableObject, public Configurable
{
public:
    Properties() = default;
    Properties (const Properties& other);
    Properties& operator= (const Properties& other);

    Properties* clone() const override;
    void clear();

    /** Appends every name in name order; the array is not emptied first. */
    void getNames (juce::StringArray& names) override;

    /** Copies the named value out; false, leaving `value` as it was, when absent. */
    bool getValue (const juce::String& name, Value& value) override;

    /** Creates the property when absent, then assigns the value; always true. */
    bool setValue (const juce::String& name, const Value& value) override;

private:
    std::map<juce::String, Value> properties;
};
} // namespace trelm
