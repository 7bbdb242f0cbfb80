/*
 * Merges, clears and compares styles by visiting their properties through forEachProperty, with
 * the class list handled separately and each property's isSet flag deciding whether a merge takes
 * it.
 */
#include "skin/core/LayoutComponentStyle.h"

namespace sorvane
{
namespace
{
// For LayoutBool, overload resolution prefers the non-template version below.
template <typename Property>
void overlay (Property& target, const Property& source)
{
    target = source;
}

// Booleans go through assign so that a value marked important is not overridden by one
// that is not.
void overlay (LayoutBool& target, const LayoutBool& source)
{
    target.assign (source);
}
} // namespace

void LayoutComponentStyle::mergeFrom (const LayoutComponentStyle& other, const juce::String& className)
{
    for (const auto& entry : other.classes)
    {
        // A negative index makes JUCE's insert append. Merging c into a, b with className b gives
        // a, c, b.
        int insertAt = -1;
        if (className.isNotEmpty())
            for (int i = 0; i < classes.size(); ++i)
                if (classes.getReference (i).getText() == className)
                {
                    insertAt = i;
                    break;
                }

        classes.insert (insertAt, entry);
    }

    forEachProperty (*this, other, [] (const char*, auto& mine, const auto& theirs)
    {
        // Unset properties in the other style leave this one's values alone.
        if (theirs.isSet)
            overlay (mine, theirs);
        return true;
    });
}

void LayoutComponentStyle::unsetAll (bool alsoClearClasses)
{
    forEachProperty (*this, *this, [] (const char*, auto& property, auto&)
    {
        // Only the flag is cleared; the stored value remains.
        property.isSet = false;
        return true;
    });

    if (alsoClearClasses)
        classes.clear();
}

bool LayoutComponentStyle::operator== (const LayoutComponentStyle& other) const
{
    return classes == other.classes
        && forEachProperty (*this, other, [] (const char*, const auto& mine, const auto& theirs)
           {
               return mine.isSet == theirs.isSet && mine == theirs;
           });
}
} // namespace sorvane
