// The stage skin (skins/stage) loaded whole by the layout manager into real block widgets:
// where every block lands, what its classes give it, which elements are built at all, what
// the console is told, and what the page looks like.

#include "StagePageTestSupport.h"

#include "skin/core/LookAndFeelCache.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace stage_page_test
{
using sorvane::LayoutComponent;
using sorvane::LayoutManager;

class StagePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        skin = harness.openSkin (stageFolder());
        ASSERT_EQ (harness.load (*skin), 0);
        ASSERT_NE (harness.manager().getRootComponent(), nullptr);
    }

    LayoutComponent& component (const juce::String& id)
    {
        auto* found = harness.find (id);
        if (found == nullptr)
            throw std::runtime_error ("no component " + id.toStdString());
        return *found;
    }

    juce::Colour background (const juce::String& id) { return component (id).getDeclaredStyle().backgroundColor.getValue(); }

    PageHarness harness;
    std::unique_ptr<sorvane::SkinSourceFile> skin;
};

//==============================================================================
// Bounds, relative to the parent. The body is 480 x 320 (class "stage") with no padding,
// so its children lay out in 480 x 320. Rules: a percentage is of the parent's inner size
// (its size less its paddings); margins come off the size, then move the box; "auto" sizes
// share what the fixed sizes of a flow leave; "left"/"right" flows add the widths of the
// preceding siblings of the same flow; "center" puts the middle on the parent's middle.

struct BoundsCase
{
    const char* id;
    int x, y, w, h;
};

std::ostream& operator<< (std::ostream& out, const BoundsCase& c) { return out << c.id; }

class StagePageBounds : public StagePage, public ::testing::WithParamInterface<BoundsCase>
{
};

TEST_P (StagePageBounds, ComponentSitsWhereTheLayoutRulesPutIt)
{
    const auto& c = GetParam();
    auto& laidOut = component (c.id);
    EXPECT_EQ (laidOut.getBounds(), juce::Rectangle<int> (c.x, c.y, c.w, c.h));
    EXPECT_TRUE (laidOut.isVisible());
}

INSTANTIATE_TEST_SUITE_P (
    Stage, StagePageBounds,
    ::testing::Values (
        // Rows: x 0, width 100% of 480; heights and tops as the row classes write them.
        BoundsCase { "flowRow", 0, 0, 480, 40 },
        BoundsCase { "limitRow", 0, 40, 480, 30 },
        // Left flow auto | 100 | auto in 480: the two autos share 480 - 100 = 380, 190 each;
        // each starts where the widths before it end. Heights 100% of 40.
        BoundsCase { "flowA", 0, 0, 190, 40 },
        BoundsCase { "flowB", 190, 0, 100, 40 },
        BoundsCase { "flowC", 290, 0, 190, 40 },
        // Left flow auto (max 50) | auto | 10% (min 80) in 480: the 10% is 48, raised to 80,
        // and counts as fixed. Share (480 - 80) / 2 = 200: the max 50 is below it and
        // settles; the other auto gets (480 - 80 - 50) / 1 = 350. x: 0, 50, 50 + 350.
        BoundsCase { "limitA", 0, 0, 50, 30 },
        BoundsCase { "limitB", 50, 0, 350, 30 },
        BoundsCase { "limitC", 400, 0, 80, 30 },
        // The padded box: 200 x 100 at (0, 70), padding 10, so its inside is 180 x 80.
        BoundsCase { "padBox", 0, 70, 200, 100 },
        // 50% x 50% of 180 x 80 = 90 x 40, less margins 5 + 5: 80 x 30, at padding 10 +
        // margin 5 = (15, 15).
        BoundsCase { "padInner", 15, 15, 80, 30 },
        // x 20 + padding 10 = 30, raised to min-x 40; y 50% of 80 = 40, + padding 10 = 50.
        BoundsCase { "padBelow", 40, 50, 100, 20 },
        // The anchor box: 280 x 100 at (200, 70), no padding.
        BoundsCase { "anchorBox", 200, 70, 280, 100 },
        // Left and top flows with nothing before: (0, 0).
        BoundsCase { "anchorLeft", 0, 0, 40, 20 },
        // Right flow: 280 - 30 = 250; the next one also steps over the first: 280 - 50 - 30 = 200.
        BoundsCase { "anchorRight1", 250, 0, 30, 20 },
        BoundsCase { "anchorRight2", 200, 0, 50, 20 },
        // Bottom: height 25 less margin-bottom 5 = 20; y = 100 - 20 = 80, less the margin: 75.
        BoundsCase { "anchorBottom", 10, 75, 60, 20 },
        // Centre: 280 / 2 - 80 / 2 = 100 and 100 / 2 - 40 / 2 = 30.
        BoundsCase { "anchorCenter", 100, 30, 80, 40 },
        // Sized by its children (pixel sizes 60 x 30 and 40 x 20, no margins): the widths
        // add up to 100 and the heights to 50. The two flow from the left: 0, then 60.
        BoundsCase { "childBox", 0, 170, 100, 50 },
        BoundsCase { "childA", 0, 0, 60, 30 },
        BoundsCase { "childB", 60, 0, 40, 20 },
        // The include host, 150 x 50 at (100, 170), holds the two included meter bars, a
        // left flow of 60% and 40% of 150 (90 and 60), 50% of 50 high.
        BoundsCase { "includeHost", 100, 170, 150, 50 },
        BoundsCase { "meterLeft", 0, 0, 90, 25 },
        BoundsCase { "meterRight", 90, 0, 60, 25 },
        // The switch shows its first case, 100% of its 100 x 50 host.
        BoundsCase { "switchHost", 250, 170, 100, 50 },
        BoundsCase { "caseA", 0, 0, 100, 50 },
        // The feature box: 130 x 50 at (350, 170); the chips built (20 x 20 each) flow from
        // the left in document order, the ones not built taking no room.
        BoundsCase { "featureBox", 350, 170, 130, 50 },
        BoundsCase { "featureGated", 0, 0, 20, 20 },
        BoundsCase { "featureBoth", 20, 0, 20, 20 },
        BoundsCase { "disabledFalse", 40, 0, 20, 20 },
        BoundsCase { "platformStyled", 60, 0, 20, 20 },
        BoundsCase { "ghostStyled", 80, 0, 20, 20 },
        BoundsCase { "controlled", 100, 0, 20, 20 },
        // The bottom bar: 480 x 100 at (0, 220).
        BoundsCase { "bottomBar", 0, 220, 480, 100 },
        // 5% and 25% of 480 = 24 and 120; 10% and 80% of 100 = 10 and 80.
        BoundsCase { "svgStripes", 24, 10, 120, 80 },
        // Centred 60 x 60: 240 - 30 = 210, 50 - 30 = 20.
        BoundsCase { "svgDot", 210, 20, 60, 60 },
        // Height 80% of 100 = 80; width 100% of its own height = 80.
        BoundsCase { "svgSquare", 300, 10, 80, 80 },
        // Right and bottom, 40 x 40 less margins 8 + 8 = 24 x 24; x = 480 - 24 - margin 8
        // = 448, y = 100 - 24 - margin 8 = 68.
        BoundsCase { "svgCorner", 448, 68, 24, 24 }),
    [] (const auto& info) { return std::string (info.param.id); });

TEST_F (StagePage, BodyIsTheDeclaredSizeAndFillsTheWindowsContentArea)
{
    auto* root = harness.manager().getRootComponent();
    auto& window = harness.window;
    EXPECT_EQ (window.getContentComponent(), root);
    EXPECT_EQ (root->getLocalBounds(), juce::Rectangle<int> (0, 0, 480, 320));
    EXPECT_EQ (root->getBounds(), window.getContentComponentBorder().subtractedFrom (window.getLocalBounds()));
}

//==============================================================================
struct PresenceCase
{
    const char* id;
    bool built;
};

std::ostream& operator<< (std::ostream& out, const PresenceCase& c) { return out << c.id; }

class StagePagePresence : public StagePage, public ::testing::WithParamInterface<PresenceCase>
{
};

TEST_P (StagePagePresence, ElementIsBuiltOnlyWhenItsConditionsAllowIt)
{
    EXPECT_EQ (harness.find (GetParam().id) != nullptr, GetParam().built);
}

INSTANTIATE_TEST_SUITE_P (
    Stage, StagePagePresence,
    ::testing::Values (PresenceCase { "featureGated", true },   // feature on
                       PresenceCase { "featureHidden", false }, // notFeature on
                       PresenceCase { "featureMissing", false }, // feature that does not exist
                       PresenceCase { "featureBoth", true },    // feature on, notFeature off
                       PresenceCase { "disabledFalse", true },
                       PresenceCase { "disabledTrue", false },
                       PresenceCase { "disabledChild", false }, // the subtree goes too
                       PresenceCase { "caseB", true },          // hidden cases are built
                       PresenceCase { "caseC", true }),
    [] (const auto& info) { return std::string (info.param.id); });

//==============================================================================
TEST_F (StagePage, SwitchShowsItsFirstCaseUntilAScriptEngineShowsTheDefault)
{
    EXPECT_TRUE (component ("caseA").isVisible());
    EXPECT_FALSE (component ("caseB").isVisible());
    EXPECT_FALSE (component ("caseC").isVisible());
    EXPECT_FALSE (component ("caseB").getDeclaredStyle().visible.getValue());
    EXPECT_EQ (harness.manager().getSwitchStates().at ("mode"), "a");
    EXPECT_EQ (harness.manager().findSwitchCase ("mode", "c", nullptr), &component ("caseC"));
}

TEST_F (StagePage, IncludedModulesAddTheirBodiesWithTheirOwnParameters)
{
    auto& host = component ("includeHost");
    EXPECT_EQ (component ("meterLeft").getParentComponent(), &host);
    EXPECT_EQ (component ("meterRight").getParentComponent(), &host);
    EXPECT_EQ (host.getNumChildLayoutComponents(), 2);
    EXPECT_EQ (background ("meterLeft"), juce::Colour (0xff50c878));
    EXPECT_EQ (background ("meterRight"), juce::Colour (0xffc85050));
    EXPECT_EQ (harness.manager().getIncludedFiles(),
               juce::StringArray ({ "", "modules/meter.xml?_FILL_=ff50c878&_WIDTH_=60&_SIDE_=Left",
                                    "modules/meter.xml?_FILL_=ffc85050&_WIDTH_=40&_SIDE_=Right" }));
}

TEST_F (StagePage, ClassesGiveTheirPropertiesThroughInheritanceAndKeywords)
{
    // "fixed-w" inherits "flow-cell" then "accent", whose colour is the manifest's keyword.
    EXPECT_EQ (background ("flowB"), juce::Colour (0xff3c8dbc));
    EXPECT_EQ (component ("flowB").getDeclaredStyle().width.getValue(), 100);
    // "capped" inherits "auto-w", which inherits "flow-cell": three levels.
    const auto& capped = component ("limitA").getDeclaredStyle();
    EXPECT_TRUE (capped.width.isAuto());
    EXPECT_EQ (capped.maxWidth.getValue(), 50);
    EXPECT_EQ (capped.xPositionning.getValue(), 3); // "left"
    EXPECT_EQ (background ("limitA"), juce::Colour (0xff6a4c93));
    // The chip rule's misspelt property is left out; the rest of the rule applies.
    EXPECT_EQ (background ("featureGated"), juce::Colour (0xff777777));
    EXPECT_FALSE (component ("featureGated").getDeclaredStyle().color.isSet);
}

TEST_F (StagePage, PlatformPrefixedClassesApplyOnlyForThePlatformTheSkinsTarget)
{
    const auto& style = component ("platformStyled").getDeclaredStyle();
    EXPECT_EQ (style.backgroundColor.getValue(), juce::Colour (0xffe63946)); // "windows:win-accent"
    // The condition that held is gone from the name; the one that failed stays as written.
    EXPECT_EQ (style.classes.joinTexts(), "chip, win-accent, linux:linux-accent");
}

TEST_F (StagePage, LookAndFeelDocumentOfTheHeadIsInTheCatalogue)
{
    const auto* entry = sorvane::LookAndFeelCache::getInstance().findByName ("stage");
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (entry->definitions.find ("colorDefinitions:accent"), nullptr);
    EXPECT_EQ (*entry->definitions.find ("colorDefinitions:accent"), juce::Colour (0xff3c8dbc));
    // The colour naming a missing definition is there, opaque black.
    ASSERT_EQ (entry->colours.size(), 3u);
    EXPECT_EQ (entry->colours[2].second, juce::Colour (0xff000000));
}

TEST_F (StagePage, LookAndFeelsShowingTheStageAreColouredAgainByEachReload)
{
    juce::LookAndFeel_V4 lookAndFeel;
    auto& catalogue = sorvane::LookAndFeelCache::getInstance();
    catalogue.applyToLookAndFeel (lookAndFeel, "stage", false);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff1b2735));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff3c8dbc));

    lookAndFeel.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    ASSERT_FALSE (harness.manager().reloadSkin (true, false, true));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff1b2735));
    catalogue.forgetLookAndFeel (lookAndFeel);
}

TEST_F (StagePage, ParametersGivenToTheLoadReplaceTheManifestsKeywordsAndSurviveReloads)
{
    sorvane::SkinParameterValues values;
    values.keywords.set ("{{stageAccent}}", "ff102030");
    ASSERT_EQ (harness.manager().loadPage (skin.get(), 0, true, false, true, &values), 0);
    EXPECT_EQ (background ("flowB"), juce::Colour (0xff102030));

    ASSERT_FALSE (harness.manager().reloadSkin (true, false, true, -1, true));
    EXPECT_EQ (background ("flowB"), juce::Colour (0xff102030));
}

TEST_F (StagePage, ConsoleIsToldOfEachProblemOfThePageInReadingOrder)
{
    // Head first (the inline sheet, then the look-and-feel document), then the body.
    const std::vector<ConsoleLine> expected {
        { 3, "Unsupported style property: colour" },
        { 4, "Unknown color definition: colorDefinitions:missingShade" },
        { 3, "Using unknown style class: ghost-class" },
        { 3, "Using unregistered control: stageUnknownControl" },
    };
    EXPECT_EQ (harness.console, expected);
}

TEST_F (StagePage, ControlAddressStaysWithTheComponentThatCouldNotResolveIt)
{
    const auto& bindings = component ("controlled").getControlBindings();
    EXPECT_EQ (bindings.inputAddresses, juce::StringArray ("stageUnknownControl"));
    EXPECT_EQ (bindings.clickAddress, "stageUnknownControl");
}

//==============================================================================
// Reloads.

TEST_F (StagePage, ReloadsLeaveNoComponentOfAnEarlierPageAlive)
{
    const int afterFirstLoad = LayoutComponent::getNumLive();
    ASSERT_GT (afterFirstLoad, 40);
    for (int reload = 0; reload < 3; ++reload)
    {
        EXPECT_FALSE (harness.manager().reloadSkin (true, false, true)) << "reload " << reload;
        EXPECT_EQ (LayoutComponent::getNumLive(), afterFirstLoad) << "reload " << reload;
        EXPECT_EQ (component ("svgCorner").getBounds(), juce::Rectangle<int> (448, 68, 24, 24));
        EXPECT_EQ (background ("meterRight"), juce::Colour (0xffc85050));
        EXPECT_EQ (harness.manager().getIncludedFiles().size(), 3);
    }

    harness.manager().clearPage (true, true, true, false);
    EXPECT_EQ (harness.find ("flowA"), nullptr);
    LayoutManager::deleteInstance();
    EXPECT_EQ (LayoutComponent::getNumLive(), 0);
}

TEST_F (StagePage, ComponentMadeByCodeIsShownByTheElementOfItsIdThroughReloads)
{
    auto external = std::make_unique<juce::Component> ("external");
    harness.manager().registerNamedComponent (external.get(), "limitB");
    for (int reload = 0; reload < 2; ++reload)
    {
        ASSERT_FALSE (harness.manager().reloadSkin (true, false, true));
        auto& holder = component ("limitB");
        EXPECT_EQ (holder.getContent(), external.get()) << "reload " << reload;
        EXPECT_EQ (holder.getBounds(), juce::Rectangle<int> (50, 0, 350, 30));
        EXPECT_EQ (external->getBounds(), holder.getLocalBounds());
    }

    // Its owner may delete it while it shows: the page stays, without it.
    external.reset();
    EXPECT_EQ (component ("limitB").getContent(), nullptr);
    EXPECT_FALSE (harness.manager().reloadSkin (true, false, true));
    EXPECT_NE (component ("limitB").getContent(), nullptr);
}

TEST_F (StagePage, ReloadOfTheStylesAloneRestylesTheComponentsInPlace)
{
    auto* before = &component ("limitA");
    const int live = LayoutComponent::getNumLive();
    before->getDeclaredStyle().backgroundColor.setValue (juce::Colours::white);

    ASSERT_FALSE (harness.manager().reloadSkin (true, false, false));

    EXPECT_EQ (&component ("limitA"), before);
    EXPECT_EQ (LayoutComponent::getNumLive(), live);
    EXPECT_EQ (background ("limitA"), juce::Colour (0xff6a4c93));
    EXPECT_EQ (before->getBounds(), juce::Rectangle<int> (0, 0, 50, 30));
    EXPECT_EQ (harness.manager().getRootComponent()->getBounds(), juce::Rectangle<int> (0, 0, 480, 320));
}

TEST_F (StagePage, ReloadReadsTheStylesAgainWithoutDoublingTheConsole)
{
    harness.console.clear();
    ASSERT_FALSE (harness.manager().reloadSkin (true, false, true));
    EXPECT_EQ (harness.console.size(), 4u);
    EXPECT_EQ (background ("flowB"), juce::Colour (0xff3c8dbc));
}
} // namespace stage_page_test
