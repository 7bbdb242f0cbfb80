#pragma once

#include "foundation/trelm/Index.h"
#include "foundation/trelm/OwnedPointer.h"
#include "foundation/trelm/ValuePayload.h"


namespace juce
{
class Graphics;
class Justification;
class String;
template <typename ValueType>
class Rectangle;
} // namespace juce

namespace trelm
{
class Classifier;
class NumberFormatter;
class ObjectListener;
class SurfaceStyle;
class TextSearch;
class TokenStream;
class ValueEditor;
class ValueViewer;
struct NumericRange;

/** The descriptor of a value type: how to copy, destroy, compare, enumerate, convert,
    present, print, search, write and read a value's payload.

    Operations come in facet groups; each group opens with a test, and a caller asks
    the test before using the rest of the group. A type holds no state: each type class
    that values use has one process-wide instance, and two values have the same type
    exactly when they point to the same instance. Any thread may use a type; the
    payloads it is given are not synchronised.

    A type only ever receives payloads of its own values.
*/
class Type
{
public:
    Type() = default;
    Type (const Type&) = delete;
    Type& operator= (const Type&) = delete;
    virtual ~Type() = default;

    /** Writes into `destination` (empty, or already destroyed) a copy of `source`. */
    virtual void copyPayload (const ValuePayload& source, ValuePayload& destination) const = 0;
    virtual void destroyPayload (ValuePayload& payload) const = 0;

    // Object observation: for types whose payload holds a `trelm::Object`.
    virtual bool holdsObject() const = 0;
    virtual void attachObjectListener (ValuePayload& payload, ObjectListener& listener) const = 0;
    virtual void detachObjectListener (ValuePayload& payload, ObjectListener& listener) const = 0;

    // Comparable: `canCompare` is asked before `compare`.
    virtual bool isComparable (const ValuePayload& payload) const = 0;
    virtual bool canCompare (const ValuePayload& a, const ValuePayload& b) const = 0;
    /** Below 0, 0 or above 0 as a is below, equal to or above b; a strict weak order. */
    virtual int compare (const ValuePayload& a, const ValuePayload& b) const = 0;

    // Editable: the editor is new and owned by the caller.
    virtual bool isEditable (const ValuePayload& payload) const = 0;
    virtual ValueEditor* createEditor (const ValuePayload& payload) const = 0;
    virtual bool isOwnEditor (const ValuePayload& payload, const ValueEditor& editor) const = 0;

    // Enumerable
    virtual bool isEnumerable (const ValuePayload& payload) const = 0;
    virtual Index getCount (const ValuePayload& payload) const = 0;
    virtual Index indexOf (const ValuePayload& payload) const = 0;
    virtual void setIndex (ValuePayload& payload, Index index) const = 0;

    // Logic
    virtual bool isLogic (const ValuePayload& payload) const = 0;
    virtual bool getLogic (const ValuePayload& payload) const = 0;
    virtual void setLogic (ValuePayload& payload, bool value) const = 0;

    // Numeric
    virtual bool isNumeric (const ValuePayload& payload) const = 0;
    virtual void getRange (const ValuePayload& payload, NumericRange& range) const = 0;
    virtual double toDouble (const ValuePayload& payload) const = 0;
    /** True when the value was stored; false leaves the payload unchanged. */
    virtual bool fromDouble (ValuePayload& payload, double value) const = 0;
    virtual OwnedPointer<NumberFormatter> getFormatter (const ValuePayload& payload) const = 0;

    // Presentable: the viewer is new and owned by the caller. The area and placement
    // of `paintInArea` are passed through from the viewers to the look-and-feel.
    virtual bool isPresentable (const ValuePayload& payload) const = 0;
    virtual void paint (const ValuePayload& payload, juce::Graphics& g, const SurfaceStyle& style) const = 0;
    virtual void paintInArea (const ValuePayload& payload, juce::Graphics& g, const juce::Rectangle<int>& area,
                              const juce::Justification& placement, const SurfaceStyle& style) const = 0;
    virtual ValueViewer* createViewer (const ValuePayload& payload) const = 0;

    // PrettyPrintable: text for people.
    virtual bool isPrettyPrintable (const ValuePayload& payload) const = 0;
    virtual juce::String prettyPrint (const ValuePayload& payload) const = 0;

    // Classifiable: the classifier is new and owned by the caller.
    virtual bool isClassifiable (const ValuePayload& payload) const = 0;
    virtual Classifier* createClassifier (const ValuePayload& payload) const = 0;

    // Searchable
    virtual bool isSearchable (const ValuePayload& payload) const = 0;
    virtual bool matches (const ValuePayload& payload, const TextSearch& search) const = 0;

    // Serializable: `parse` reads back what `toText` writes.
    virtual bool isSerializable (const ValuePayload& payload) const = 0;
    virtual juce::String toText (const ValuePayload& payload) const = 0;
    /** True when a value was read and stored; on false nothing is consumed. */
    virtual bool parse (ValuePayload& payload, TokenStream& tokens) const = 0;
};

/** A type with every facet absent: each operation gives the answer that means "not
    provided". Concrete types derive from it and override only their own facets.
    The editable and presentable facets are the exception: they answer from what
    the UI kit registered for the type (`registerTypeUserInterface`), and are
    absent while nothing is registered. */
class EmptyType : public Type
{
public:
    bool holdsObject() const override;
    void attachObjectListener (ValuePayload&, ObjectListener&) const override;
    void detachObjectListener (ValuePayload&, ObjectListener&) const override;

    bool isComparable (const ValuePayload&) const override;
    bool canCompare (const ValuePayload&, const ValuePayload&) const override;
    int compare (const ValuePayload&, const ValuePayload&) const override;

    bool isEditable (const ValuePayload&) const override;
    ValueEditor* createEditor (const ValuePayload&) const override;
    bool isOwnEditor (const ValuePayload&, const ValueEditor&) const override;

    bool isEnumerable (const ValuePayload&) const override;
    Index getCount (const ValuePayload&) const override;
    Index indexOf (const ValuePayload&) const override;
    void setIndex (ValuePayload&, Index) const override;

    bool isLogic (const ValuePayload&) const override;
    bool getLogic (const ValuePayload&) const override;
    void setLogic (ValuePayload&, bool) const override;

    bool isNumeric (const ValuePayload&) const override;
    void getRange (const ValuePayload&, NumericRange&) const override;
    double toDouble (const ValuePayload&) const override;
    bool fromDouble (ValuePayload&, double) const override;
    OwnedPointer<NumberFormatter> getFormatter (const ValuePayload&) const override;

    bool isPresentable (const ValuePayload&) const override;
    void paint (const ValuePayload&, juce::Graphics&, const SurfaceStyle&) const override;
    void paintInArea (const ValuePayload&, juce::Graphics&, const juce::Rectangle<int>&, const juce::Justification&,
                      const SurfaceStyle&) const override;
    ValueViewer* createViewer (const ValuePayload&) const override;

    bool isPrettyPrintable (const ValuePayload&) const override;
    juce::String prettyPrint (const ValuePayload&) const override;

    bool isClassifiable (const ValuePayload&) const override;
    Classifier* createClassifier (const ValuePayload&) const override;

    bool isSearchable (const ValuePayload&) const override;
    bool matches (const ValuePayload&, const TextSearch&) const override;

    bool isSerializable (const ValuePayload&) const override;
    juce::String toText (const ValuePayload&) const override;
    bool parse (ValuePayload&, TokenStream&) const override;
};

/** The order of two reals that the floating types compare by: a NaN is below every
    number and equal to another NaN, so sorting values that hold NaNs is well defined.
    Gives -1, 0 or 1. */
int compareDoubles (double a, double b) noexcept;
} // namespace trelm
