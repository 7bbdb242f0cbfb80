/*
 * Supplies the fallback behaviour of value types: the facet tests say no, and the operations
 * behind them do nothing or return zero, empty or null. A subclass therefore overrides a test
 * together with its operations. Editing and presentation instead look up the registration for this
 * very object on each call, so a change of registration shows at the next call. The ordering of
 * doubles at the end stands apart from the class.
 */
#include "foundation/trelm/Type.h"

#include "foundation/trelm/TypeUserInterface.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace trelm
{
bool EmptyType::holdsObject() const { return false; }
void EmptyType::attachObjectListener (ValuePayload&, ObjectListener&) const {}
void EmptyType::detachObjectListener (ValuePayload&, ObjectListener&) const {}

bool EmptyType::isComparable (const ValuePayload&) const { return false; }
bool EmptyType::canCompare (const ValuePayload&, const ValuePayload&) const { return false; }
// The 0 would read as "equal", so only canCompare tells a caller that there is no order.
int EmptyType::compare (const ValuePayload&, const ValuePayload&) const { return 0; }

// Editing and presentation come from the UI kit's registration for the type, if any.
bool EmptyType::isEditable (const ValuePayload&) const
{
    const auto facets = findTypeUserInterface (*this);
    // An empty std::function throws when called, so each part is tested before use as well as the
    // registration.
    return facets != nullptr && facets->createEditor != nullptr;
}

ValueEditor* EmptyType::createEditor (const ValuePayload& payload) const
{
    const auto facets = findTypeUserInterface (*this);
    // The local shared pointer keeps the callback alive during the call, even if the type is
    // unregistered meanwhile.
    return facets != nullptr && facets->createEditor != nullptr ? facets->createEditor (*this, payload) : nullptr;
}

bool EmptyType::isOwnEditor (const ValuePayload&, const ValueEditor& editor) const
{
    const auto facets = findTypeUserInterface (*this);
    // A registration without isOwnEditor recognises no editor, not even one made by its own
    // createEditor.
    return facets != nullptr && facets->isOwnEditor != nullptr && facets->isOwnEditor (editor);
}

bool EmptyType::isEnumerable (const ValuePayload&) const { return false; }
Index EmptyType::getCount (const ValuePayload&) const { return Index (0); }
// 0 can also be a real position, so isEnumerable has to be asked first.
Index EmptyType::indexOf (const ValuePayload&) const { return Index (0); }
void EmptyType::setIndex (ValuePayload&, Index) const {}

bool EmptyType::isLogic (const ValuePayload&) const { return false; }
bool EmptyType::getLogic (const ValuePayload&) const { return false; }
void EmptyType::setLogic (ValuePayload&, bool) const {}

bool EmptyType::isNumeric (const ValuePayload&) const { return false; }
void EmptyType::getRange (const ValuePayload&, NumericRange&) const {}
double EmptyType::toDouble (const ValuePayload&) const { return 0.0; }
bool EmptyType::fromDouble (ValuePayload&, double) const { return false; }
OwnedPointer<NumberFormatter> EmptyType::getFormatter (const ValuePayload&) const { return nullptr; }

bool EmptyType::isPresentable (const ValuePayload&) const
{
    const auto facets = findTypeUserInterface (*this);
    return facets != nullptr && (facets->paint != nullptr || facets->createViewer != nullptr);
}

void EmptyType::paint (const ValuePayload& payload, juce::Graphics& g, const SurfaceStyle& style) const
{
    // The area is the bounds of the current clip, which in a partial repaint may be smaller than
    // the component. The call is virtual, so a subclass that overrides only paintInArea changes
    // both ways of painting.
    paintInArea (payload, g, g.getClipBounds(), juce::Justification::centredLeft, style);
}

void EmptyType::paintInArea (const ValuePayload& payload, juce::Graphics& g, const juce::Rectangle<int>& area,
                             const juce::Justification&, const SurfaceStyle& style) const
{
    const auto facets = findTypeUserInterface (*this);
    // The registered callback takes no placement, so that argument is dropped here. A type with
    // only a viewer paints nothing.
    if (facets != nullptr && facets->paint != nullptr)
        facets->paint (payload, g, area, style);
}

ValueViewer* EmptyType::createViewer (const ValuePayload& payload) const
{
    const auto facets = findTypeUserInterface (*this);
    return facets != nullptr && facets->createViewer != nullptr ? facets->createViewer (*this, payload) : nullptr;
}

bool EmptyType::isPrettyPrintable (const ValuePayload&) const { return false; }
juce::String EmptyType::prettyPrint (const ValuePayload&) const { return {}; }

bool EmptyType::isClassifiable (const ValuePayload&) const { return false; }
Classifier* EmptyType::createClassifier (const ValuePayload&) const { return nullptr; }

bool EmptyType::isSearchable (const ValuePayload&) const { return false; }
bool EmptyType::matches (const ValuePayload&, const TextSearch&) const { return false; }

bool EmptyType::isSerializable (const ValuePayload&) const { return false; }
juce::String EmptyType::toText (const ValuePayload&) const { return {}; }
bool EmptyType::parse (ValuePayload&, TokenStream&) const { return false; }

int compareDoubles (double a, double b) noexcept
{
    const bool aIsNaN = std::isnan (a);
    const bool bIsNaN = std::isnan (b);
    // A NaN scores 0 and a number 1: NaN against 5 gives 0 - 1 = -1, 5 against NaN gives 1, two
    // NaNs give 0. Without this branch both tests below would be false and a NaN would equal every
    // number.
    if (aIsNaN || bIsNaN)
        return (aIsNaN ? 0 : 1) - (bIsNaN ? 0 : 1);
    // For 1 and 2 this is 0 - 1 = -1; for 2 and 1 it is 1 - 0 = 1. Zeros of either sign compare
    // equal.
    return (b < a) - (a < b);
}
} // namespace trelm
