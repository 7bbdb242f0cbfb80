#pragma once

namespace trelm
{
class Value;
class Values;

/** A set of values compared by their text form, handed out (owned by the caller)
    by the types that classify their values. Not locked: its user serialises access.
*/
class Classifier
{
public:
    virtual ~Classifier() = default;

    virtual void add (const Value& value) = 0;

    /** The members as string values, in the set's order; the list belongs to the
        classifier and is refilled by every call. */
    virtual const Values& values() = 0;

    /** Empties the set, then adds every value of the list. */
    virtual void setValues (const Values& values) = 0;

    virtual bool contains (const Value& value) const = 0;
};
} // namespace trelm
