/*
 * Drives LayoutComponent through its public interface and watches it from three sides: a
 * RecordingWidget logs what reaches the content, a RecordingHost logs registrations, re-styling
 * and layout requests, and a RecordingListener logs change events. Components are built by
 * makeComponent() and nested by addChild(), so ownership follows the same path in nearly all
 * tests. Expected logs are compared as whole lists, which fixes the order and the number of calls
 * as well as their content. Tests that look at the effect of one step clear the host's log just
 * before it.
 */
#include "skin/core/LayoutComponent.h"

#include "skin/core/DataSourceRegistry.h"
#include "skin/core/VirtualDataSource.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace layout_component_test
{
using sorvane::DataSource;
using sorvane::DataSourceRegistry;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentStyle;
using sorvane::LayoutPosition;

/** A layout component made the way the factory makes one: owning its recording widget. */
std::unique_ptr<LayoutComponent> makeComponent (const LayoutComponentStyle& style, const juce::String& name,
                                                std::shared_ptr<WidgetLog> log = std::make_shared<WidgetLog>())
{
    // The style goes in by address and is often a caller's temporary, as with {}. It lives only
    // until that caller's statement ends, so the component may read it during construction but
    // must not hold on to the pointer.
    auto component = std::make_unique<LayoutComponent> (new RecordingWidget (std::move (log)), &style, nullptr, true);
    component->setName (name);
    return component;
}

// Works only while the content is a RecordingWidget. For a bare component, or after
// detachContent(), the cast gives null and the dereference is undefined.
RecordingWidget& widgetOf (const LayoutComponent& component) { return *dynamic_cast<RecordingWidget*> (component.getContent()); }

/** A child made by the factory, added to the parent as the layout manager adds it. */
LayoutComponent& addChild (LayoutComponent& parent, const LayoutComponentStyle& style, const juce::String& name)
{
    // Ownership passes to the parent, which deletes the child in its own destructor. The returned
    // reference must not be used after the parent is gone.
    auto* child = makeComponent (style, name).release();
    parent.addAndMakeVisible (child);
    return *child;
}

// Construction and the widget -------------------------------------------------------------

TEST (LayoutComponentContent, TheWidgetFillsTheComponentAndTakesItsNameAndEnablement)
{
    auto component = makeComponent ({}, "play");
    auto& widget = widgetOf (*component);
    component->setBounds (10, 20, 120, 40);

    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (0, 0, 120, 40));
    EXPECT_TRUE (widget.isVisible());
    // JUCE draws child 0 first, so the widget sits behind whatever is added to the component
    // later.
    EXPECT_EQ (component->getIndexOfChildComponent (&widget), 0);
    EXPECT_EQ (component->id.getText(), "play");
    EXPECT_EQ (component->getComponentID(), "play");
    EXPECT_EQ (component->getName(), "[play]");
    EXPECT_EQ (widget.getName(), "play");
    EXPECT_EQ (component->getNameForSaving(), "play");

    // Both start as the opposite of what is expected, so the checks pass only if the call really
    // writes them.
    bool interceptsSelf = true, interceptsChildren = false;
    component->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_FALSE (interceptsSelf);
    EXPECT_TRUE (interceptsChildren);

    // Only the component is disabled. The widget reports false as well because JUCE's isEnabled()
    // also asks the parent.
    component->setEnabled (false);
    EXPECT_FALSE (widget.isEnabled());
}

TEST (LayoutComponentContent, ForceOpaqueAndDesktopPlacementDecideOpacity)
{
    auto desktop = makeComponent (styleWith ({ { "isOnDesktop", "2" } }), "floating");
    EXPECT_TRUE (desktop->isOpaque());

    auto forced = makeComponent (styleWith ({ { "forceOpaque", "true" } }), "forced");
    EXPECT_TRUE (forced->isOpaque());
    EXPECT_TRUE (widgetOf (*forced).isOpaque());

    auto plain = makeComponent ({}, "plain");
    // The widget changes after the component was built, so the component learns of it only when
    // the style is applied again.
    widgetOf (*plain).setOpaque (true);
    plain->applyStyleToWidget();
    EXPECT_TRUE (plain->isOpaque()) << "without forceOpaque the component follows its widget";
    // Exactly one entry, which also shows that construction alone does not send the widget this
    // call.
    EXPECT_EQ (widgetOf (*plain).log->calls, juce::StringArray ("applyStyle now"));
}

TEST (LayoutComponentContent, ClosingItsDesktopWindowHidesItInBothStyles)
{
    auto component = makeComponent ({}, "floating");
    component->setVisible (true);
    component->userTriedToCloseWindow();
    EXPECT_FALSE (component->isVisible());
    EXPECT_FALSE (component->describedStyle.visible.getValue());
    // The flag matters as well as the value: an unset property counts as not given, while this one
    // records an explicit choice to hide.
    EXPECT_TRUE (component->describedStyle.visible.isSet);
    EXPECT_FALSE (component->displayedStyle.visible.getValue());
}

TEST (LayoutComponentContent, AChildItsMakerOwnsIsTakenOutNotDeletedWithItsParent)
{
    // Stands for a component that lives on the stack or in a member. If a parent deleted it, it
    // would be destroyed twice.
    struct OwnedElsewhere final : LayoutComponent
    {
        OwnedElsewhere() : LayoutComponent (nullptr, nullptr, nullptr, false) {}
        bool isDeletedWithParent() const override { return false; }
    };
    const LayoutComponentStyle style;
    OwnedElsewhere overlay;
    // Counted after overlay was built, so overlay is already included. The page and its child then
    // add two, and adding overlay to the page adds none.
    const int live = LayoutComponent::getNumLive();
    {
        auto parent = makeComponent (style, "page");
        addChild (*parent, style, "pageChild");
        parent->addAndMakeVisible (overlay);
        EXPECT_EQ (LayoutComponent::getNumLive(), live + 2);
    }
    EXPECT_EQ (LayoutComponent::getNumLive(), live) << "the page's own child went with it";
    EXPECT_EQ (overlay.getParentComponent(), nullptr) << "the overlay was only taken out";
}

TEST (LayoutComponentContent, ADetachedWidgetIsHandedBackAndSurvivesTheComponent)
{
    // A SafePointer turns null when its component is deleted, so finding it non-null after the
    // block proves that the widget outlived its component.
    juce::Component::SafePointer<juce::Component> widget;
    {
        auto component = makeComponent ({}, "menu");
        widget = component->getContent();
        component->detachContent();
        EXPECT_EQ (component->getContent(), nullptr);
        EXPECT_EQ (widget->getParentComponent(), nullptr);
    }
    ASSERT_NE (widget.getComponent(), nullptr);
    // After detachContent() nobody else owns the widget, so the test has to delete it.
    delete widget.getComponent();
}

TEST (LayoutComponentContent, AWidgetDeletedElsewhereIsForgotten)
{
    auto* widget = new RecordingWidget();
    LayoutComponent component (widget, nullptr, nullptr, false);
    // The component was told not to own the widget, so this is the only delete. It must notice the
    // deletion itself, or getContent() would return a dangling pointer.
    delete widget;
    EXPECT_EQ (component.getContent(), nullptr);
    // With no widget left to ask, getText() falls back to the component's own text.
    EXPECT_EQ (component.getText(), component.text);
}

TEST (LayoutComponentContent, ModifierKeyChangesReachTheScriptsKeyHandlerAsCode43)
{
    RecordingHost host;
    auto component = makeComponent ({}, "pad");
    host.calls.clear();
    // This callback carries modifiers but no key code, so the 43 in the expected record is put
    // there by the component.
    component->modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (host.calls, juce::StringArray ("key 43 shift from pad"));
}

// Lifetime ---------------------------------------------------------------------------------

TEST (LayoutComponentLifetime, DeletingAComponentDeletesItsSubtreeAndItsOwnedWidget)
{
    const int before = LayoutComponent::getNumLive();
    juce::Component::SafePointer<juce::Component> ownedWidget;
    juce::Component::SafePointer<juce::Component> codeWidget;
    // Declared outside the block so that it outlives the component it is lent to. Were the
    // component to delete it, this unique_ptr would delete it a second time.
    auto notOwned = std::make_unique<RecordingWidget>();
    {
        auto parent = makeComponent ({}, "body");
        ownedWidget = parent->getContent();
        // With overflow on, the list makes a proxy that is itself a live LayoutComponent and
        // receives the rows. Deletion therefore has to reach the rows through the proxy, not just
        // through the list's direct children.
        auto& scroller = addChild (*parent, styleWith ({ { "overflow", "true" } }), "list");
        for (int i = 0; i < 3; ++i)
            addChild (addChild (scroller, {}, "row" + juce::String (i)), {}, "cell" + juce::String (i));
        auto* registered = new LayoutComponent (notOwned.get(), nullptr, nullptr, false);
        codeWidget = notOwned.get();
        parent->addAndMakeVisible (registered);

        EXPECT_EQ (LayoutComponent::getNumLive(), before + 10) << "body, list, its proxy, 3 rows, 3 cells, registered";
    }
    EXPECT_EQ (LayoutComponent::getNumLive(), before) << "rows held in the scrolling list's proxy go with it too";
    EXPECT_EQ (ownedWidget.getComponent(), nullptr);
    EXPECT_NE (codeWidget.getComponent(), nullptr) << "a widget the component does not own is only removed";
    EXPECT_EQ (notOwned->getParentComponent(), nullptr);
}

TEST (LayoutComponentLifetime, AComponentThatDoesNotOwnItsChildrenOnlyRemovesThem)
{
    auto child = makeComponent ({}, "kept");
    {
        // The last argument makes the holder leave its children alone on destruction. The child is
        // still owned by the unique_ptr above, and a missing parent afterwards shows that it was
        // taken out properly.
        LayoutComponent holder (nullptr, nullptr, nullptr, false, true);
        holder.addAndMakeVisible (child.get());
    }
    EXPECT_EQ (child->getParentComponent(), nullptr);
}

TEST (LayoutComponentLifetime, DestructionUnregistersFromTheHostFirst)
{
    RecordingHost host;
    {
        auto component = makeComponent ({}, "gone");
        // Construction has already told the host about the component, so the log is emptied to
        // leave only what the destructor sends.
        host.calls.clear();
    }
    ASSERT_FALSE (host.calls.isEmpty());
    EXPECT_EQ (host.calls[0], "unregister gone tree");
}

// Listeners --------------------------------------------------------------------------------

TEST (LayoutComponentListeners, NullAndDuplicatesAreIgnoredAndRemovedOnesHearNothing)
{
    juce::StringArray events;
    RecordingListener a (events, "a"), b (events, "b");
    auto component = makeComponent ({}, "x");
    // Four calls leave two listeners: the second a is a duplicate and the null is dropped. A
    // duplicate that got through would show as a second "a StyleChanged" below.
    component->addListener (&a);
    component->addListener (&a);
    component->addListener (nullptr);
    component->addListener (&b);
    component->applyStyleToWidget();
    EXPECT_EQ (events, juce::StringArray ({ "b StyleChanged", "a StyleChanged" })) << "last added first";

    events.clear();
    component->removeListener (&b);
    component->applyStyleToWidget();
    EXPECT_EQ (events, juce::StringArray ("a StyleChanged"));
}

// Text and tooltip -------------------------------------------------------------------------

TEST (LayoutComponentText, TheWidgetTakesTheTextOnlyWhenItDiffersAndListenersHearEachUpdate)
{
    juce::StringArray events;
    RecordingListener listener (events, "l");
    auto component = makeComponent ({}, "label");
    component->addListener (&listener);

    // The first call changes the widget, so it is logged. The second finds the widget already
    // showing "Kick" and skips it, yet listeners are told both times: one setText entry against
    // two events.
    component->setText ("Kick");
    component->setText ("Kick");
    EXPECT_EQ (widgetOf (*component).log->calls, juce::StringArray ("setText Kick"));
    EXPECT_EQ (events, juce::StringArray ({ "l ContentChanged", "l ContentChanged" }));
    EXPECT_EQ (component->getText(), "Kick");

    LayoutComponent bare (nullptr, nullptr, nullptr, false);
    bare.setText ("own");
    EXPECT_EQ (bare.getText(), "own");
}

TEST (LayoutComponentText, TextSetOnAnotherThreadArrivesOnlyThroughTheMessageThread)
{
    auto component = makeComponent ({}, "label");
    std::thread script ([&] { component->setText ("from script"); });
    // Joining proves that setText() has returned on the other thread. Nothing has changed yet
    // because this thread has not handled any messages, so the update can only be waiting in the
    // queue.
    script.join();
    EXPECT_TRUE (widgetOf (*component).log->calls.isEmpty());
    EXPECT_TRUE (component->text.isEmpty());

    // Running the message loop delivers the posted change; the condition is checked on the widget,
    // the last place the text arrives that the test can see.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return widgetOf (*component).shown == "from script"; }));
    EXPECT_EQ (component->text, "from script");
}

TEST (LayoutComponentText, AChangePostedToAComponentDeletedBeforeItArrivesIsDropped)
{
    // One log is shared by both components and outlives the first, so a late change that still
    // reached a widget would show up in it.
    auto log = std::make_shared<WidgetLog>();
    auto component = makeComponent ({}, "label", log);
    std::thread script ([&] {
        component->setText ("late");
        component->updateText();
        component->setTooltip ("late tip");
    });
    script.join();
    // Deleted while three changes are still queued. Each of them has to find out that its
    // component is gone instead of using a stale pointer.
    component.reset();

    auto survivor = makeComponent ({}, "after", log);
    std::thread marker ([&] { survivor->setText ("marker"); });
    marker.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return survivor->text == "marker"; }))
        << "posted changes run in order, so the earlier ones were handled by now";
    EXPECT_EQ (log->calls, juce::StringArray ("setText marker"));
}

TEST (LayoutComponentText, TheTooltipGoesToAWidgetThatShowsTooltips)
{
    auto component = makeComponent ({}, "knob");
    component->setTooltip ("Volume");
    EXPECT_EQ (component->getTooltip(), "Volume");
    EXPECT_EQ (widgetOf (*component).getTooltip(), "Volume");
}

// Effects ----------------------------------------------------------------------------------

struct EffectCase
{
    const char* name;
    // Written as in a style sheet: the effect's name, then its parameters separated by commas.
    const char* effect;
    const char* attached; // "none", "glow", "shadow", "desaturate"
    // The widget's opacity after the effect is applied. The "opacity" effect changes this value
    // and attaches no filter, which is why its attached kind is "none".
    float alpha;
};

// Google Test finds this by its name and argument types when it prints a parameter. Without it a
// failure would show the raw bytes of the struct, pointers included.
void PrintTo (const EffectCase& c, std::ostream* os) { *os << c.name; }

class LayoutComponentEffects : public ::testing::TestWithParam<EffectCase>
{
};

// Null gives "none", while a filter of some other class gives "other", so an unexpected filter
// fails the comparison instead of passing for no effect.
const char* kindOf (juce::ImageEffectFilter* effect)
{
    if (effect == nullptr)
        return "none";
    if (dynamic_cast<juce::GlowEffect*> (effect) != nullptr)
        return "glow";
    if (dynamic_cast<juce::DropShadowEffect*> (effect) != nullptr)
        return "shadow";
    if (dynamic_cast<sorvane::DesaturateEffect*> (effect) != nullptr)
        return "desaturate";
    return "other";
}

TEST_P (LayoutComponentEffects, TheStyleEffectIsAttachedToTheWidget)
{
    const auto& c = GetParam();
    auto component = makeComponent (styleWith ({ { "effect", c.effect } }), "fx");
    EXPECT_STREQ (kindOf (component->getAttachedEffect()), c.attached);
    // For 0.25 the stored byte is 63 or 64, as 0.25 * 255 = 63.75. Read back that is about 0.247
    // or 0.251, and both lie within one step of 1/255.
    EXPECT_NEAR (component->getContent()->getAlpha(), c.alpha, 1.0f / 255.0f) << "alpha is kept in 8 bits";
}

INSTANTIATE_TEST_SUITE_P (Effects, LayoutComponentEffects,
                          ::testing::Values (EffectCase { "Glow", "glow,4,ff00ff00", "glow", 1.0f },
                                             EffectCase { "Shadow", "shadow,6,0.5,2,3", "shadow", 1.0f },
                                             EffectCase { "Desaturate", "desaturate", "desaturate", 1.0f },
                                             EffectCase { "Opacity", "opacity,0.25", "none", 0.25f },
                                             EffectCase { "IconOnlyLeftToTheWidget", "desaturate-icon", "none", 1.0f },
                                             EffectCase { "Unknown", "sparkle,3", "none", 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LayoutComponentEffectChanges, ShadowFollowedByGlowLeavesOnlyTheGlowAttached)
{
    auto component = makeComponent (styleWith ({ { "effect", "shadow,6,0.5,2,3" } }), "fx");
    ASSERT_STREQ (kindOf (component->getAttachedEffect()), "shadow");

    component->describedStyle.effect.setFromText ("glow,3,80ffffff");
    // Moving from one effect to another must replace the attached filter, since a JUCE component
    // holds a single effect pointer.
    component->applyEffect();
    EXPECT_STREQ (kindOf (component->getAttachedEffect()), "glow");

    // The effect text is still there; lowering the flag alone makes the style count as having no
    // effect, and the old glow has to come off the widget.
    component->describedStyle.effect.isSet = false;
    component->reapplyEffect();
    EXPECT_STREQ (kindOf (component->getAttachedEffect()), "none");
}

// Cursor -----------------------------------------------------------------------------------

TEST (LayoutComponentCursor, AChildReadingFromParentTakesTheParentsCursorAndHandsItFurtherDown)
{
    auto parent = makeComponent ({}, "parent");
    auto& child = addChild (*parent, styleWith ({ { "cursor", "FromParent" } }), "child");
    auto& grandchild = addChild (child, styleWith ({ { "cursor", "FromParent" } }), "grandchild");
    auto& own = addChild (*parent, styleWith ({ { "cursor", "CrosshairCursor" } }), "own");

    // The name travels down one level at a time: child reads from its parent and takes it, then
    // grandchild takes it from child. The component named own has a cursor of its own, so the
    // change stops there.
    parent->setCursor ("PointingHandCursor");

    for (auto* c : { parent.get(), &child, &grandchild })
    {
        // The described style itself is rewritten, so "FromParent" is replaced by the actual
        // cursor name. That is what lets the next level down read a usable name.
        EXPECT_EQ (c->describedStyle.cursor.toString(), "PointingHandCursor") << c->getComponentID();
        EXPECT_TRUE (c->getContent()->getMouseCursor() == juce::MouseCursor::PointingHandCursor) << c->getComponentID();
    }
    EXPECT_EQ (own.describedStyle.cursor.toString(), "CrosshairCursor");
    EXPECT_TRUE (own.getContent()->getMouseCursor() == juce::MouseCursor::CrosshairCursor);
}

TEST (LayoutComponentCursor, AChildAddedLaterUnderASetCursorTakesIt)
{
    auto parent = makeComponent (styleWith ({ { "cursor", "DraggingHandCursor" } }), "parent");
    EXPECT_TRUE (parent->getContent()->getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    // The reverse order of the test above: the parent already has its cursor, so the child must
    // look it up when it is added instead of waiting for a change.
    auto& child = addChild (*parent, styleWith ({ { "cursor", "FromParent" } }), "child");
    EXPECT_EQ (child.describedStyle.cursor.toString(), "DraggingHandCursor");

    auto unset = makeComponent ({}, "unset");
    EXPECT_TRUE (unset->getContent()->getMouseCursor() == juce::MouseCursor::NormalCursor);
}

// Viewport and scroll bars -----------------------------------------------------------------

TEST (LayoutComponentViewport, OverflowSetFalseGivesNoViewportWhateverOverflowVisibleSays)
{
    auto component = makeComponent (styleWith ({ { "overflow", "false" }, { "overflow-visible", "true" } }), "flat");
    EXPECT_EQ (component->getViewport(), nullptr);
    auto& child = addChild (*component, {}, "child");
    // Without a viewport there is no proxy either, so children go straight into the component.
    EXPECT_EQ (child.getParentComponent(), component.get());
}

TEST (LayoutComponentViewport, ChildrenOfAScrollingComponentLiveInTheProxyAndAreStillListed)
{
    auto component = makeComponent (styleWith ({ { "overflow", "true" } }), "list");
    auto* viewport = component->getViewport();
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (component->getIndexOfChildComponent (viewport), component->getNumChildComponents() - 1) << "frontmost";
    EXPECT_EQ (viewport->getViewedComponent(), component->getProxy());
    EXPECT_EQ (component->getProxy()->getComponentID(), "proxy");

    auto& a = addChild (*component, {}, "a");
    auto& b = addChild (*component, {}, "b");
    // The test added both children to the component, which passed them on to the proxy. The child
    // list below therefore has to be read through the proxy, while callers still ask the
    // component.
    EXPECT_EQ (a.getParentComponent(), component->getProxy());
    EXPECT_EQ (b.getParentComponent(), component->getProxy());
    ASSERT_EQ (component->getNumChildLayoutComponents(), 2);
    EXPECT_EQ (component->getChildLayoutComponent (0), &a);
    EXPECT_EQ (component->getChildLayoutComponent (1), &b);
    // Indices past either end give null, so a caller may probe without checking the count first.
    EXPECT_EQ (component->getChildLayoutComponent (2), nullptr);
    EXPECT_EQ (component->getChildLayoutComponent (-1), nullptr);
    EXPECT_TRUE (component->getProxy()->describedStyle.overflow.getValue()) << "the proxy carries its owner's style";
}

struct ScrollBarCase
{
    const char* name;
    // The component's height in pixels. The child is made three times as tall, so a vertical bar
    // is needed in each case.
    int height;
    // Half the height held between 12 and 20: height 10 gives 5 and is raised to 12, 30 gives 15,
    // and 100 gives 50 and is cut to 20.
    int thickness;
};

void PrintTo (const ScrollBarCase& c, std::ostream* os) { *os << c.name; }

class LayoutComponentScrollBars : public ::testing::TestWithParam<ScrollBarCase>
{
};

TEST_P (LayoutComponentScrollBars, ABarNeededIsHalfTheHeightThickBetween12And20AndWidensThePadding)
{
    const auto& c = GetParam();
    auto component = makeComponent (styleWith ({ { "overflow", "true" }, { "padding-right", "4" } }), "list");
    // The width of 50 fits in the component's 100, so only the vertical bar has a reason to
    // appear.
    addChild (*component, {}, "tall").setBounds (0, 0, 50, c.height * 3);

    component->setBounds (0, 0, 100, c.height);
    auto* viewport = component->getViewport();
    EXPECT_TRUE (viewport->isVerticalScrollBarShown());
    EXPECT_FALSE (viewport->isHorizontalScrollBarShown());
    EXPECT_EQ (viewport->getScrollBarThickness(), c.thickness);
    // The bar's room is added to the padding the style asked for: at height 30 that is 4 + 15 =
    // 19.
    EXPECT_EQ (component->describedStyle.paddingRight.getValue(), 4 + c.thickness);

    component->getChildLayoutComponent (0)->setSize (50, c.height / 2);
    // One pixel taller because JUCE ignores setBounds() with unchanged bounds. The same height
    // would not trigger the resize in which the bar is reconsidered and the extra padding removed.
    component->setBounds (0, 0, 100, c.height + 1);
    EXPECT_FALSE (viewport->isVerticalScrollBarShown());
    EXPECT_EQ (component->describedStyle.paddingRight.getValue(), 4) << "the padding given for the bar is taken back";
}

INSTANTIATE_TEST_SUITE_P (Heights, LayoutComponentScrollBars,
                          ::testing::Values (ScrollBarCase { "Height10", 10, 12 }, ScrollBarCase { "Height24", 24, 12 },
                                             ScrollBarCase { "Height30", 30, 15 }, ScrollBarCase { "Height40", 40, 20 },
                                             ScrollBarCase { "Height100", 100, 20 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LayoutComponentViewport, ScrollBarsStayHiddenWhenOverflowVisibleIsFalse)
{
    auto component = makeComponent (styleWith ({ { "overflow", "true" }, { "overflow-visible", "false" } }), "list");
    // Far larger than the component both ways, so either bar would show if bars were allowed. As
    // none does, the right padding must not grow either.
    addChild (*component, {}, "wide").setBounds (0, 0, 400, 400);
    component->setBounds (0, 0, 100, 100);
    EXPECT_FALSE (component->showScrollBars);
    EXPECT_FALSE (component->getViewport()->isVerticalScrollBarShown());
    EXPECT_FALSE (component->getViewport()->isHorizontalScrollBarShown());
    EXPECT_EQ (component->describedStyle.paddingRight.getValue(), 0);
}

TEST (LayoutComponentViewport, AnAlignmentStartingWithLeftPutsTheVerticalBarOnTheLeft)
{
    auto left = makeComponent (styleWith ({ { "overflow", "true" }, { "overflow-align", "left top" } }), "left");
    // Leaves the alignment unset, so its default "right top" applies and the bar goes to the
    // right.
    auto right = makeComponent (styleWith ({ { "overflow", "true" } }), "right");
    EXPECT_FALSE (left->getViewport()->isVerticalScrollbarOnTheRight());
    EXPECT_TRUE (right->getViewport()->isVerticalScrollbarOnTheRight());
}

TEST (LayoutComponentViewport, TheScrollStepIsTheSizeOfTheFirstChild)
{
    auto component = makeComponent (styleWith ({ { "overflow", "true" } }), "list");
    addChild (*component, {}, "row0").setBounds (0, 0, 80, 24);
    addChild (*component, {}, "row1").setBounds (0, 24, 80, 30);
    // Called by hand so that the step sizes are worked out after both rows have their bounds. The
    // first row's height 24 becomes the vertical step and its width 80 the horizontal one; the
    // second row's 30 plays no part.
    component->childBoundsChanged (component->getViewport());
    EXPECT_EQ (component->getViewport()->getVerticalScrollBar().getSingleStepSize(), 24.0);
    EXPECT_EQ (component->getViewport()->getHorizontalScrollBar().getSingleStepSize(), 80.0);
}

TEST (LayoutComponentViewport, TheViewPositionIsRestoredFromTheRelativeScroll)
{
    auto component = makeComponent (styleWith ({ { "overflow", "true" } }), "list");
    addChild (*component, {}, "tall").setBounds (0, 0, 100, 1000);
    component->getProxy()->setSize (100, 1000);
    // The scroll position is kept as a fraction of the content's full height: 0.5 * 1000 = 500.
    // Taken from the scrollable range of 900 it would have been 450.
    component->relativeScrollY = 0.5f;
    // Resizing is what restores the position, so the content must have its height and the fraction
    // must be set before this call.
    component->setBounds (0, 0, 100, 100);
    EXPECT_EQ (component->getViewport()->getViewPositionY(), 500);
}

// Template arguments -----------------------------------------------------------------------

TEST (LayoutComponentTemplates, TheSameArgumentsTwiceChangeNothingTheSecondTime)
{
    RecordingHost host;
    juce::StringArray events;
    RecordingListener listener (events, "l");
    auto component = makeComponent ({}, "pad");
    component->describedStyle.classes.addTokens ("pad-{{n}} lit", false);
    component->onClick.setText ("press({{n}})");
    component->addListener (&listener);
    host.calls.clear();

    juce::StringPairArray arguments;
    arguments.set ("n", "3");
    // True means that some text changed. The class "pad-{{n}}" becomes "pad-3", which calls for
    // one re-styling; the id holds no argument, so the host sees no registration calls.
    EXPECT_TRUE (component->applyTemplateArguments (arguments));
    EXPECT_EQ (component->describedStyle.classes.joinTexts(), "pad-3, lit");
    EXPECT_EQ (component->onClick.getText(), "press(3)");
    EXPECT_EQ (host.calls, juce::StringArray ("reapply pad"));
    EXPECT_EQ (events, juce::StringArray ("l StyleChanged"));

    // The values are already in place, so the call reports false and neither host nor listener
    // hears of it. Both counts stay at one.
    EXPECT_FALSE (component->applyTemplateArguments (arguments));
    EXPECT_EQ (host.calls.size(), 1);
    EXPECT_EQ (events.size(), 1);
}

TEST (LayoutComponentTemplates, ATemplatedIdIsReRegisteredUnderItsResolvedName)
{
    RecordingHost host;
    auto component = makeComponent ({}, "pad{{n}}");
    host.calls.clear();

    EXPECT_TRUE (component->setTemplateArgument ("n", "7"));
    EXPECT_EQ (component->getComponentID(), "pad7");
    EXPECT_EQ (component->getName(), "[pad7]");
    // The old name has to be unregistered before the id changes, since the host knows the
    // component by it. Re-styling comes last, under the new name.
    EXPECT_EQ (host.calls, juce::StringArray ({ "unregister pad{{n}} tree", "register pad7 now", "reapply pad7" }));

    host.calls.clear();
    EXPECT_TRUE (component->setTemplateArgument ("n", "8")) << "the id keeps its template";
    EXPECT_EQ (component->getComponentID(), "pad8");
    // The component leaves under the name it was last registered with, pad7, and not under the
    // template it is resolved from.
    EXPECT_EQ (host.calls[0], "unregister pad7 tree");
}

TEST (LayoutComponentTemplates, ArgumentsReachChildrenAndWidgetsAndVisibilitySurvivesRestyling)
{
    RecordingHost host;
    auto parent = makeComponent ({}, "row");
    auto& child = addChild (*parent, {}, "cell");
    // The caption belongs to the widget and the handler to the child, so one argument given to the
    // parent has to get through two levels to change both.
    widgetOf (child).caption.setText ("{{title}}");
    child.onLMouseUp.setText ("open('{{title}}')");
    parent->describedStyle.visible.setValue (false);

    EXPECT_TRUE (parent->setTemplateArgument ("title", "Drums"));
    EXPECT_EQ (widgetOf (child).caption.getText(), "Drums");
    EXPECT_EQ (child.onLMouseUp.getText(), "open('Drums')");
    EXPECT_FALSE (parent->describedStyle.visible.getValue()) << "the host's re-styling set it visible";

    juce::StringArray names;
    parent->collectTemplateArgumentNames (names);
    // The name is listed once for each place that uses it, here the caption and the mouse handler,
    // so repeats are kept. It is still found after the argument was filled in, because the
    // templates are retained.
    EXPECT_EQ (names, juce::StringArray ({ "title", "title" }));
}

TEST (LayoutComponentTemplates, ArgumentsNobodyUsesChangeNothing)
{
    RecordingHost host;
    auto component = makeComponent ({}, "plain");
    host.calls.clear();
    // No text uses this argument, so nothing is re-registered or re-styled for it.
    EXPECT_FALSE (component->setTemplateArgument ("unused", "1"));
    EXPECT_TRUE (host.calls.isEmpty());
}

// Data sources -----------------------------------------------------------------------------

class LayoutComponentDataSources : public ::testing::Test
{
protected:
    // The registry is shared by the whole process. Dropping it before and after each test keeps
    // sources and placeholders from one test out of the next.
    LayoutComponentDataSources() { DataSourceRegistry::deleteInstance(); }
    ~LayoutComponentDataSources() override { DataSourceRegistry::deleteInstance(); }

    // Builds a source with the entries e0, e1 and so on. The caller owns it while the registry is
    // handed only a reference, so a registered source must be unregistered before it is destroyed.
    static std::unique_ptr<DataSource> makeSource (const juce::String& uri, int entries)
    {
        auto source = std::make_unique<DataSource> (uri, 0, 0);
        for (int i = 0; i < entries; ++i)
        {
            juce::NamedValueSet entry;
            entry.set ("default", "e" + juce::String (i));
            source->addEntry (entry);
        }
        return source;
    }
};

TEST_F (LayoutComponentDataSources, ABindingMadeBeforeTheSourceExistsReachesItWhenItIsRegistered)
{
    auto component = makeComponent ({}, "list");
    auto& widget = widgetOf (*component);
    component->dataSource = "data://later";
    // No source has this name yet, so the widget is bound to a placeholder with no entries. That
    // is the 0 in the first log entry.
    component->bindDataSource();

    auto& registry = DataSourceRegistry::getInstance();
    EXPECT_TRUE (registry.isPlaceholder (*widget.getDataSource()));
    EXPECT_EQ (widget.log->calls, juce::StringArray ("changed data://later 0"));

    auto real = makeSource ("data://later", 2);
    // Registering the real source moves the placeholder's listeners over to it. The widget first
    // hears of the replacement and then of a change with the two real entries, without being bound
    // again.
    ASSERT_TRUE (registry.registerDataSource (*real));
    EXPECT_EQ (widget.getDataSource(), real.get());
    EXPECT_EQ (widget.log->calls, juce::StringArray ({ "changed data://later 0", "replaced by data://later", "changed data://later 2" }));

    component->unbindDataSource();
    EXPECT_FALSE (real->hasListener (widget));
    registry.unregisterSource (*real);
}

TEST_F (LayoutComponentDataSources, SeveralSourcesAreShownAsOneVirtualSource)
{
    auto& registry = DataSourceRegistry::getInstance();
    auto a = makeSource ("data://a", 3);
    auto b = makeSource ("data://b", 2);
    registry.registerDataSource (*a);
    registry.registerDataSource (*b);

    auto component = makeComponent ({}, "list");
    auto& widget = widgetOf (*component);
    component->dataSource = "data://a,data://b";
    component->bindDataSource();

    auto* virtualSource = component->getVirtualDataSource();
    ASSERT_NE (virtualSource, nullptr);
    EXPECT_EQ (widget.getDataSource(), virtualSource);
    ASSERT_EQ (virtualSource->getSources().size(), 2u);
    EXPECT_EQ (virtualSource->getSources()[0], a.get());
    EXPECT_EQ (virtualSource->getSources()[1], b.get());
    // Each source counts for its own entries plus one more, which gives 7, the same number the
    // widget logs when it is bound.
    EXPECT_EQ (virtualSource->getNumEntries(), 3 + 1 + 2 + 1);
    EXPECT_EQ (widget.log->calls[0], "changed data://a,data://b 7") << "the widget reads the entries when it is bound";

    auto blank = makeComponent ({}, "blank");
    // The blank after the comma stays part of the second name. No source is registered under it,
    // so the virtual source gets a placeholder there instead of b.
    blank->dataSource = "data://a, data://b";
    blank->bindDataSource();
    ASSERT_EQ (blank->getVirtualDataSource()->getSources().size(), 2u);
    EXPECT_EQ (blank->getVirtualDataSource()->getSources()[1]->getName(), " data://b") << "names are not trimmed";
    EXPECT_TRUE (registry.isPlaceholder (*blank->getVirtualDataSource()->getSources()[1]));
    // This component listens to a as well, so it must go before the check that a has no listeners
    // left.
    blank.reset();

    component.reset();
    EXPECT_TRUE (a->getListeners().empty()) << "the virtual source went with the component";
    registry.unregisterSource (*a);
    registry.unregisterSource (*b);
}

TEST_F (LayoutComponentDataSources, DeletingABoundComponentLeavesNoListenerOnItsSource)
{
    auto& registry = DataSourceRegistry::getInstance();
    auto source = makeSource ("data://fonts", 1);
    registry.registerDataSource (*source);
    {
        auto component = makeComponent ({}, "fonts");
        component->dataSource = "data://fonts";
        component->bindDataSource();
        // Makes sure that a listener was there at all, so that the empty list after the block
        // means something.
        EXPECT_EQ (source->getListeners().size(), 1u);
    }
    EXPECT_TRUE (source->getListeners().empty());
    registry.unregisterSource (*source);
}

// Control values ---------------------------------------------------------------------------

TEST (LayoutComponentControls, AValueDispatchedReachesTheWidgetAndTextUnderATextWidthRelaysOut)
{
    RecordingHost host;
    auto parent = makeComponent ({}, "panel");
    auto& label = addChild (*parent, styleWith ({ { "width", "text" } }), "label");
    // The rest of the test depends on the width being sized by the text; a width in pixels would
    // ask for no new layout.
    ASSERT_EQ (label.describedStyle.width.getKind(), LayoutPosition::text);
    host.calls.clear();

    control::ControlAddress address;
    label.dispatchControlValue (address, control::ControlValue::integer (5));
    EXPECT_TRUE (host.calls.isEmpty()) << "only a text can change a text-sized width";
    label.dispatchControlValue (address, control::ControlValue::string ("Long name"));
    // The request names the parent, because a wider label can also move the components around it.
    EXPECT_EQ (host.calls, juce::StringArray ("layout panel immediate"));
    // Both values reached the widget, including the integer that left the layout alone.
    EXPECT_EQ (widgetOf (label).log->calls.size(), 2);
    EXPECT_EQ (label.getControlValue (address).toString(), control::ControlValue::string ("Long name").toString());

    // A component without a widget has no value to report and answers with NoType instead of
    // failing.
    LayoutComponent bare (nullptr, nullptr, nullptr, false);
    EXPECT_EQ (bare.getControlValue (address).getType(), control::ControlValue::NoType);
}

TEST (LayoutComponentControls, TheWidgetHearsWhenItsComponentIsAddedAndLaidOut)
{
    auto component = makeComponent ({}, "x");
    // Both notices are called directly here, with no parent or layout manager involved, so the log
    // shows only that the component passes them on to its widget in the order given.
    component->notifyAddedToParent();
    component->notifyLaidOut();
    EXPECT_EQ (widgetOf (*component).log->calls, juce::StringArray ({ "addedToParent", "layoutComputed" }));
}
} // namespace layout_component_test
