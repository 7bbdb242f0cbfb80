// The "collapsibleBlock" on a page: its content shows in place while the widget has room
// for the content's declared size, else its placeholder button shows and the content moves
// into the popover box; the content tree goes with the widget.

#include "StagePageTestSupport.h"

#include "skin/core/LayoutComponentFactory.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableCollapsibleComponent.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableSplitterComponent.h"
#include "skin/widgets/StylableTableComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace stylable_collapsible_component_test
{
using quelbrane_testing::flushPostedMessages;
using sorvane::LayoutComponent;
using sorvane::StylableCollapsibleComponent;
using sorvane::StylableImageButtonComponent;
using stage_page_test::PageHarness;
using stage_page_test::SkinOnTheFly;

// The block is 300 x 50 and its content declares 250 x 40, so the content fits at first and a test
// collapses it by making the widget smaller.
const juce::String styles = R"(<box width="600" height="400"/><coll width="300" height="50"/>)"
                            R"(<inner width="250" height="40" background-color="ff00ff00"/><pb font-height="12"/>)"
                            R"(<pop width="260" height="60"/>)";

const juce::String standardChildren = R"(<placeholderButton class="pb">More</placeholderButton>)"
                                      R"(<contentBlock class="pop"><block id="inner" class="inner"/></contentBlock>)";

/** A page holding one collapsible block "fold" with the given children. */
class CollapsiblePage
{
public:
    // The skin is declared before the source, so its folder exists by the time openSkin() reads
    // it.
    explicit CollapsiblePage (const juce::String& children = standardChildren)
        : skin ({ { "application.xml", R"(<application><head><style>)" + styles + R"(</style></head><body class="box">)"
                                           R"(<collapsibleBlock id="fold" class="coll">)" + children
                                           + "</collapsibleBlock></body></application>" } }),
          source (PageHarness::openSkin (skin.folder.folder))
    {
        // Kept as a flag because GoogleTest's fatal assertions can't be used in a constructor;
        // each test asserts it before going on.
        loaded = harness->load (*source) == 0;
        // If the element is missing or holds another type, the pointer stays null.
        if (auto* wrapper = harness->find ("fold"))
            fold = dynamic_cast<StylableCollapsibleComponent*> (wrapper->getContent());
    }

    ~CollapsiblePage()
    {
        // The harness is declared first and would be destroyed last. Resetting it here takes the
        // page down while the source and the skin folder still exist, and the flush then runs what
        // that posted.
        harness.reset();
        flushPostedMessages();
    }

    std::unique_ptr<PageHarness> harness = std::make_unique<PageHarness>();
    SkinOnTheFly skin;
    std::unique_ptr<sorvane::SkinSourceFile> source;
    bool loaded = false;
    // Owned by the page inside the harness, so it is valid only as long as the harness is.
    StylableCollapsibleComponent* fold = nullptr;
};

TEST (CollapsibleBlock, WideEnoughShowsTheContentInPlace)
{
    CollapsiblePage page;
    ASSERT_TRUE (page.loaded);
    ASSERT_NE (page.fold, nullptr);
    EXPECT_EQ (page.fold->getTypeName(), "collapsibleBlock");

    auto* content = page.fold->getContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->id.getText(), "inner");
    // The popover exists even while the content shows in place; it is just empty, as the last
    // check of this test confirms.
    ASSERT_NE (page.fold->getPopover(), nullptr);
    ASSERT_NE (page.fold->getPlaceholderButton(), nullptr);
    EXPECT_EQ (page.fold->getPlaceholderButton()->getText(), "More");

    EXPECT_EQ (page.fold->getWidth(), 300);
    EXPECT_TRUE (page.fold->isShowingContent());
    // Content shown in place fills the widget's 300 x 50. Its declared 250 x 40 only decides
    // whether it fits.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 300, 50));
    EXPECT_FALSE (page.fold->getPlaceholderButton()->isVisible());
    EXPECT_EQ (page.fold->getPopover()->getContent(), nullptr);
}

TEST (CollapsibleBlock, TooNarrowShowsTheButtonAndPutsTheContentInThePopover)
{
    CollapsiblePage page;
    ASSERT_TRUE (page.loaded);
    auto* content = page.fold->getContent();
    auto* button = page.fold->getPlaceholderButton();

    // 200 is below the declared width of 250, so the widget collapses although the height would
    // still do.
    page.fold->setSize (200, 50);

    EXPECT_FALSE (page.fold->isShowingContent());
    EXPECT_EQ (page.fold->getPopover()->getContent(), content);
    // The same component moves into the box; it is not copied or rebuilt, so pointers to it stay
    // good across the change.
    EXPECT_EQ (content->getParentComponent(), page.fold->getPopover());
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 0, 200, 50));

    // Room again: the content comes back out of the box.
    page.fold->setSize (300, 60);
    EXPECT_TRUE (page.fold->isShowingContent());
    EXPECT_FALSE (button->isVisible());
    EXPECT_EQ (page.fold->getPopover()->getContent(), nullptr);
    // The content takes the widget's new size, not the one it had before it collapsed.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 300, 60));
}

struct RoomCase
{
    const char* name;
    const char* contentWidth;
    const char* contentHeight;
    // The size given to the widget, against which the declared texts above are compared.
    int width, height;
    bool fits;
};

class CollapsibleRoom : public ::testing::TestWithParam<RoomCase>
{
};

TEST_P (CollapsibleRoom, ComparesTheDeclaredValuesAsWritten)
{
    CollapsiblePage page;
    ASSERT_TRUE (page.loaded);
    // Changes the declared size of content that is already laid out, so the widget has to be asked
    // to compare again.
    auto& declared = page.fold->getContent()->describedStyle;
    declared.width.setFromText (GetParam().contentWidth);
    declared.height.setFromText (GetParam().contentHeight);

    page.fold->setSize (GetParam().width, GetParam().height);
    // setSize() calls resized() only when the size really changes. The widget already starts at
    // 300 x 50, so the cases with that size would keep the old decision without this direct call.
    page.fold->resized();

    EXPECT_EQ (page.fold->isShowingContent(), GetParam().fits);
    EXPECT_EQ (page.fold->getPlaceholderButton()->isVisible(), ! GetParam().fits);
}

// The comparison includes equality: 300 fits in 300 and 301 doesn't. A percentage is not resolved
// against a parent but compared by its number, so "100%" fits a width of 100 and fails at 99.
// "auto" sets no demand and fits even in 1 x 1.
INSTANTIATE_TEST_SUITE_P (Sizes, CollapsibleRoom,
                          ::testing::Values (RoomCase { "Smaller", "250", "40", 300, 50, true },
                                             RoomCase { "Equal", "300", "50", 300, 50, true },
                                             RoomCase { "OnePixelTooWide", "301", "50", 300, 50, false },
                                             RoomCase { "OnePixelTooHigh", "300", "51", 300, 50, false },
                                             RoomCase { "PercentComparesAsItsNumber", "100%", "40", 100, 50, true },
                                             RoomCase { "PercentTooWide", "100%", "40", 99, 50, false },
                                             RoomCase { "AutoAlwaysFits", "auto", "auto", 1, 1, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CollapsibleBlock, EmptyContentBlockMakesNoContentAndIgnoresResizes)
{
    CollapsiblePage page (R"(<placeholderButton class="pb">More</placeholderButton><contentBlock class="pop"/>)");
    ASSERT_TRUE (page.loaded);
    ASSERT_NE (page.fold, nullptr);
    auto* button = page.fold->getPlaceholderButton();
    ASSERT_NE (button, nullptr);
    // Remembered so the test can show that a resize without content leaves the button where it
    // was.
    const auto buttonBounds = button->getBounds();

    EXPECT_EQ (page.fold->getContent(), nullptr);
    EXPECT_EQ (page.fold->getPopover(), nullptr);
    page.fold->setSize (100, 20);
    EXPECT_EQ (button->getBounds(), buttonBounds);

    // A press of the button opens nothing.
    button->setState (juce::Button::buttonDown);
    // Calls the listener method directly, so the check doesn't depend on how setState() informs
    // its listeners.
    page.fold->buttonStateChanged (button);
    EXPECT_EQ (page.fold->getPopover(), nullptr);
    // Puts the button back to its normal state before the page is destroyed.
    button->setState (juce::Button::buttonNormal);
}

TEST (CollapsibleBlock, WithoutAPlaceholderTheCollapsedStateShowsNothing)
{
    CollapsiblePage page (R"(<contentBlock class="pop"><block id="inner" class="inner"/></contentBlock>)");
    ASSERT_TRUE (page.loaded);
    EXPECT_EQ (page.fold->getPlaceholderButton(), nullptr);

    // 100 is less than the content's declared 250, so the content leaves for the popover and there
    // is no button to take its place.
    page.fold->setSize (100, 50);

    EXPECT_FALSE (page.fold->isShowingContent());
    EXPECT_EQ (page.fold->getNumChildComponents(), 0);

    juce::Image image (juce::Image::ARGB, 100, 50, true);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        page.fold->paintEntireComponent (g, false);
    }
    // Samples every fifth pixel in both directions, 200 in all, and stops at the first one that
    // isn't transparent.
    for (int y = 0; y < 50; y += 5)
        for (int x = 0; x < 100; x += 5)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (CollapsibleBlock, ContentShownInPlaceIsDrawn)
{
    CollapsiblePage page;
    ASSERT_TRUE (page.loaded);
    juce::Image image (juce::Image::ARGB, 300, 50, true);
    {
        juce::Graphics g (image);
        page.fold->paintEntireComponent (g, false);
    }
    // The green comes from the content's own background colour, so the widget must have painted
    // its child.
    EXPECT_EQ (image.getPixelAt (150, 25), juce::Colour (0xff00ff00));
}

TEST (CollapsibleBlock, LaterPlaceholderReplacesTheEarlierOne)
{
    CollapsiblePage page (R"(<placeholderButton>One</placeholderButton><placeholderButton>Two</placeholderButton>)"
                          R"(<contentBlock><block id="inner" class="inner"/></contentBlock>)");
    ASSERT_TRUE (page.loaded);
    ASSERT_NE (page.fold->getPlaceholderButton(), nullptr);
    EXPECT_EQ (page.fold->getPlaceholderButton()->getText(), "Two");
    // The text alone would not show whether the first button is still there beneath the second, so
    // the buttons among the children are counted too.
    int buttons = 0;
    for (auto* child : page.fold->getChildren())
        buttons += dynamic_cast<StylableImageButtonComponent*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (buttons, 1);
}

TEST (CollapsibleBlock, ContentTreeGoesWithTheWidgetWhereverItShows)
{
    for (const bool collapsed : { false, true })
    {
        // Taken before the page is built and compared after the inner scope has destroyed it. A
        // layout component that outlives the page, including one from the replaced content block,
        // would make the two numbers differ.
        const int liveBefore = LayoutComponent::getNumLive();
        {
            CollapsiblePage page (standardChildren + R"(<contentBlock><block id="second"/><block id="third"/></contentBlock>)");
            ASSERT_TRUE (page.loaded);
            ASSERT_NE (page.fold->getContent(), nullptr);
            EXPECT_EQ (page.fold->getContent()->id.getText(), "second") << "a later content block replaces the earlier";
            // Replacing the content also takes the old tree out of the page, so its id can no
            // longer be found.
            EXPECT_EQ (page.harness->find ("inner"), nullptr);
            EXPECT_EQ (page.harness->find ("third"), nullptr) << "only the first element is the content";
            if (collapsed)
                page.fold->setSize (10, 10);
        }
        EXPECT_EQ (LayoutComponent::getNumLive(), liveBefore) << (collapsed ? "collapsed" : "in place");
    }
}

TEST (CollapsibleBlock, FactoryAnswersTheNewElementNames)
{
    sorvane::installWidgetPlugins();
    sorvane::LayoutComponentFactory factory;
    // The installer is static and would outlast this test, so it is emptied once the factory has
    // been built.
    sorvane::LayoutComponentFactory::setPluginInstaller ({});

    // createWidget() returns a plain pointer that the caller has to delete, hence the unique_ptr
    // around each result.
    const std::unique_ptr<juce::Component> fold (factory.createWidget ("collapsibleBlock"));
    const std::unique_ptr<juce::Component> splitter (factory.createWidget ("splitter"));
    const std::unique_ptr<juce::Component> table (factory.createWidget ("table"));
    const std::unique_ptr<juce::Component> button (factory.createWidget ("button"));
    EXPECT_NE (dynamic_cast<StylableCollapsibleComponent*> (fold.get()), nullptr);
    EXPECT_NE (dynamic_cast<sorvane::StylableSplitterComponent*> (splitter.get()), nullptr);
    EXPECT_NE (dynamic_cast<sorvane::StylableTableComponent*> (table.get()), nullptr);
    // A counter-check: another element name must not come out as a splitter.
    EXPECT_EQ (dynamic_cast<sorvane::StylableSplitterComponent*> (button.get()), nullptr);
    // Names are matched with their case, so a capital letter makes the name unknown and the result
    // null.
    EXPECT_EQ (factory.createWidget ("Table"), nullptr);
}
} // namespace stylable_collapsible_component_test
