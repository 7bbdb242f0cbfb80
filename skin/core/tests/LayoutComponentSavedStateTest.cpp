/*
 * Checks that a component's position, size and desktop mode survive being saved as XML text and
 * read back, and that restored bounds land on a display that exists. Saving starts from the
 * displayed style, or from desktopBounds while the component covers a display; restoring writes
 * the described style and desktopBounds. The tests either go through getPersistentState or hand
 * restorePersistentState a document built by stateOf. The display list is state shared by the
 * whole process, so tests that set one must clear it again.
 */
#include "skin/core/DesktopPlacement.h"
#include "skin/core/LayoutComponent.h"

#include "skin/core/tests/LayoutComponentTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace layout_component_saved_state_test
{
using layout_component_test::RecordingWidget;
using sorvane::DesktopPlacement;
using sorvane::LayoutComponent;

// Sets only the displayed style, which is what saving reads; the component's real bounds stay as
// they were.
void show (LayoutComponent& c, int x, int y, int width, int height)
{
    c.displayedStyle.xPosition.setValue (x);
    c.displayedStyle.yPosition.setValue (y);
    c.displayedStyle.width.setValue (width);
    c.displayedStyle.height.setValue (height);
}

/** The saved values as the settings document holds them. */
struct Saved
{
    int x, y, width, height, mode;
};

// Uses the same five keys that getPersistentState writes, so a test can restore values that no
// component has saved, such as a negative width.
std::unique_ptr<juce::XmlElement> stateOf (const Saved& s, const char* tag = "panel")
{
    juce::PropertySet state;
    state.setValue ("displayedStyle.xPosition", s.x);
    state.setValue ("displayedStyle.yPosition", s.y);
    state.setValue ("displayedStyle.width", s.width);
    state.setValue ("displayedStyle.height", s.height);
    state.setValue ("describedStyle.isOnDesktop", s.mode);
    return state.createXml (tag);
}

class SavedState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        component = std::make_unique<LayoutComponent> (new RecordingWidget(), nullptr, nullptr, true);
        component->setName ("panel");
    }
    // The display list is static and would otherwise carry over into the next test.
    void TearDown() override { DesktopPlacement::setDisplayList ({}); }

    static void useDisplayCount (int count)
    {
        // The count is captured by value because the function is called after useDisplayCount has
        // returned. Displays stand side by side: a count of 2 gives x ranges 0 to 1000 and 1000 to
        // 2000, the first being the main one.
        DesktopPlacement::setDisplayList ([count]
                                          {
                                              std::vector<DesktopPlacement::Display> displays;
                                              for (int i = 0; i < count; ++i)
                                                  displays.push_back ({ { i * 1000, 0, 1000, 800 }, i == 0 });
                                              return displays;
                                          });
    }

    // Holds only for a component on which the test has set none of these values, since it looks at
    // the flags and not at a change.
    void expectUntouched() const
    {
        const auto& declared = component->describedStyle;
        EXPECT_FALSE (declared.x.isSet);
        EXPECT_FALSE (declared.y.isSet);
        EXPECT_FALSE (declared.width.isSet);
        EXPECT_FALSE (declared.height.isSet);
        EXPECT_FALSE (declared.isOnDesktop.isSet);
        EXPECT_TRUE (component->desktopBounds.isEmpty());
    }

    std::unique_ptr<LayoutComponent> component;
};

TEST_F (SavedState, AComponentNeverLaidOutHasNone)
{
    EXPECT_TRUE (component->getPersistentState().isEmpty());
    // A height of zero counts as not laid out, even with a width and a position.
    show (*component, 10, 20, 120, 0);
    EXPECT_TRUE (component->getPersistentState().isEmpty());
}

TEST_F (SavedState, IsAnXmlDocumentOfTheDisplayedBoundsAndTheDeclaredMode)
{
    show (*component, 10, 20, 120, 80);
    const auto text = component->getPersistentState();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.contains ("DOCTYPE"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "panel");

    juce::PropertySet state;
    state.restoreFromXml (*xml);
    // Exactly five, so a value added to the saved state has to be added here and in stateOf too.
    EXPECT_EQ (state.getAllProperties().size(), 5);
    // The fallback of -1 tells a missing key from a saved zero. That matters most for the mode,
    // which is written as 0 although it was never declared.
    EXPECT_EQ (state.getIntValue ("displayedStyle.xPosition", -1), 10);
    EXPECT_EQ (state.getIntValue ("displayedStyle.yPosition", -1), 20);
    EXPECT_EQ (state.getIntValue ("displayedStyle.width", -1), 120);
    EXPECT_EQ (state.getIntValue ("displayedStyle.height", -1), 80);
    EXPECT_EQ (state.getIntValue ("describedStyle.isOnDesktop", -1), 0);
}

TEST_F (SavedState, ACoveringComponentSavesItsBoundsBeforeCovering)
{
    show (*component, 0, 0, 1600, 1200);
    component->describedStyle.isOnDesktop.setValue (2);
    // In mode 2 the displayed 1600 x 1200 is the covering size, so the bounds to come back to are
    // taken from this text instead.
    component->desktopBounds = "5 6 70 80";

    const auto xml = juce::parseXML (component->getPersistentState());
    ASSERT_NE (xml, nullptr);
    juce::PropertySet state;
    state.restoreFromXml (*xml);
    EXPECT_EQ (state.getIntValue ("displayedStyle.xPosition"), 5);
    EXPECT_EQ (state.getIntValue ("displayedStyle.yPosition"), 6);
    EXPECT_EQ (state.getIntValue ("displayedStyle.width"), 70);
    EXPECT_EQ (state.getIntValue ("displayedStyle.height"), 80);
    EXPECT_EQ (state.getIntValue ("describedStyle.isOnDesktop"), 2);
    // Saving also changes the component: the displayed style now holds the bounds from
    // desktopBounds, no longer the 1600 it was shown at.
    EXPECT_EQ (component->displayedStyle.width.getValue(), 70);
}

TEST_F (SavedState, RestoresIntoTheDeclaredStyleInPixels)
{
    useDisplayCount (1);
    show (*component, 10, 20, 120, 80);
    // Mode 3 saves from desktopBounds as mode 2 does, so 30 40 50 60 is expected below and not the
    // displayed 10 20 120 80.
    component->describedStyle.isOnDesktop.setValue (3);
    component->desktopBounds = "30 40 50 60";
    const auto xml = juce::parseXML (component->getPersistentState());

    LayoutComponent restored (new RecordingWidget(), nullptr, nullptr, true);
    // A percentage is declared first to show that restoring replaces the unit as well as the
    // number; otherwise the saved 50 would be read as 50%.
    restored.describedStyle.width.setFromText ("50%");
    restored.restorePersistentState (xml.get());

    const auto& declared = restored.describedStyle;
    EXPECT_TRUE (declared.x.isSet && declared.x.isPixels());
    EXPECT_EQ (declared.x.getValue(), 30);
    EXPECT_EQ (declared.y.getValue(), 40);
    EXPECT_TRUE (declared.width.isPixels());
    EXPECT_EQ (declared.width.getValue(), 50);
    EXPECT_EQ (declared.height.getValue(), 60);
    EXPECT_EQ (declared.isOnDesktop.getValue(), 3);
    EXPECT_EQ (restored.desktopBounds, "30 40 50 60");
}

TEST_F (SavedState, AComponentInItsParentStaysLaidOutThere)
{
    // Saved mode 0 leaves an undeclared mode undeclared, though the position is still restored.
    component->restorePersistentState (stateOf ({ 1, 2, 3, 4, 0 }).get());
    EXPECT_EQ (component->describedStyle.x.getValue(), 1);
    EXPECT_FALSE (component->describedStyle.isOnDesktop.isSet);

    // With a mode already declared, the saved 0 must overwrite it, or the component would keep
    // covering a display.
    component->describedStyle.isOnDesktop.setValue (2);
    component->restorePersistentState (stateOf ({ 1, 2, 3, 4, 0 }).get());
    EXPECT_TRUE (component->describedStyle.isOnDesktop.isSet);
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 0);
}

TEST_F (SavedState, WithoutWidthOrHeightOrDocumentNothingIsRestored)
{
    component->restorePersistentState (nullptr);
    expectUntouched();
    // Zero width, zero height and a negative width are each refused as a whole: the valid position
    // and mode beside them are not taken either. One component serves for all the cases, as each
    // must leave it unchanged.
    for (const auto& saved : { Saved { 1, 2, 0, 4, 1 }, Saved { 1, 2, 3, 0, 1 }, Saved { 1, 2, -3, 4, 1 } })
    {
        component->restorePersistentState (stateOf (saved).get());
        expectUntouched();
    }
    // An element without any properties has no width or height to read and is refused in the same
    // way.
    component->restorePersistentState (std::make_unique<juce::XmlElement> ("panel").get());
    expectUntouched();
}

struct ModeFourCase
{
    int displays;
    bool restored;
};

// Lets the test framework name the case in its output instead of printing raw bytes.
std::ostream& operator<< (std::ostream& out, const ModeFourCase& c) { return out << c.displays << " displays"; }

class ModeFour : public SavedState, public ::testing::WithParamInterface<ModeFourCase>
{
};

TEST_P (ModeFour, IsRestoredOnlyWithMoreThanOneDisplay)
{
    useDisplayCount (GetParam().displays);
    component->restorePersistentState (stateOf ({ 7, 8, 90, 100, 4 }).get());

    // With one display the whole state is dropped, bounds included, and not just the mode.
    if (! GetParam().restored)
    {
        expectUntouched();
        return;
    }
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 4);
    EXPECT_EQ (component->describedStyle.width.getValue(), 90);
    EXPECT_EQ (component->desktopBounds, "7 8 90 100");
}

INSTANTIATE_TEST_SUITE_P (SavedState, ModeFour,
                          ::testing::Values (ModeFourCase { 1, false }, ModeFourCase { 2, true }, ModeFourCase { 3, true }));

struct GoneDisplayCase
{
    const char* what;
    int displays;
    Saved saved;
    // Expected in the described style and, written as text, in desktopBounds.
    juce::Rectangle<int> restored;
};

std::ostream& operator<< (std::ostream& out, const GoneDisplayCase& c) { return out << c.what; }

class GoneDisplay : public SavedState, public ::testing::WithParamInterface<GoneDisplayCase>
{
};

// The displays are 1000 x 800 side by side, the first the main one.
TEST_P (GoneDisplay, AWindowSavedOnADisplayThatHasGoneComesBackOnTheMainOne)
{
    const auto& c = GetParam();
    useDisplayCount (c.displays);
    component->restorePersistentState (stateOf (c.saved).get());

    const auto& declared = component->describedStyle;
    EXPECT_EQ (juce::Rectangle<int> (declared.x.getValue(), declared.y.getValue(), declared.width.getValue(),
                                     declared.height.getValue()),
               c.restored);
    EXPECT_EQ (component->desktopBounds, DesktopPlacement::boundsText (c.restored));
    EXPECT_EQ (declared.isOnDesktop.getValue(), c.saved.mode);
}

// A window is moved when its centre is on no display. Saved at x 1200 and 300 wide, its centre is
// 1350; with one display ending at 1000 it is pushed back to 1000 - 300 = 700. At x 800 the centre
// is 950, so it stays although its right edge reaches 1100. A window larger than the display is
// cut to 1000 x 800. Mode 0 is exempt, since its position is relative to the parent.
INSTANTIATE_TEST_SUITE_P (
    SavedState, GoneDisplay,
    ::testing::Values (GoneDisplayCase { "on the second display while it is there", 2, { 1200, 100, 300, 200, 1 }, { 1200, 100, 300, 200 } },
                       GoneDisplayCase { "on the second display once it has gone", 1, { 1200, 100, 300, 200, 1 }, { 700, 100, 300, 200 } },
                       GoneDisplayCase { "centre still on the main display", 1, { 800, 100, 300, 200, 1 }, { 800, 100, 300, 200 } },
                       GoneDisplayCase { "above and left of every display", 1, { -500, -400, 300, 200, 1 }, { 0, 0, 300, 200 } },
                       GoneDisplayCase { "larger than the main display", 1, { 1100, 50, 1400, 900, 1 }, { 0, 0, 1000, 800 } },
                       GoneDisplayCase { "before it covered the display that has gone", 1, { 1200, 100, 300, 200, 2 }, { 700, 100, 300, 200 } },
                       GoneDisplayCase { "in mode 4 with two displays left", 2, { 2200, 100, 300, 200, 4 }, { 700, 100, 300, 200 } },
                       GoneDisplayCase { "inside its parent, where it is not on a display", 1, { 1200, 100, 300, 200, 0 }, { 1200, 100, 300, 200 } }));

TEST (DesktopPlacementFallback, BoundsOffEveryDisplayGoIntoTheMainDisplaysUserArea)
{
    using Area = juce::Rectangle<int>;
    struct Case
    {
        const char* what;
        std::vector<DesktopPlacement::Display> displays;
        Area bounds, expected;
    };
    // Neither display is the main one as declared; withMain returns a marked copy for the cases
    // that need one.
    const DesktopPlacement::Display left { { 0, 0, 1000, 800 }, false }, right { { 1000, 0, 1000, 800 }, false };
    auto withMain = [] (DesktopPlacement::Display d) { d.isMain = true; return d; };
    // The third rectangle is the user area, here 30 pixels short at the top and at the bottom.
    // Displays given without one are used in full.
    const DesktopPlacement::Display panelled { { 0, 0, 1000, 800 }, true, { 0, 30, 1000, 740 } };
    // The window is pushed to the nearest edge of the chosen display: from 2500 to 2000 - 300 =
    // 1700 on the right-hand one, and from -900 to 1000 when that display is merely first in the
    // list. With panels, y 0 becomes 30. With no displays there is nothing to fit into, so the
    // bounds come back unchanged.
    const Case cases[] {
        { "the main display when it is not the first", { left, withMain (right) }, { 2500, 100, 300, 200 }, { 1700, 100, 300, 200 } },
        { "the first display when none is the main one", { right, left }, { -900, 100, 300, 200 }, { 1000, 100, 300, 200 } },
        { "clear of the main display's panels", { panelled }, { 1200, 0, 300, 200 }, { 700, 30, 300, 200 } },
        { "on a display that is not the main one", { withMain (left), right }, { 1500, 100, 300, 200 }, { 1500, 100, 300, 200 } },
        { "without displays", {}, { 5000, 5000, 300, 200 }, { 5000, 5000, 300, 200 } },
    };
    for (const auto& c : cases)
    {
        // The function refers to the current case, so it must be replaced before the cases go out
        // of scope; the call after the loop does that for the last one.
        DesktopPlacement::setDisplayList ([&c] { return c.displays; });
        EXPECT_EQ (DesktopPlacement::onExistingDisplay (c.bounds), c.expected) << c.what;
    }
    DesktopPlacement::setDisplayList ({});
}

TEST_F (SavedState, ANameThatCannotBeATagStillReadsBack)
{
    useDisplayCount (2);
    LayoutComponent unnamed (nullptr, nullptr, nullptr, false);
    // A leading digit and a space are both invalid in an XML name, so the saved document needs
    // another tag.
    unnamed.setName ("2 panels");
    show (unnamed, 3, 4, 50, 60);
    const auto text = unnamed.getPersistentState();

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr) << text;
    EXPECT_TRUE (juce::XmlElement::isValidXmlName (xml->getTagName()));
    // The receiving component has a different name, so the tag does not decide whether a state is
    // accepted. The saved mode is 0, and desktopBounds is filled in all the same.
    component->restorePersistentState (xml.get());
    EXPECT_EQ (component->desktopBounds, "3 4 50 60");
}
} // namespace layout_component_saved_state_test
