/*
 * Checks that a factory built after the widget plug-ins are installed turns element names into the
 * right widgets, and that the wrappers around them behave. The direct tests ask the factory for a
 * bare widget by name; the others go through make, which passes tag, id, text, XML and the
 * fixture's style to the factory and gets back a wrapper whose content is the widget. A test
 * therefore changes the shared style before it calls make. The last test bypasses the factory and
 * paints a wrapper's drop highlight into an image.
 */
#include "skin/widgets/WidgetPlugins.h"

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentPainter.h"
#include "skin/core/StyleVocabulary.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutComponentThatIsDragAndDropContainer.h"
#include "skin/widgets/StylableAudioTimelineComponent.h"
#include "skin/widgets/StylableEditComponent.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableProgressComponent.h"
#include "skin/widgets/tests/WidgetFactoryTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <ostream>
#include <string>

namespace widget_plugins_test
{
using sorvane::LayoutComponent;
using sorvane::LayoutComponentFactory;
using sorvane::LayoutComponentStyle;
using sorvane::LayoutComponentThatIsDragAndDropContainer;
using sorvane::StylableAudioTimelineComponent;
using sorvane::StylableEditComponent;
using sorvane::StylableGenericComponent;
using sorvane::StylableProgressComponent;

/** A factory made after the widget plug-ins were installed; the installer is withdrawn
    afterwards so that no other test's factory gets it by accident. */
class WidgetPlugins : public skin_widgets_test::WidgetFactoryTest
{
protected:
    // The factory returns a raw pointer that the caller must delete, so it is taken into a
    // unique_ptr at once. An element without a widget comes back as null, which leaves the result
    // empty and lets tests compare it with nullptr.
    std::unique_ptr<LayoutComponent> make (const juce::String& tag, const juce::String& id = {},
                                           const juce::String& text = {}, const juce::XmlElement* element = nullptr)
    {
        return std::unique_ptr<LayoutComponent> (
            factory->createComponent (tag, id, text, style, nullptr, nullptr, element, false));
    }

    LayoutComponentStyle style;
};

TEST_F (WidgetPlugins, FactoryMadeAfterInstallingKnowsItsWidgets)
{
    // The fixture's factory already exists here and keeps its plug-ins, so clearing the installer
    // affects only the factory built on the next line. That gives 29 plug-ins against 0 and shows
    // that the installer is consulted at construction.
    LayoutComponentFactory::setPluginInstaller ({});
    const LayoutComponentFactory withoutPlugins;

    EXPECT_EQ (factory->getNumPlugins(), 29);
    EXPECT_EQ (withoutPlugins.getNumPlugins(), 0);
    const std::unique_ptr<juce::Component> widget (factory->createWidget ("block"));
    // A dynamic_cast of null is null, so this one check fails both when no widget was made and
    // when it has another type.
    EXPECT_NE (dynamic_cast<StylableGenericComponent*> (widget.get()), nullptr);
    const std::unique_ptr<juce::Component> edit (factory->createWidget ("edit"));
    EXPECT_NE (dynamic_cast<StylableEditComponent*> (edit.get()), nullptr);
    const std::unique_ptr<juce::Component> button (factory->createWidget ("button"));
    EXPECT_NE (dynamic_cast<sorvane::StylableImageButtonComponent*> (button.get()), nullptr);
    const std::unique_ptr<juce::Component> progress (factory->createWidget ("progress"));
    EXPECT_NE (dynamic_cast<StylableProgressComponent*> (progress.get()), nullptr);
    const std::unique_ptr<juce::Component> timeline (factory->createWidget ("audioTimeline"));
    EXPECT_NE (dynamic_cast<StylableAudioTimelineComponent*> (timeline.get()), nullptr);
}

TEST_F (WidgetPlugins, ProgressElementIsAnInitialisedProgress)
{
    juce::XmlElement element ("progress");
    auto* param = element.createNewChildElement ("param");
    param->setAttribute ("name", "style");
    param->setAttribute ("value", "VumeterV");

    const auto wrapper = make ("progress", "level", {}, &element);

    ASSERT_NE (wrapper, nullptr);
    const auto* progress = dynamic_cast<StylableProgressComponent*> (wrapper->getContent());
    ASSERT_NE (progress, nullptr);
    EXPECT_EQ (progress->getName(), "level");
    // The look comes from the param child: "VumeterV" in the XML must already be the enum value
    // when make returns, with no further initialising call by the test.
    EXPECT_EQ (progress->getStyle(), StylableProgressComponent::vumeterV);
}

TEST_F (WidgetPlugins, BlockElementIsAnInitialisedBlockInAnOrdinaryWrapper)
{
    juce::XmlElement element ("block");
    auto* unit = element.createNewChildElement ("param");
    unit->setAttribute ("name", "unit");
    unit->setAttribute ("value", " bpm");

    const auto wrapper = make ("block", "tempo", "120", &element);

    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (dynamic_cast<LayoutComponentThatIsDragAndDropContainer*> (wrapper.get()), nullptr);
    const auto* block = dynamic_cast<StylableGenericComponent*> (wrapper->getContent());
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->getName(), "tempo");
    // The unit is appended as written, its leading space included: "120" and " bpm" show as "120
    // bpm". The wrapper keeps the bare "120", so the unit must not leak into its text.
    EXPECT_EQ (block->getText(), "120 bpm");
    EXPECT_EQ (wrapper->text, "120");
}

struct RootCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only letters and digits.
    const char* name;
    bool debug;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<< (std::ostream& out, const RootCase& c) { return out << c.name; }

// Adds the parameter through WithParamInterface because WidgetPlugins already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class WidgetPluginsRoot : public WidgetPlugins, public ::testing::WithParamInterface<RootCase>
{
};

TEST_P (WidgetPluginsRoot, PageBodyIsABlockInTheRootWrapper)
{
    // Set before make, which hands the style to the factory. The root wrapper and the block
    // content must come out the same with debug on or off.
    style.debug.setValue (GetParam().debug);

    const auto wrapper = make ("body", "page");

    ASSERT_NE (wrapper, nullptr);
    EXPECT_NE (dynamic_cast<LayoutComponentThatIsDragAndDropContainer*> (wrapper.get()), nullptr);
    EXPECT_NE (dynamic_cast<StylableGenericComponent*> (wrapper->getContent()), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Body, WidgetPluginsRoot,
                          ::testing::Values (RootCase { "Plain", false }, RootCase { "Debug", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (WidgetPlugins, EveryElementNameOfTheVocabularyMakesAWidgetOfThatName)
{
    // The element table in its order; each name must be answered by a widget that calls
    // itself by that name (the factory matches names exactly, first plug-in first).
    const char* const names[] = { "empty", "debug-block", "block", "debug-edit", "edit", "debug-button", "button",
                                  "slider-rotary-drawable", "slider-rotary", "slider-vertical", "slider-horizontal",
                                  "debug-slider-vertical", "debug-slider-horizontal", "debug-slider-rotary",
                                  "concentricCircles", "pad", "native", "nativeDraggable", "progress", "splitter",
                                  "shadow", "colorpicker", "imageColorPicker", "fileIcon", "collapsibleBlock",
                                  "audioTimeline", "webbrowser", "canvas", "table" };

    // Together with the loop this works in both directions: the loop finds a widget for each
    // listed name, and the equal count leaves no room for a plug-in the list lacks. A new plug-in
    // needs its name here and the count of 29 in the first test raised.
    EXPECT_EQ (factory->getNumPlugins(), (int) std::size (names));
    for (const char* name : names)
    {
        // Adds the current name to a failure message, since the checks below read the same for
        // each pass.
        SCOPED_TRACE (name);
        const std::unique_ptr<juce::Component> widget (factory->createWidget (name));
        auto* behaviour = dynamic_cast<sorvane::ComponentAdditionalBehaviour*> (widget.get());
        // Must abort rather than continue: a missing widget makes the cast null, and the next line
        // dereferences it.
        ASSERT_NE (behaviour, nullptr);
        EXPECT_EQ (behaviour->getTypeName(), juce::String (name));
    }
}

struct AbsentCase
{
    const char* name;
    const char* tag;
    bool debug;
};

std::ostream& operator<< (std::ostream& out, const AbsentCase& c) { return out << c.name; }

class WidgetPluginsAbsent : public WidgetPlugins, public ::testing::WithParamInterface<AbsentCase>
{
};

// With debug on, the lookup needs a debug variant of the name. The element table has debug-block
// but neither debug-progress nor debug-pad, so those two yield nothing. "Block" fails with debug
// off because names are matched with their case.
TEST_P (WidgetPluginsAbsent, ElementWithoutAWidgetYieldsNothing)
{
    // The count is shared by all blocks in the process, so the test compares it with its own
    // starting value instead of zero.
    const int liveBefore = StylableGenericComponent::getLiveCount();
    style.debug.setValue (GetParam().debug);

    EXPECT_EQ (make (GetParam().tag, "x"), nullptr);
    EXPECT_EQ (StylableGenericComponent::getLiveCount(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P (Names, WidgetPluginsAbsent,
                          ::testing::Values (AbsentCase { "DebugProgressHasNoWidget", "progress", true },
                                             AbsentCase { "DebugPadHasNoWidget", "pad", true },
                                             AbsentCase { "CapitalisedBlock", "Block", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (WidgetPlugins, WrapperDeletesTheBlocksItWasGiven)
{
    const int liveBefore = StylableGenericComponent::getLiveCount();

    auto block = make ("block");
    auto body = make ("body");
    ASSERT_NE (block, nullptr);
    ASSERT_NE (body, nullptr);
    // Two more, not one: the body element also has a block as its content.
    EXPECT_EQ (StylableGenericComponent::getLiveCount(), liveBefore + 2);

    // Only the wrappers are released, yet the count must fall back to where it began, which proves
    // that each deletes its content.
    block.reset();
    body.reset();
    EXPECT_EQ (StylableGenericComponent::getLiveCount(), liveBefore);
}

TEST_F (WidgetPlugins, ButtonElementTakesClicksUnlessNotEditable)
{
    for (const bool editable : { true, false })
    {
        // Built anew for each pass, with "1" or "0" as the editable value; the single option is
        // what getNumOptions counts below.
        const auto element = juce::parseXML (juce::String ("<button><param name=\"editable\" value=\"") + (editable ? "1" : "0")
                                              + "\"/><option id=\"1\">A</option></button>");
        const auto wrapper = make ("button", "b", "Pick", element.get());
        ASSERT_NE (wrapper, nullptr);
        auto* button = dynamic_cast<sorvane::StylableImageButtonComponent*> (wrapper->getContent());
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getText(), "Pick");
        EXPECT_EQ (button->getNumOptions(), 1);
        // Both layers are checked, because a wrapper that still took clicks would catch them even
        // when its button lets them through.
        for (auto* component : { static_cast<juce::Component*> (wrapper.get()), wrapper->getContent() })
        {
            // Starts as the opposite of the expected answer, so a call that left it unwritten
            // would fail the check.
            bool self = ! editable, children = false;
            component->getInterceptsMouseClicks (self, children);
            EXPECT_EQ (self, editable);
        }
    }
}

TEST_F (WidgetPlugins, BlockTakesClicksOnlyWhenTheStyleForcesIt)
{
    // The order matters: the style is shared by both passes and the flag is never cleared, so the
    // unforced case has to run first.
    for (const bool forced : { false, true })
    {
        if (forced)
            style.forceHandleMouseEvents.setValue (true);

        const auto wrapper = make ("block");
        ASSERT_NE (wrapper, nullptr);
        bool self = ! forced, children = false;
        wrapper->getContent()->getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, forced);
        // Children stay clickable in both passes, even when the block itself ignores the mouse.
        EXPECT_TRUE (children);
    }
}

TEST_F (WidgetPlugins, DropHighlightsPaintWithTheWidgetsBackgroundAndBorderPainters)
{
    LayoutComponentStyle highlight;
    for (auto [name, value] : { std::pair { "background-color", "#ff0000" }, { "background-overlay-color", "#0000ff" },
                                { "border-color", "#00ff00" }, { "border-type", "solid" }, { "border-left", "3" } })
        sorvane::StyleVocabulary::read (highlight, name, value, {});

    LayoutComponent target (nullptr, nullptr, nullptr, false);
    target.setBounds (0, 0, 40, 20);
    target.createDropPainters();
    target.setDropHighlightStyle (highlight, nullptr);
    // Stands in for a real drag, so the highlight is painted without any mouse input.
    target.dragOver = true;
    const auto shown = target.createComponentSnapshot (target.getLocalBounds(), false);

    // The area is 40 wide and the left border 3, so x = 0 lies in the border, x = 20 in the middle
    // and x = 39 in the last column, where no border was set.
    EXPECT_EQ (shown.getPixelAt (0, 10), juce::Colour (0xff00ff00)) << "the left border";
    EXPECT_EQ (shown.getPixelAt (20, 10), juce::Colour (0xff0000ff)) << "the overlay covers the fill";
    EXPECT_EQ (shown.getPixelAt (39, 10), juce::Colour (0xff0000ff)) << "no border on the right";
    // The maker is static and outlives this test, while TearDown withdraws only the plug-in
    // installer.
    sorvane::LayoutComponentPainter::setMaker (nullptr);
}
} // namespace widget_plugins_test
