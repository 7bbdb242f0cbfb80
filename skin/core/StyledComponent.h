#pragma once

#include "skin/core/LayoutComponentStyle.h"

#include <vector>

namespace sorvane
{
/** What the style sheets need of one component of a page to style it again: its declared
    style, whether its widget takes styles at all, a way to have the widget show the declared
    style, and its children that are page components too.

    The page's layout component implements it; tests implement it with plain objects.

    Weakly referenceable, so that a request to restyle posted from another thread finds out
    on the message thread whether the component still exists. Message thread only, except
    that a `juce::WeakReference` taken on the message thread may be copied anywhere. */
class StyledComponent
{
public:
    virtual ~StyledComponent() = default;

    /** The style built from the element's class list (and later script changes). */
    virtual LayoutComponentStyle& getDeclaredStyle() = 0;

    /** False when the widget is not a skin widget: its declared style is left alone. */
    virtual bool takesStyles() const = 0;

    /** The widget shows the declared style, with the current skin source. */
    virtual void applyDeclaredStyle() = 0;

    /** Lays the component out again from its layout parent, now (after a class of the sheet
        that it uses was changed by a script). */
    virtual void layOutAfterStyleChange() {}

    virtual int getNumStyledChildren() const = 0;
    /** Null outside the range. */
    virtual StyledComponent* getStyledChild (int index) const = 0;
    /** Appends the styled children in order; by default through the two calls above, which
        a component whose children are costly to count by index replaces with one pass. */
    virtual void collectStyledChildren (std::vector<StyledComponent*>& children) const
    {
        const int count = getNumStyledChildren();
        for (int i = 0; i < count; ++i)
            if (auto* child = getStyledChild (i))
                children.push_back (child);
    }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (StyledComponent)
};
} // namespace sorvane
