/*
 * Checks how control values, template arguments, data sources and styles turn into a block's text,
 * tooltip, colours, background image and opacity, and when it asks for a repaint or a layout pass.
 * Tests usually initialise a block from a style and an element, change it, then read its text or
 * paint it into an image and compare single pixels. Flash tests put the shared timer on a manual
 * clock: a trigger starts a white flash, and advancing the clock to a later shared tick ends it.
 * Values from other threads are posted, so those tests pump messages first.
 */
#include "PainterTestSupport.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/DataSource.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/MutualisedTimer.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"
#include "RepaintCount.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <thread>

namespace stylable_generic_component_test
{
using control::ControlAddress;
using control::ControlValue;
using painter_test::FakeSkin;
using painter_test::solidImage;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponentStyle;
using sorvane::MutualisedTimer;
using sorvane::StylableGenericComponent;

/** A "block" element with the given parameters (name, value pairs). */
std::unique_ptr<juce::XmlElement> blockElement (std::initializer_list<std::pair<const char*, juce::String>> params)
{
    // The blocks take the element as a raw pointer, so callers keep the returned pointer in a
    // local variable while they initialise.
    auto element = std::make_unique<juce::XmlElement> ("block");
    for (const auto& [name, value] : params)
    {
        auto* param = element->createNewChildElement ("param");
        param->setAttribute ("name", name);
        param->setAttribute ("value", value);
    }
    return element;
}

juce::Image paintToImage (StylableGenericComponent& block)
{
    // The image takes the block's size, so a test has to size the block before it paints.
    juce::Image image (juce::Image::ARGB, block.getWidth(), block.getHeight(), true);
    juce::Graphics g (image);
    block.paintEntireComponent (g, false);
    return image;
}

//==============================================================================
struct ValueTextCase
{
    // Also used as the suffix of the test's name, where googletest accepts letters, digits and
    // underscores but no spaces.
    const char* name;
    // The decimals are text because they travel as an element attribute, which lets a case pass
    // something that is not a number.
    juce::String preunit, unit, decimals;
    ControlValue value;
    juce::String expected;
};

// Lets googletest print a failing case by its name instead of dumping its bytes.
std::ostream& operator<< (std::ostream& out, const ValueTextCase& c) { return out << c.name; }

class BlockValueText : public ::testing::TestWithParam<ValueTextCase>
{
};

TEST_P (BlockValueText, ShowsTheValueFramedByPreunitAndUnit)
{
    const auto& c = GetParam();
    const auto element = blockElement ({ { "preunit", c.preunit }, { "unit", c.unit }, { "numberOfDecimalPlaces", c.decimals } });
    StylableGenericComponent block;
    block.initialiseFromElement ({}, "start", nullptr, nullptr, element.get());
    // The text given at initialising is framed as well: with "<" and ">" it reads "<start>". If
    // this fails, the check after the new value would say little, hence ASSERT.
    ASSERT_EQ (block.getText(), c.preunit + "start" + c.unit);

    // The test runs on the message thread, where a value is applied at once, so the text can be
    // read straight away.
    EXPECT_TRUE (block.setControlState (ControlAddress(), c.value));

    EXPECT_EQ (block.getText(), c.expected);
    // The block reports the framed text, not the number it was given: 120.12345 with three
    // decimals comes back as "120.123 bpm".
    EXPECT_EQ (block.getControlValue (ControlAddress()).getString(), c.expected);
}

// The decimals apply to real and normal values: 3.0 with two gives 3.00 and 0.75 with one gives
// 0.8, while the integer -42 stays as it is. A type without a text form leaves just the frame, so
// polar gives "()".
INSTANTIATE_TEST_SUITE_P (
    Values, BlockValueText,
    ::testing::Values (
        ValueTextCase { "IntegerBetweenPreunitAndUnitWithNothingBetween", "<", ">", "2", ControlValue::integer (-42), "<-42>" },
        ValueTextCase { "RealWholeNumberKeepsItsDecimals", "", "", "2", ControlValue::real (3.0), "3.00" },
        ValueTextCase { "RealRoundedToDecimals", "", " bpm", "3", ControlValue::real (120.12345), "120.123 bpm" },
        ValueTextCase { "RealWithoutDecimalsHasNoPoint", "", "", "0", ControlValue::real (7.0), "7" },
        ValueTextCase { "UnreadableDecimalsReadAsNone", "", "", "many", ControlValue::real (7.0), "7" },
        ValueTextCase { "NormalWithDecimals", "x", "", "1", ControlValue::normal (0.75), "x0.8" },
        ValueTextCase { "StringAsItIs", "[", "]", "2", ControlValue::string (juce::String::fromUTF8 ("caf\xc3\xa9 1.5")),
                        juce::String::fromUTF8 ("[caf\xc3\xa9 1.5]") },
        ValueTextCase { "OtherTypeGivesTheEmptyText", "(", ")", "2", ControlValue::polar (0.5), "()" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (BlockValue, LogicChangesTheActiveStateAndNotTheText)
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::red);
    // Two different opaque colours make the active state visible in a single pixel.
    style.backgroundColorActive.setValue (juce::Colours::blue);
    StylableGenericComponent block;
    block.setSize (6, 6);
    block.initialiseFromElement (style, "7", nullptr, nullptr, nullptr);

    block.setControlState (ControlAddress(), ControlValue::logic (true));
    EXPECT_EQ (block.getText(), "7");
    EXPECT_EQ (paintToImage (block).getPixelAt (3, 3), style.backgroundColorActive.getValue());

    // Switching back shows that the active state follows each logic value instead of staying on
    // after the first.
    block.setControlState (ControlAddress(), ControlValue::logic (false));
    EXPECT_EQ (block.getText(), "7");
    EXPECT_EQ (paintToImage (block).getPixelAt (3, 3), style.backgroundColor.getValue());
}

TEST (BlockValue, TemplatedTextShowsOnceItsArgumentsArrive)
{
    StylableGenericComponent block;
    // The template comes in as the text itself here, with no element, so text and parameters both
    // accept placeholders.
    block.initialiseFromElement ({}, "{{pad}}", nullptr, nullptr, nullptr);
    EXPECT_TRUE (block.hasTemplateArguments());
    juce::StringArray names;
    block.addTemplateArgumentNames (names);
    EXPECT_EQ (names, juce::StringArray ("pad"));

    juce::StringPairArray arguments;
    arguments.set ("pad", "Kick");
    EXPECT_TRUE (block.applyTemplateArguments (arguments));

    EXPECT_EQ (block.getText(), arguments["pad"]);
    EXPECT_EQ (block.getControlValue (ControlAddress()).getString(), arguments["pad"]);
    // The return value tells whether something changed, so a caller can skip further work when the
    // arguments repeat.
    EXPECT_FALSE (block.applyTemplateArguments (arguments)) << "the same arguments change nothing";
}

struct OpacityCase
{
    const char* name;
    // Separates an opacity that was not set from one set to 0: the first case holds 0 with this
    // flag false and still expects full alpha.
    bool opacitySet;
    float opacity;
    juce::Colour background;
};

std::ostream& operator<< (std::ostream& out, const OpacityCase& c) { return out << c.name; }

class BlockOpacity : public ::testing::TestWithParam<OpacityCase>
{
};

TEST_P (BlockOpacity, AlphaFollowsTheStyleOpacityAndOpaqueFollowsTheBackground)
{
    const auto& c = GetParam();
    LayoutComponentStyle style;
    style.backgroundColor.setValue (c.background);
    // Setting the value at all would count as a chosen opacity, so the unset case must leave the
    // style alone.
    if (c.opacitySet)
        style.opacity.setValue (c.opacity);
    StylableGenericComponent block;
    block.initialiseFromElement (style, {}, nullptr, nullptr, nullptr);

    // A component keeps its alpha as a byte.
    EXPECT_NEAR (block.getAlpha(), c.opacitySet ? c.opacity : 1.0f, 1.0f / 255.0f);
    // Just the background decides this: black at an opacity of 0.5 still reports opaque, while
    // half transparent black does not.
    EXPECT_EQ (block.isOpaque(), c.background.isOpaque());
}

INSTANTIATE_TEST_SUITE_P (
    Styles, BlockOpacity,
    ::testing::Values (OpacityCase { "UnsetOpacityKeepsFullAlpha", false, 0.0f, juce::Colours::black },
                       OpacityCase { "HalfOpacity", true, 0.5f, juce::Colours::black },
                       OpacityCase { "TranslucentBackgroundIsNotOpaque", true, 0.25f, juce::Colours::black.withAlpha (0.5f) }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ImageCase
{
    const char* name;
    // Becomes the "enabled" attribute of the image parameter, and may itself be a template.
    juce::String condition;
    juce::StringPairArray arguments;
    // Serves twice: as the expected result of applying the arguments and as the choice of the
    // expected colour.
    bool templateImageShown;
};

std::ostream& operator<< (std::ostream& out, const ImageCase& c) { return out << c.name; }

juce::StringPairArray argumentsOf (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    juce::StringPairArray arguments;
    for (const auto& [key, value] : pairs)
        arguments.set (key, value);
    return arguments;
}

class BlockBackgroundImage : public ::testing::TestWithParam<ImageCase>
{
};

TEST_P (BlockBackgroundImage, TemplatedNameReplacesTheStyleImageUnlessItsConditionIsFalse)
{
    const auto& c = GetParam();
    // Both images are solid and as large as the block, so the colour of one pixel tells which of
    // them was drawn.
    const auto templateColour = juce::Colours::orange, styleColour = juce::Colours::teal;
    FakeSkin skin;
    skin.addImage ("play.png", solidImage (8, 8, templateColour));
    skin.addImage ("style.png", solidImage (8, 8, styleColour));
    LayoutComponentStyle style;
    style.backgroundImage.setValue ("style.png");

    const auto element = blockElement ({ { "background-image", "{{mode}}.png" } });
    // blockElement writes just name and value, so the condition is added afterwards to the
    // element's single parameter.
    element->getChildByName ("param")->setAttribute ("enabled", c.condition);
    StylableGenericComponent block;
    block.setSize (8, 8);
    block.initialiseFromElement (style, {}, &skin, nullptr, element.get());
    EXPECT_TRUE (block.hasTemplateArguments());
    juce::StringArray names;
    block.addTemplateArgumentNames (names);
    // The list is searched and not compared whole, because a templated condition can bring in a
    // second name, "on".
    EXPECT_TRUE (names.contains ("mode"));

    EXPECT_EQ (block.applyTemplateArguments (c.arguments), c.templateImageShown);
    // The style names its own image, so applying it again shows that a template image survives a
    // style change, and that the style's image is there when the template's is not used.
    block.applyStyle (style, &skin, true);

    EXPECT_EQ (paintToImage (block).getPixelAt (4, 4), c.templateImageShown ? templateColour : styleColour);
}

// The last case supplies "other" but not "mode", so the name keeps its placeholder and the style's
// image stays, although the condition is true.
INSTANTIATE_TEST_SUITE_P (
    Conditions, BlockBackgroundImage,
    ::testing::Values (
        ImageCase { "ResolvedNameShows", "true", argumentsOf ({ { "mode", "play" } }), true },
        ImageCase { "TemplatedConditionTrueShows", "{{on}}", argumentsOf ({ { "mode", "play" }, { "on", "true" } }), true },
        ImageCase { "ConditionFalseKeepsStyleImage", "{{on}}", argumentsOf ({ { "mode", "play" }, { "on", "false" } }), false },
        ImageCase { "UnresolvedNameKeepsStyleImage", "true", argumentsOf ({ { "other", "play" } }), false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The shared timer runs on a manual clock, made afresh for each test. */
class ManualTime : public ::testing::Test
{
protected:
    // The members below are already constructed when this body runs, so the manual clock is in
    // place before the next use makes a new shared timer.
    ManualTime() { MutualisedTimer::deleteInstance(); }
    // Runs before the members are destroyed, so the shared timer goes away while the clock it uses
    // still exists.
    ~ManualTime() override { MutualisedTimer::deleteInstance(); }

    // Declared before scope, which refers to it: it is constructed first and destroyed last.
    core::ManualTimerSource source;
    core::ScopedTimerSource scope { source };
};

/** Paints with a red background inside a green border two pixels wide. */
class BlockPaint : public ManualTime
{
protected:
    BlockPaint()
    {
        style.backgroundColor.setValue (juce::Colours::red);
        style.borderColor.setValue (juce::Colours::lime);
        style.borderType.setValue (0);
        // The list holds addresses, since a list of the values themselves would be copies and the
        // style would not change.
        for (auto* side : { &style.borderTop, &style.borderBottom, &style.borderLeft, &style.borderRight })
            side->setValue (2);
        // At this size (10, 6) lies well inside the two pixel border, while (10, 0) and (0, 6) lie
        // on it.
        block.setSize (20, 12);
    }

    // The constructor leaves the block uninitialised, so a test can still change the style before
    // it calls initialiseFromElement.
    LayoutComponentStyle style;
    StylableGenericComponent block;
};

TEST_F (BlockPaint, BackgroundInsideAndBorderAtTheEdge)
{
    block.initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    const auto image = paintToImage (block);

    EXPECT_EQ (image.getPixelAt (10, 6), style.backgroundColor.getValue());
    EXPECT_EQ (image.getPixelAt (10, 0), style.borderColor.getValue());
    EXPECT_EQ (image.getPixelAt (0, 6), style.borderColor.getValue());
}

TEST_F (BlockPaint, FlashIsWhiteInsideTheRoundedOutlineOnly)
{
    for (auto* corner : { &style.borderRadiusTopLeft, &style.borderRadiusTopRight, &style.borderRadiusBottomLeft,
                          &style.borderRadiusBottomRight })
        corner->setValue (5);
    block.initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    // With a corner radius of 5 this pixel lies outside the rounded outline. Its colour before the
    // flash is the reference for the check after it.
    const auto corner = paintToImage (block).getPixelAt (0, 0);

    block.setControlState (ControlAddress(), ControlValue::trigger());
    const auto image = paintToImage (block);

    EXPECT_EQ (image.getPixelAt (10, 6), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (0, 0), corner);
    // Were the corner white to begin with, an unchanged corner would prove nothing about the
    // flash.
    EXPECT_NE (corner, juce::Colour (juce::Colours::white));
}
TEST_F (BlockPaint, ColourSettersRepaintWithTheNewColours)
{
    block.initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    const auto background = juce::Colours::purple, border = juce::Colours::yellow;

    // The setters take colours as text, so the colour is passed in the hexadecimal form that
    // toString produces.
    block.setBackgroundColor (background.toString());
    block.setBorderColor (border.toString());
    const auto image = paintToImage (block);

    EXPECT_EQ (image.getPixelAt (10, 6), background);
    EXPECT_EQ (image.getPixelAt (10, 0), border);
}

// The block paints unclipped, so its own painting has to keep within its bounds.
class BlockBounds : public ManualTime
{
};

TEST_F (BlockBounds, BackgroundAndFlashWithoutBorderStayInsideTheBlock)
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::navy);
    juce::Component parent;
    parent.setSize (30, 30);
    StylableGenericComponent block;
    block.initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    // Painted through a larger parent, since an image of the block's own size would cut off
    // whatever it drew too far out.
    parent.addAndMakeVisible (block);
    // The block covers pixels 10 to 19 in both directions, so (15, 15) is inside it, (5, 5) lies
    // beyond its top left corner and (25, 15) beyond its right side.
    block.setBounds (10, 10, 10, 10);

    const auto paintParent = [&parent]
    {
        juce::Image image (juce::Image::ARGB, parent.getWidth(), parent.getHeight(), true);
        juce::Graphics g (image);
        parent.paintEntireComponent (g, false);
        return image;
    };
    const auto outsideIsUntouched = [] (const juce::Image& image)
    {
        return image.getPixelAt (5, 5) == juce::Colours::transparentBlack
               && image.getPixelAt (25, 15) == juce::Colours::transparentBlack;
    };

    const auto plain = paintParent();
    EXPECT_EQ (plain.getPixelAt (15, 15), style.backgroundColor.getValue());
    EXPECT_TRUE (outsideIsUntouched (plain));

    // The flash fills the area separately from the background, so its bounds are checked again
    // while it shows.
    block.setControlState (ControlAddress(), ControlValue::trigger());
    const auto flashing = paintParent();
    EXPECT_EQ (flashing.getPixelAt (15, 15), juce::Colours::white);
    EXPECT_TRUE (outsideIsUntouched (flashing));
}

// Counted against a context that draws nothing and allocates nothing, so every allocation
// counted is the widget's own.
TEST_F (BlockPaint, RepaintAllocatesNothingOnceLaidOutFlashingOrNot)
{
    FakeSkin skin;
    skin.addImage ("frame.png", solidImage (20, 12, juce::Colours::teal));
    style.backgroundImage.setValue ("frame.png");
    // One rounded corner makes the outline a real path, so the count also covers drawing with a
    // shape that is not a plain rectangle.
    style.borderRadiusTopLeft.setValue (4);
    style.fontHeight.setFromText ("10");
    style.color.setValue (juce::Colours::white);
    block.initialiseFromElement (style, "Loop 1", &skin, nullptr, nullptr);
    // The manual clock is not advanced in this test, so the flash lasts through all the frames
    // painted below.
    block.setControlState (ControlAddress(), ControlValue::trigger());

    painter_test::CountingContext context;
    juce::Graphics g (context);
    // A first pass outside the count lets the block do work it needs once, such as laying out its
    // text. The context is then reset so that its totals cover the 20 counted frames alone.
    block.paint (g);
    block.paintOverChildren (g);
    context.reset();

    long allocations = 0;
    {
        // Kept in a scope of its own, with the total read before it ends, so that allocations made
        // by the checks further down are not counted.
        quelbrane_testing::AllocationCounter counter;
        for (int frame = 0; frame < 20; ++frame)
        {
            block.paint (g);
            block.paintOverChildren (g);
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    // These totals guard the check above: a block that drew nothing would also allocate nothing.
    // One draw per frame over 20 frames gives at least 20.
    EXPECT_GE (context.imageDraws, 20) << "every frame draws the background image";
    EXPECT_GE (context.glyphs, 20) << "every frame draws the text";
    EXPECT_GE (context.fills, 20) << "every frame flashes";
}

//==============================================================================
TEST (BlockParameters, FixedTooltipStaysAndDynamicTooltipFollowsTheText)
{
    const auto fixedElement = blockElement ({ { "tooltipText", "Tempo" }, { "unit", "%" } });
    const auto dynamicElement = blockElement ({ { "dynamicTooltipText", "true" }, { "unit", "%" } });
    StylableGenericComponent fixed, dynamic;
    fixed.initialiseFromElement ({}, "1", nullptr, nullptr, fixedElement.get());
    dynamic.initialiseFromElement ({}, "1", nullptr, nullptr, dynamicElement.get());

    // Both blocks get the same value, so a difference between their tooltips comes from their
    // parameters.
    for (auto* block : { &fixed, &dynamic })
        block->setControlState (ControlAddress(), ControlValue::integer (55));

    EXPECT_EQ (fixed.getTooltip(), "Tempo");
    EXPECT_EQ (dynamic.getTooltip(), dynamic.getText());
    // The dynamic tooltip equals the framed text, unit included: 55 becomes "55%".
    EXPECT_EQ (dynamic.getText(), "55%");
}

TEST (BlockDataSource, ShowsTheDefaultTextOfTheFirstSelectedEntryFramedByItsUnits)
{
    const auto element = blockElement ({ { "preunit", "> " } });
    StylableGenericComponent block;
    block.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());
    // The block is not connected to the source. The test calls the two notifications itself, so
    // each check covers exactly one of them.
    sorvane::DataSource source ("data://block-test", 0, 0);
    for (const auto* name : { "Kick", "Snare", "Hat" })
    {
        juce::NamedValueSet entry;
        entry.set ("default", name);
        source.addEntry (entry);
    }

    // Entries count from 0, so 1 is "Snare" and the block should read "> Snare".
    source.setSelected (1, true, false);
    block.dataSourceChanged (source);
    EXPECT_EQ (block.getText(), "> " + source.getValue (1, "default"));

    source.setSelected (2, true, false);
    // The entries are unchanged here and just the selection moves, so the narrower notification
    // has to be enough to refresh the text to "> Hat".
    block.dataSourceSelectionChanged (source);
    EXPECT_EQ (block.getText(), "> " + source.getValue (2, "default"));
}

/** Counts the layout passes asked of the page and the component they start from. */
class CountingHost final : public sorvane::LayoutComponentHost
{
public:
    // The host makes itself the current one and its destructor clears that again, so there should
    // be one at a time.
    CountingHost() { setCurrent (this); }
    ~CountingHost() override { setCurrent (nullptr); }

    void registerComponent (sorvane::LayoutComponent&, bool) override {}
    void unregisterComponent (sorvane::LayoutComponent&, bool) override {}
    void reapplyStyles (sorvane::LayoutComponent&) override {}
    // Records the request without doing a layout, so the count reflects what the block asked for.
    void updateLayout (sorvane::LayoutComponent* from, bool, juce::uint32) override
    {
        ++passes;
        lastFrom = from;
    }
    juce::KeyListener* getKeyHandler() override { return nullptr; }

    int passes = 0;
    // Borrowed, and just compared with the address of the expected component.
    sorvane::LayoutComponent* lastFrom = nullptr;
};

TEST (BlockLayout, WidthFollowingTheTextRelaysOutItsLayoutComponentWhenTheTextWidthChanges)
{
    // Declared before the wrapper and so destroyed after it: the wrapper still finds a current
    // host while it is torn down.
    CountingHost host;
    LayoutComponentStyle style;
    // This width makes the block as wide as its text, so a new text can move its neighbours and
    // needs a layout pass.
    style.width.setFromText ("text");
    style.fontHeight.setFromText ("12");
    auto* block = new StylableGenericComponent();
    block->initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    sorvane::LayoutComponent wrapper (block, &style, nullptr, true);
    // Building the wrapper may ask for passes of its own, so the count is compared with this
    // starting value.
    const auto before = host.passes;

    block->setText ("a");
    EXPECT_EQ (host.passes, before + 1);
    // The pass starts from the component that wraps the block, not from the top of the page.
    EXPECT_EQ (host.lastFrom, &wrapper);

    // The same text again has the same width, so no pass may be asked for.
    block->setText ("a");
    EXPECT_EQ (host.passes, before + 1);

    block->setText ("a much longer text");
    EXPECT_EQ (host.passes, before + 2);
}

TEST (BlockLayout, FixedWidthNeverAsksForALayoutPass)
{
    CountingHost host;
    LayoutComponentStyle style;
    style.width.setFromText ("40");
    style.fontHeight.setFromText ("12");
    auto* block = new StylableGenericComponent();
    block->initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    sorvane::LayoutComponent wrapper (block, &style, nullptr, true);
    const auto before = host.passes;

    // The text is far wider than before, but a width of 40 does not depend on it, so the layout
    // stays valid.
    block->setText ("a much longer text");
    EXPECT_EQ (host.passes, before);
}

//==============================================================================
/** A timer registered with the shared timer before the flash, to set the phase of its ticks. */
struct OtherClient : juce::Timer
{
    // Leaves the shared timer before its own memory goes, so the timer is not left with a client
    // that no longer exists.
    ~OtherClient() override { MutualisedTimer::unregisterTimer (*this); }
    // Nothing to do on a tick: the registration alone starts the timer and fixes when its ticks
    // fall.
    void timerCallback() override {}
};

struct FlashCase
{
    const char* name;
    double triggerAfterMs;   // since the shared timer's first registration
    double expectedEndMs;    // the shared tick that ends the flash
};

std::ostream& operator<< (std::ostream& out, const FlashCase& c) { return out << c.name; }

class BlockFlash : public ManualTime, public ::testing::WithParamInterface<FlashCase>
{
protected:
    BlockFlash()
    {
        style.backgroundColor.setValue (juce::Colours::darkblue);
        // Pixel (2, 2), which centre() reads, lies inside this size, and without a border it shows
        // either the background or the flash.
        block.setSize (4, 4);
        block.initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    }

    juce::Colour centre() { return paintToImage (block).getPixelAt (2, 2); }

    // Destroyed with this class's members, before the base class destructor deletes the shared
    // timer it unregisters from.
    OtherClient other;
    LayoutComponentStyle style;
    StylableGenericComponent block;
};

TEST_P (BlockFlash, TriggerFlashesWhiteUntilTheFirstTickAFullFlashLaterThenLeavesTheTimer)
{
    const auto& c = GetParam();
    // Registering at time 0 sets the phase: in these cases the shared ticks that matter fall at 50
    // and 100 ms, whenever the trigger comes.
    MutualisedTimer::registerTimer (other);
    source.advance (c.triggerAfterMs);
    ASSERT_EQ (centre(), style.backgroundColor.getValue());

    block.setControlState (ControlAddress(), ControlValue::trigger());
    EXPECT_TRUE (block.isFlashing());
    EXPECT_EQ (centre(), juce::Colours::white);

    // Stops one millisecond before the expected end. For a trigger at 30 ms that is 100 - 30 - 1 =
    // 69 ms further, at 99 ms, so the step below lands exactly on the tick.
    source.advance (c.expectedEndMs - c.triggerAfterMs - 1.0);
    EXPECT_TRUE (block.isFlashing());
    EXPECT_EQ (centre(), juce::Colours::white);

    source.advance (1.0);
    EXPECT_FALSE (block.isFlashing());
    EXPECT_EQ (centre(), style.backgroundColor.getValue());
    // A block that no longer flashes must not keep its place in the shared timer, or it would go
    // on being ticked for nothing.
    EXPECT_FALSE (block.isTickedBySharedTimer());
    // Checks the table itself: the three cases flash for 50, 70 and 51 ms, none shorter than a
    // full flash.
    EXPECT_GE (c.expectedEndMs - c.triggerAfterMs, StylableGenericComponent::flashDurationMs);
}

// A flash ends on a shared tick and not between two. A trigger at 49 ms has lasted 1 ms at the
// tick of 50, which is too short, so it goes on until 100.
INSTANTIATE_TEST_SUITE_P (
    Phases, BlockFlash,
    ::testing::Values (FlashCase { "TriggerOnATick", 0.0, 50.0 },
                       FlashCase { "TriggerBetweenTicks", 30.0, 100.0 },
                       FlashCase { "TriggerJustBeforeATick", 49.0, 100.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// This fixture also serves parameterised tests, but a plain TEST_F has no parameter, so GetParam
// must not be called here.
TEST_F (BlockFlash, SecondTriggerDuringAFlashLengthensIt)
{
    MutualisedTimer::registerTimer (other);
    block.setControlState (ControlAddress(), ControlValue::trigger());
    source.advance (40.0);
    block.setControlState (ControlAddress(), ControlValue::trigger());

    // Reaches the tick at 50 ms, where the first trigger alone would have ended. The second came
    // at 40 ms and has lasted just 10 ms, so the flash goes on until the tick at 100.
    source.advance (10.0);
    EXPECT_TRUE (block.isFlashing());
    source.advance (50.0);
    EXPECT_FALSE (block.isFlashing());
}

//==============================================================================
using skin_widgets_test::RepaintCount;

struct ChangeCase
{
    const char* name;
    // A function that makes the change, so one test body covers control values and setters alike.
    std::function<void (StylableGenericComponent&)> change;
};

std::ostream& operator<< (std::ostream& out, const ChangeCase& c) { return out << c.name; }

class BlockRepaint : public ManualTime, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P (BlockRepaint, EveryVisibleChangeAsksForARepaint)
{
    int repaints = 0;
    StylableGenericComponent block;
    block.initialiseFromElement ({}, "0", nullptr, nullptr, nullptr);
    // JUCE drops repaint requests for a component that is empty or not visible, so the block needs
    // a size and visibility before a request can be counted.
    block.setSize (10, 10);
    block.setVisible (true);
    // The component takes ownership of the image it is given, so the test does not delete it.
    block.setCachedComponentImage (new RepaintCount (repaints));
    // Installing the counter and the set-up before it may have asked for repaints, so counting
    // starts afresh here.
    repaints = 0;

    GetParam().change (block);

    // A single change may ask more than once, so the check sets a lower limit.
    EXPECT_GE (repaints, 1);
}

INSTANTIATE_TEST_SUITE_P (
    Changes, BlockRepaint,
    ::testing::Values (
        ChangeCase { "IntegerValue", [] (auto& b) { b.setControlState ({}, ControlValue::integer (3)); } },
        ChangeCase { "LogicValue", [] (auto& b) { b.setControlState ({}, ControlValue::logic (true)); } },
        ChangeCase { "Trigger", [] (auto& b) { b.setControlState ({}, ControlValue::trigger()); } },
        ChangeCase { "Text", [] (auto& b) { b.setText ("x"); } },
        ChangeCase { "BackgroundColour", [] (auto& b) { b.setBackgroundColor ("ff00ff00"); } },
        ChangeCase { "BorderColourOver", [] (auto& b) { b.setBorderColorOver ("ff00ff00"); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (BlockFlash, EndOfTheFlashAsksForARepaint)
{
    int repaints = 0;
    block.setVisible (true);
    block.setCachedComponentImage (new RepaintCount (repaints));
    block.setControlState (ControlAddress(), ControlValue::trigger());
    // Drops the repaint asked for by the start of the flash, so what is counted from here belongs
    // to its end.
    repaints = 0;

    // No other client is registered in this test, so the block's own registration starts the
    // ticks, and one full flash duration reaches the tick that ends it.
    source.advance (StylableGenericComponent::flashDurationMs);

    EXPECT_FALSE (block.isFlashing());
    EXPECT_GE (repaints, 1);
}

//==============================================================================
TEST (BlockThreads, ValueFromAnotherThreadIsAppliedOnTheMessageThread)
{
    const auto element = blockElement ({ { "unit", " dB" } });
    StylableGenericComponent block;
    block.initialiseFromElement ({}, "0", nullptr, nullptr, element.get());

    std::thread worker ([&block] { block.setControlState (ControlAddress(), ControlValue::integer (-6)); });
    // Waiting for the worker first rules out a race: the value is posted by now, and this thread
    // has not handled a message since.
    worker.join();
    // The worker only posted the value: nothing changes until the message thread runs.
    EXPECT_EQ (block.getText(), "0 dB");

    EXPECT_TRUE (pumpUntil ([&block] { return block.getText() == "-6 dB"; }));
    juce::String seenFromWorker;
    // Reading the value from another thread has to give the applied text, unit included. The
    // string it writes is read here after join, so the two threads do not touch it at once.
    std::thread reader ([&] { seenFromWorker = block.getControlValue (ControlAddress()).getString(); });
    reader.join();
    EXPECT_EQ (seenFromWorker, "-6 dB");
}

TEST (BlockThreads, ValuePostedToADeletedWidgetIsSkipped)
{
    // Other blocks might be alive already, so the later count is compared with this one and not
    // with a fixed number.
    const auto before = StylableGenericComponent::getLiveCount();
    auto doomed = std::make_unique<StylableGenericComponent>();
    StylableGenericComponent survivor;

    std::thread worker ([&] {
        doomed->setControlState (ControlAddress(), ControlValue::integer (1));
        survivor.setControlState (ControlAddress(), ControlValue::integer (2));
    });
    worker.join();
    // Deleted after both values were posted and before a message is handled, so the message for it
    // is still in the queue.
    doomed.reset();
    // The survivor accounts for the one extra, which shows that the posted message does not keep
    // the deleted block alive.
    EXPECT_EQ (StylableGenericComponent::getLiveCount(), before + 1);

    // Messages are delivered in order: once the survivor has its value, the one for the
    // deleted widget has been handled (and skipped).
    EXPECT_TRUE (pumpUntil ([&survivor] { return survivor.getText() == "2"; }));
}
} // namespace stylable_generic_component_test
