#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace sorvane
{
/** The value types of a skin component's style and layout properties. Each parses the
    text that a style sheet, a page attribute or a script gives, keeps the value, knows
    whether it was ever given one (`isSet`), compares with its own kind by value only
    (never by `isSet`) and, where it has one, prints its text form.

    Every reader takes any text, however long or malformed, and answers a defined value
    without throwing; each reads its text in one pass or a bounded number of passes.

    Values only: no locks, used on the thread that owns the style holding them (the
    message thread for components). */
class LayoutSettableProperty
{
public:
    virtual ~LayoutSettableProperty() = default;

    bool isSet = false;
};

/** "true", "false" or a key description ("shift", "ctrl + a", "!escape"); a trailing "!"
    marks the value important. A key description reads whether that key is held down at
    the moment the text is read. */
class LayoutBool : public LayoutSettableProperty
{
public:
    /** Answers whether a key, with its modifiers, is held now. */
    using KeyIsDown = std::function<bool (const juce::KeyPress&)>;

    explicit LayoutBool (bool initial = false) : value (initial) {}

    void setFromText (const juce::String& text);
    /** The same, with the key state read through `keyIsDown` (the real keyboard above). */
    void setFromText (const juce::String& text, const KeyIsDown& keyIsDown);
    void setValue (bool newValue)            { value = newValue; isSet = true; }
    bool getValue() const noexcept           { return important ? importantValue : value; }

    /** Takes the other's value unless this one is important and the other is not. */
    void assign (const LayoutBool& other);

    bool operator== (const LayoutBool& other) const noexcept
    {
        return value == other.value && important == other.important && importantValue == other.importantValue;
    }
    bool operator!= (const LayoutBool& other) const noexcept { return ! operator== (other); }

    bool value;
    bool important = false;
    bool importantValue = false;
};

/** A colour from a colour expression: hexadecimal digits (RRGGBB, AARRGGBB, 0xAARRGGBB),
    "#rgb" or "#rrggbb", "rgb(r, g, b)" in integers or percentages, or a colour name,
    wrapped in any of darker(), brighter(), contrasting(), withHue(), withSaturation(),
    withBrightness(), withRotatedHue(), withMultipliedSaturation() and
    withMultipliedBrightness() with a trailing ", amount". Unreadable text gives opaque
    white. Prints as eight hexadecimal digits AARRGGBB. */
class LayoutColor : public LayoutSettableProperty
{
public:
    /** Deeper nesting than this is not a colour a skin means; it reads as opaque white. */
    static constexpr int maxFunctionDepth = 32;

    explicit LayoutColor (juce::Colour initial = {}) : colour (initial) {}

    void setFromText (const juce::String& text);
    void setValue (juce::Colour newColour)     { colour = newColour; isSet = true; }
    juce::Colour getValue() const noexcept     { return colour; }
    juce::String toString() const;

    /** The colour an expression reads as. */
    static juce::Colour parse (const juce::String& text);

    bool operator== (const LayoutColor& other) const noexcept { return colour == other.colour; }
    bool operator!= (const LayoutColor& other) const noexcept { return colour != other.colour; }

private:
    juce::Colour colour;
};

/** A decimal integer; leading text that is not a number reads as 0, and a number beyond
    the int range reads as the nearest int. */
class LayoutInt : public LayoutSettableProperty
{
public:
    explicit LayoutInt (int initial = 0) : value (initial) {}

    void setFromText (const juce::String& text);
    void setValue (int newValue)        { value = newValue; isSet = true; }
    int getValue() const noexcept       { return value; }

    bool operator== (const LayoutInt& other) const noexcept { return value == other.value; }
    bool operator!= (const LayoutInt& other) const noexcept { return value != other.value; }

private:
    int value;
};

/** Integers separated by blanks, tabs or line ends; double quotes group a token. */
class LayoutIntArray : public LayoutSettableProperty
{
public:
    LayoutIntArray() = default;

    void setFromText (const juce::String& text);
    void setValue (std::vector<int> newValues)          { values = std::move (newValues); isSet = true; }
    const std::vector<int>& getValue() const noexcept   { return values; }
    /** The integers joined with ", ". */
    juce::String toString() const;

    /** 0 outside the range. */
    int get (int index) const noexcept;
    /** Replaces an existing element, appends for any larger index, ignores a negative one. */
    void set (int index, int newValue);
    int size() const noexcept { return (int) values.size(); }

    bool operator== (const LayoutIntArray& other) const { return values == other.values; }
    bool operator!= (const LayoutIntArray& other) const { return values != other.values; }

private:
    std::vector<int> values;
};

/** A decimal number, or one of "pi", "2*pi", "3*pi/2" and "pi/2". Any other text holding
    "pi" leaves the value unchanged. Numbers beyond the float range read as the largest
    float of their sign. */
class LayoutFloat : public LayoutSettableProperty
{
public:
    explicit LayoutFloat (float initial = 0.0f) : value (initial) {}

    void setFromText (const juce::String& text);
    void setValue (float newValue)      { value = newValue; isSet = true; }
    float getValue() const noexcept     { return value; }

    bool operator== (const LayoutFloat& other) const noexcept { return std::equal_to<float>() (value, other.value); }
    bool operator!= (const LayoutFloat& other) const noexcept { return ! operator== (other); }

private:
    float value;
};

/** Any text, kept unchanged. */
class LayoutString : public LayoutSettableProperty
{
public:
    explicit LayoutString (juce::String initial = {}) : text (std::move (initial)) {}

    void setValue (const juce::String& newText)     { text = newText; isSet = true; }
    const juce::String& getValue() const noexcept   { return text; }
    juce::String toString() const                   { return text; }

    bool operator== (const LayoutString& other) const noexcept { return text == other.text; }
    bool operator!= (const LayoutString& other) const noexcept { return text != other.text; }

private:
    juce::String text;
};

/** Items separated by ",", kept untrimmed, without quoting. */
class LayoutStringArray : public LayoutSettableProperty
{
public:
    LayoutStringArray() = default;

    void setFromText (const juce::String& text);
    void setValue (const juce::StringArray& newItems)     { items = newItems; isSet = true; }
    const juce::StringArray& getValue() const noexcept    { return items; }
    /** The items joined with ",". */
    juce::String toString() const                         { return items.joinIntoString (","); }

    /** Empty outside the range. */
    juce::String get (int index) const                    { return items[index]; }
    int size() const noexcept                             { return items.size(); }

    bool operator== (const LayoutStringArray& other) const noexcept { return items == other.items; }
    bool operator!= (const LayoutStringArray& other) const noexcept { return items != other.items; }

private:
    juce::StringArray items;
};

/** A standard mouse cursor by name ("PointingHandCursor"), "FromParent", or the name of
    an image of the skin to use as the cursor. */
class LayoutCursor : public LayoutSettableProperty
{
public:
    explicit LayoutCursor (int initialType = juce::MouseCursor::NormalCursor) : cursorType (initialType) {}

    void setFromText (const juce::String& text);
    /** A standard cursor type; forgets an image name and "FromParent". */
    void setValue (int newType);
    int getValue() const noexcept               { return cursorType; }
    bool isFromParent() const noexcept          { return fromParent; }
    /** The image name when there is one, else the cursor's name. */
    juce::String toString() const;

    /** The image `imageName` of `source` (any skin source: `getImage (name, -1)`) when it is
        a valid image, with its hot spot at the top left; else the standard cursor. */
    template <typename SkinSourceType>
    juce::MouseCursor getMouseCursor (const SkinSourceType* source) const
    {
        if (source != nullptr && imageName.isNotEmpty())
            return getMouseCursorForImage (source->getImage (imageName, -1));
        return getMouseCursorForImage ({});
    }

    /** The cursor for an image already looked up (invalid: the standard cursor). */
    juce::MouseCursor getMouseCursorForImage (const juce::Image& image) const;

    /** The name of a standard cursor type 1..19; "NormalCursor" for anything else. */
    static juce::String getCursorName (int type);

    bool operator== (const LayoutCursor& other) const noexcept
    {
        return cursorType == other.cursorType && imageName == other.imageName && fromParent == other.fromParent;
    }
    bool operator!= (const LayoutCursor& other) const noexcept { return ! operator== (other); }

    int cursorType;
    juce::String imageName;
    bool fromParent = false;
};

/** What a position is measured from: "absolute" 0, "top" 1, "bottom" 2, "left" 3,
    "right" 4, "center" 5; any other text reads as 0. */
class LayoutRelativeTo : public LayoutSettableProperty
{
public:
    explicit LayoutRelativeTo (int initial = 0) : value (initial) {}

    void setFromText (const juce::String& text);
    void setValue (int newValue)        { value = newValue; isSet = true; }
    int getValue() const noexcept       { return value; }
    /** "nothing" for a value outside 0..5. */
    juce::String toString() const;

    bool operator== (const LayoutRelativeTo& other) const noexcept { return value == other.value; }
    bool operator!= (const LayoutRelativeTo& other) const noexcept { return value != other.value; }

private:
    int value;
};

/** Where content sits in its box: "left top" 0 ... "center bottom" 8, "fill" 9 ("center"
    is "center center"). Any other text keeps the value. */
class LayoutPlacement : public LayoutSettableProperty
{
public:
    explicit LayoutPlacement (int initial = 0) : value (initial) {}

    void setFromText (const juce::String& text);
    void setValue (int newValue)        { value = newValue; isSet = true; }
    int getValue() const noexcept       { return value; }
    /** "none" for a value outside 0..9. */
    juce::String toString() const;

    /** Values outside 0..9 answer as 0 ("left top"). */
    juce::Justification getJustification() const noexcept;
    juce::RectanglePlacement getRectanglePlacement() const noexcept;

    bool operator== (const LayoutPlacement& other) const noexcept { return value == other.value; }
    bool operator!= (const LayoutPlacement& other) const noexcept { return value != other.value; }

private:
    int value;
};

/** How a background image fills its box: "no-repeat" 0, "repeat" 1, "repeat-x" 2,
    "repeat-y" 3, "sliced-x" 4, "sliced-y" 5; any other text reads as 0. */
class LayoutRepeatType : public LayoutSettableProperty
{
public:
    explicit LayoutRepeatType (int initial = 0) : value (initial) {}

    void setFromText (const juce::String& text);
    void setValue (int newValue)        { value = newValue; isSet = true; }
    int getValue() const noexcept       { return value; }
    /** "no-repeat" for a value outside 0..5. */
    juce::String toString() const;

    bool operator== (const LayoutRepeatType& other) const noexcept { return value == other.value; }
    bool operator!= (const LayoutRepeatType& other) const noexcept { return value != other.value; }

private:
    int value;
};

/** A coordinate or size: pixels ("12", "12px"), percent of the parent ("50%"), "auto",
    the children's size ("children"), the text's size ("text"), percent of the component's
    own width or height ("50W", "50%H") or of its window's ("50VW", "50VH"). The layout
    computation writes the resolved pixels into `computed`. */
class LayoutPosition : public LayoutSettableProperty
{
public:
    enum Kind
    {
        pixels = 0,
        percent = 1,
        children = 2,
        text = 3,
        percentOfOwnSize = 4,
        percentOfWindowWidth = 5,
        percentOfWindowHeight = 6
    };

    /** A default: parsed like `setFromText`, but not counted as set. */
    explicit LayoutPosition (const juce::String& initial = {});
    LayoutPosition (const LayoutPosition&) = default;
    LayoutPosition& operator= (const LayoutPosition&) = default;

    /** An empty text changes nothing. */
    void setFromText (const juce::String& text);
    /** Keeps the kind. */
    void setValue (int newValue)            { value = newValue; isSet = true; }
    int getValue() const noexcept           { return value; }
    int getKind() const noexcept            { return kind; }
    bool isOfHeight() const noexcept        { return ofHeight; }
    bool isAuto() const noexcept            { return kind == percent && value == -1; }
    bool isPixels() const noexcept          { return kind == pixels; }
    bool isRelative() const noexcept        { return kind != pixels; }
    int getComputed() const noexcept        { return computed; }
    void setComputed (int pixelsValue)      { computed = pixelsValue; }

    bool operator== (const LayoutPosition& other) const noexcept
    {
        return kind == other.kind && ofHeight == other.ofHeight && value == other.value;
    }
    bool operator!= (const LayoutPosition& other) const noexcept { return ! operator== (other); }

    int kind = pixels;
    bool ofHeight = false;
    int value = 0;
    int computed = -1;

private:
    void parse (const juce::String& text);
};
} // namespace sorvane
