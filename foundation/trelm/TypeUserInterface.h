#pragma once

#include "foundation/trelm/ValuePayload.h"

#include <functional>
#include <memory>

namespace juce
{
class Graphics;
template <typename ValueType>
class Rectangle;
} // namespace juce

namespace trelm
{
class SurfaceStyle;
class Type;
class ValueEditor;
class ValueViewer;

/** The editing and presentation facets that the UI kit supplies for one value
    type. The kit's editors and viewers sit above the foundation, so the types
    cannot build them; instead the kit registers them here once, and every type
    that derives from `EmptyType` answers its editable and presentable facets
    from its registration (a type without one has neither facet).

    Each part may be left empty: without `createEditor` the type is not
    editable, without `paint` and `createViewer` it is not presentable.
*/
struct TypeUserInterface
{
    /** A new editor for a value of `type`, without a value bound; the caller owns it. */
    std::function<ValueEditor* (const Type& type, const ValuePayload& payload)> createEditor;

    /** Whether `editor` is of the class that `createEditor` makes. */
    std::function<bool (const ValueEditor& editor)> isOwnEditor;

    /** A new viewer for the value; the caller owns it. May give null: the value
        is then painted directly. */
    std::function<ValueViewer* (const Type& type, const ValuePayload& payload)> createViewer;

    /** Paints the value into `area` of the graphics with the style. */
    std::function<void (const ValuePayload& payload, juce::Graphics& g, const juce::Rectangle<int>& area,
                        const SurfaceStyle& style)>
        paint;
};

/** Gives `type` its user-interface facets, replacing any earlier registration.
    Any thread; a type asked while another thread registers sees either the old
    or the new facets. */
void registerTypeUserInterface (const Type& type, TypeUserInterface facets);

/** Takes the facets from `type` again (tests start from a type without them). */
void unregisterTypeUserInterface (const Type& type);

/** The facets registered for exactly this type (not for a base type), or null. */
std::shared_ptr<const TypeUserInterface> findTypeUserInterface (const Type& type);
} // namespace trelm
