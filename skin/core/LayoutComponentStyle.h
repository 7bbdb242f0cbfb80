#pragma once

#include "skin/core/LayoutProperties.h"
#include "skin/core/TemplatedText.h"

namespace sorvane
{
/** The declared style of a skin element: every style property an element can have, each
    a typed layout property holding its default until something sets it, plus the element's
    ordered list of style classes.

    A component's declared style starts at the defaults and merges the style of each of its
    classes in list order, so a later class overrides an earlier one property by property;
    a property that no class sets keeps its default and stays unset. A change of the class
    list unsets everything (values kept) and merges again from the first class. State
    variants ("-over", "-active", ...) sit side by side; the widget picks one from its own
    state.

        LayoutComponentStyle declared;
        for (auto& cls : classStylesInOrder)
            declared.mergeFrom (cls, {});

    A value type; not thread-safe: used on the message thread with its component. */
class LayoutComponentStyle
{
public:
    LayoutComponentStyle() = default;
    LayoutComponentStyle (const LayoutComponentStyle&) = default;
    virtual ~LayoutComponentStyle() = default;

    /** Copies every property, value and is-set flag alike, and the class list. */
    LayoutComponentStyle& operator= (const LayoutComponentStyle&) = default;
    LayoutComponentStyle& assignStyleProperties (const LayoutComponentStyle& other) { return *this = other; }

    /** Overlays `other`: its classes go in just before the first class whose text is
        `className` (appended when `className` is empty or not found), then every property
        set in `other` is copied with its is-set flag; properties unset there are left alone. */
    void mergeFrom (const LayoutComponentStyle& other, const juce::String& className);

    /** Clears every is-set flag and keeps the values; optionally empties the class list. */
    void unsetAll (bool alsoClearClasses);

    /** Equal class lists and, for every property, equal is-set flags and values: a property
        set to its default differs from the same property unset. */
    bool operator== (const LayoutComponentStyle& other) const;
    bool operator!= (const LayoutComponentStyle& other) const { return ! operator== (other); }

    /** Calls `f (name, propertyOfA, propertyOfB)` for every property in declaration order,
        with its style-sheet name, and stops at the first call that answers false. Answers
        whether every call answered true. `a` and `b` may be the same style. */
    template <typename StyleA, typename StyleB, typename Function>
    static bool forEachProperty (StyleA& a, StyleB& b, Function&& f)
    {
        return f ("debug", a.debug, b.debug)
            && f ("persistantState", a.persistantState, b.persistantState)
            && f ("isOnDesktop", a.isOnDesktop, b.isOnDesktop)
            && f ("desktopFlags", a.desktopFlags, b.desktopFlags)
            && f ("forceOpaque", a.forceOpaque, b.forceOpaque)
            && f ("forceHandleMouseEvents", a.forceHandleMouseEvents, b.forceHandleMouseEvents)
            && f ("inherit-from", a.inheritFrom, b.inheritFrom)
            && f ("visible", a.visible, b.visible)
            && f ("opacity", a.opacity, b.opacity)
            && f ("overflow", a.overflow, b.overflow)
            && f ("overflow-visible", a.overflowVisible, b.overflowVisible)
            && f ("overflow-align", a.overflowAlign, b.overflowAlign)
            && f ("x", a.x, b.x)
            && f ("min-x", a.minX, b.minX)
            && f ("max-x", a.maxX, b.maxX)
            && f ("y", a.y, b.y)
            && f ("min-y", a.minY, b.minY)
            && f ("max-y", a.maxY, b.maxY)
            && f ("width", a.width, b.width)
            && f ("min-width", a.minWidth, b.minWidth)
            && f ("max-width", a.maxWidth, b.maxWidth)
            && f ("height", a.height, b.height)
            && f ("min-height", a.minHeight, b.minHeight)
            && f ("max-height", a.maxHeight, b.maxHeight)
            && f ("xPositionning", a.xPositionning, b.xPositionning)
            && f ("yPositionning", a.yPositionning, b.yPositionning)
            && f ("font-family", a.fontFamily, b.fontFamily)
            && f ("font-height", a.fontHeight, b.fontHeight)
            && f ("font-style", a.fontStyle, b.fontStyle)
            && f ("color", a.color, b.color)
            && f ("color-over", a.colorOver, b.colorOver)
            && f ("color-disabled", a.colorDisabled, b.colorDisabled)
            && f ("color-active", a.colorActive, b.colorActive)
            && f ("color-active-over", a.colorActiveOver, b.colorActiveOver)
            && f ("color-active-disabled", a.colorActiveDisabled, b.colorActiveDisabled)
            && f ("text-align", a.textAlign, b.textAlign)
            && f ("text-elipsis", a.textElipsis, b.textElipsis)
            && f ("text-transform", a.textTransform, b.textTransform)
            && f ("border-color", a.borderColor, b.borderColor)
            && f ("border-color-disabled", a.borderColorDisabled, b.borderColorDisabled)
            && f ("border-color-active", a.borderColorActive, b.borderColorActive)
            && f ("border-color-over", a.borderColorOver, b.borderColorOver)
            && f ("border-color-active-over", a.borderColorActiveOver, b.borderColorActiveOver)
            && f ("border-type", a.borderType, b.borderType)
            && f ("border-top", a.borderTop, b.borderTop)
            && f ("border-bottom", a.borderBottom, b.borderBottom)
            && f ("border-left", a.borderLeft, b.borderLeft)
            && f ("border-right", a.borderRight, b.borderRight)
            && f ("border-radius-top-left", a.borderRadiusTopLeft, b.borderRadiusTopLeft)
            && f ("border-radius-bottom-left", a.borderRadiusBottomLeft, b.borderRadiusBottomLeft)
            && f ("border-radius-top-right", a.borderRadiusTopRight, b.borderRadiusTopRight)
            && f ("border-radius-bottom-right", a.borderRadiusBottomRight, b.borderRadiusBottomRight)
            && f ("margin-top", a.marginTop, b.marginTop)
            && f ("margin-bottom", a.marginBottom, b.marginBottom)
            && f ("margin-left", a.marginLeft, b.marginLeft)
            && f ("margin-right", a.marginRight, b.marginRight)
            && f ("padding-top", a.paddingTop, b.paddingTop)
            && f ("padding-bottom", a.paddingBottom, b.paddingBottom)
            && f ("padding-left", a.paddingLeft, b.paddingLeft)
            && f ("padding-right", a.paddingRight, b.paddingRight)
            && f ("background-color", a.backgroundColor, b.backgroundColor)
            && f ("background-color-active", a.backgroundColorActive, b.backgroundColorActive)
            && f ("background-color-over", a.backgroundColorOver, b.backgroundColorOver)
            && f ("background-color-active-over", a.backgroundColorActiveOver, b.backgroundColorActiveOver)
            && f ("background-color-gradient", a.backgroundColorGradient, b.backgroundColorGradient)
            && f ("background-color-gradient-active", a.backgroundColorGradientActive, b.backgroundColorGradientActive)
            && f ("background-color-gradient-is-radial", a.backgroundColorGradientIsRadial, b.backgroundColorGradientIsRadial)
            && f ("background-overlay-color", a.backgroundOverlayColor, b.backgroundOverlayColor)
            && f ("background-overlay-color-active", a.backgroundOverlayColorActive, b.backgroundOverlayColorActive)
            && f ("background-image", a.backgroundImage, b.backgroundImage)
            && f ("background-image-over", a.backgroundImageOver, b.backgroundImageOver)
            && f ("background-image-active", a.backgroundImageActive, b.backgroundImageActive)
            && f ("background-image-active-over", a.backgroundImageActiveOver, b.backgroundImageActiveOver)
            && f ("background-image-map", a.backgroundImageMap, b.backgroundImageMap)
            && f ("background-align", a.backgroundAlign, b.backgroundAlign)
            && f ("background-repeat", a.backgroundRepeat, b.backgroundRepeat)
            && f ("background-stretch-image", a.backgroundStretchImage, b.backgroundStretchImage)
            && f ("button-stretch-image", a.buttonStretchImage, b.buttonStretchImage)
            && f ("button-map", a.buttonMap, b.buttonMap)
            && f ("button-normal", a.buttonNormal, b.buttonNormal)
            && f ("button-over", a.buttonOver, b.buttonOver)
            && f ("button-down", a.buttonDown, b.buttonDown)
            && f ("button-down-over", a.buttonDownOver, b.buttonDownOver)
            && f ("button-align", a.buttonAlign, b.buttonAlign)
            && f ("button-ghost", a.buttonGhost, b.buttonGhost)
            && f ("button-mask", a.buttonMask, b.buttonMask)
            && f ("button-slice-count", a.buttonSliceCount, b.buttonSliceCount)
            && f ("button-angle-origin", a.buttonAngleOrigin, b.buttonAngleOrigin)
            && f ("button-angle-start", a.buttonAngleStart, b.buttonAngleStart)
            && f ("button-angle-end", a.buttonAngleEnd, b.buttonAngleEnd)
            && f ("button-slice-horizontal", a.buttonSliceHorizontal, b.buttonSliceHorizontal)
            && f ("effect", a.effect, b.effect)
            && f ("cursor", a.cursor, b.cursor);
    }

    TemplatedTextList classes;

    LayoutBool debug { false };
    LayoutBool persistantState { false };
    LayoutInt isOnDesktop { 0 };
    LayoutInt desktopFlags { 0 };
    LayoutBool forceOpaque { false };
    LayoutBool forceHandleMouseEvents { false };
    LayoutString inheritFrom;
    LayoutBool visible { true };
    LayoutFloat opacity { 1.0f };
    LayoutBool overflow { false };
    LayoutBool overflowVisible { false };
    LayoutPlacement overflowAlign { 3 };  // "right top"
    LayoutPosition x;
    LayoutPosition minX;
    LayoutPosition maxX;
    LayoutPosition y;
    LayoutPosition minY;
    LayoutPosition maxY;
    LayoutPosition width;
    LayoutPosition minWidth;
    LayoutPosition maxWidth;
    LayoutPosition height;
    LayoutPosition minHeight;
    LayoutPosition maxHeight;
    LayoutRelativeTo xPositionning;
    LayoutRelativeTo yPositionning;
    LayoutString fontFamily;
    LayoutPosition fontHeight;
    LayoutInt fontStyle { 0 };
    LayoutColor color;
    LayoutColor colorOver;
    LayoutColor colorDisabled;
    LayoutColor colorActive;
    LayoutColor colorActiveOver;
    LayoutColor colorActiveDisabled;
    LayoutPlacement textAlign { 0 };  // "left top"
    LayoutInt textElipsis { 1 };
    LayoutInt textTransform { 0 };
    LayoutColor borderColor;
    LayoutColor borderColorDisabled;
    LayoutColor borderColorActive;
    LayoutColor borderColorOver;
    LayoutColor borderColorActiveOver;
    LayoutInt borderType { 0 };
    LayoutInt borderTop { 0 };
    LayoutInt borderBottom { 0 };
    LayoutInt borderLeft { 0 };
    LayoutInt borderRight { 0 };
    LayoutInt borderRadiusTopLeft { 0 };
    LayoutInt borderRadiusBottomLeft { 0 };
    LayoutInt borderRadiusTopRight { 0 };
    LayoutInt borderRadiusBottomRight { 0 };
    LayoutInt marginTop { 0 };
    LayoutInt marginBottom { 0 };
    LayoutInt marginLeft { 0 };
    LayoutInt marginRight { 0 };
    LayoutInt paddingTop { 0 };
    LayoutInt paddingBottom { 0 };
    LayoutInt paddingLeft { 0 };
    LayoutInt paddingRight { 0 };
    LayoutColor backgroundColor;
    LayoutColor backgroundColorActive;
    LayoutColor backgroundColorOver;
    LayoutColor backgroundColorActiveOver;
    LayoutColor backgroundColorGradient;
    LayoutColor backgroundColorGradientActive;
    LayoutBool backgroundColorGradientIsRadial { false };
    LayoutColor backgroundOverlayColor;
    LayoutColor backgroundOverlayColorActive;
    LayoutString backgroundImage;
    LayoutString backgroundImageOver;
    LayoutString backgroundImageActive;
    LayoutString backgroundImageActiveOver;
    LayoutIntArray backgroundImageMap;
    LayoutPlacement backgroundAlign { 7 };  // "center center"
    LayoutRepeatType backgroundRepeat;
    LayoutBool backgroundStretchImage { false };
    LayoutBool buttonStretchImage { false };
    LayoutIntArray buttonMap;
    LayoutString buttonNormal;
    LayoutString buttonOver;
    LayoutString buttonDown;
    LayoutString buttonDownOver;
    LayoutPlacement buttonAlign { 7 };  // "center center"
    LayoutString buttonGhost;
    LayoutString buttonMask;
    LayoutInt buttonSliceCount { 0 };
    LayoutFloat buttonAngleOrigin { 0.0f };
    LayoutFloat buttonAngleStart { 0.0f };
    LayoutFloat buttonAngleEnd { 0.0f };
    LayoutBool buttonSliceHorizontal { true };
    LayoutStringArray effect;
    LayoutCursor cursor;
};

/** A position the layout computation gave a component, with the system millisecond tick
    (`juce::Time::getMillisecondCounter`) at which it was given; animation reads the tick. */
class LayoutTimedPosition : public LayoutPosition
{
public:
    juce::uint32 time = 0;
};

/** What a component shows now: its visible flag, laid-out position and size in pixels, and
    the desktop placement in force. The layout computation and the layout component write
    the members directly. A value type on the message thread. */
class LayoutComponentDisplayedStyle
{
public:
    LayoutComponentDisplayedStyle() = default;
    LayoutComponentDisplayedStyle (const LayoutComponentDisplayedStyle&) = default;
    LayoutComponentDisplayedStyle& operator= (const LayoutComponentDisplayedStyle&) = default;
    virtual ~LayoutComponentDisplayedStyle() = default;

    LayoutBool visible { true };
    LayoutTimedPosition xPosition;
    LayoutTimedPosition yPosition;
    LayoutTimedPosition width;
    LayoutTimedPosition height;
    LayoutInt isOnDesktop;
};
} // namespace sorvane
