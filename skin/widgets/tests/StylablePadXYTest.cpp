// The XY pad built from page elements by the layout manager and the factory: how it wires its
// pin and its two axis sliders, where control states put the pin, what resizes and double
// clicks do to the sliders, which element shapes leave parts out, and what it draws.
// Real mouse input is in StylablePadXYDesktopTest.cpp.

#include "StylablePadXYTestSupport.h"

#include "skin/core/LayoutComponentFactory.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace pad_xy_test
{
using control::ControlAddress;
using control::ControlValue;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponent;
using sorvane::StylablePadXY;

//==============================================================================
TEST (PadPlugin, FactoryMakesThePadForItsElementName)
{
    sorvane::installWidgetPlugins();
    // The installer is a static setting, so emptying it on the next line outlasts this test. It is
    // emptied only after the factory is constructed, so the widgets asked for below come from what
    // the factory already holds.
    sorvane::LayoutComponentFactory factory;
    sorvane::LayoutComponentFactory::setPluginInstaller ({});

    const std::unique_ptr<juce::Component> widget (factory.createWidget ("pad"));
    // The cast gives null both for no widget and for a widget of another type, so the one
    // assertion below covers both. The unique_ptr keeps ownership; the cast pointer only looks.
    auto* pad = dynamic_cast<StylablePadXY*> (widget.get());

    ASSERT_NE (pad, nullptr);
    EXPECT_EQ (pad->getTypeName(), "pad");
    EXPECT_TRUE (pad->interceptsMouseClicks());
    EXPECT_FALSE (pad->hasPin()) << "uninitialised";
    EXPECT_EQ (factory.createWidget ("pad-pin"), nullptr) << "the pin is read by the pad, not made by the factory";
}

//==============================================================================
class PadWiring : public ::testing::Test
{
protected:
    // A fatal failure here keeps googletest from running the test body, which is why the tests of
    // this fixture dereference page.pad without checking it again.
    void SetUp() override
    {
        ASSERT_TRUE (page.loaded);
        ASSERT_NE (page.pad, nullptr);
    }

    LayoutComponent* found (const juce::String& id) { return page.harness.find (id); }

    // Held by value: googletest makes a new fixture object for each test, so moves and
    // registrations made by one test are not seen by the next.
    PadPage page;
};

// The nesting is pad, then the pin's layout component, then the pin. The pad must be able to find
// the pin at both levels, and the layout manager must know the middle one by id and by input
// address.
TEST_F (PadWiring, PinIsAButtonInItsOwnLayoutComponentCoveringThePad)
{
    auto& pad = *page.pad;
    auto& pin = pad.getPin();
    auto& pinWrapper = pad.getPinWrapper();

    EXPECT_TRUE (pad.hasPin());
    EXPECT_EQ (pin.getParentComponent(), &pinWrapper);
    EXPECT_EQ (pinWrapper.getContent(), &pin);
    EXPECT_EQ (pinWrapper.getParentComponent(), &pad);
    // Because this component covers the pad from its origin, the pin's bounds inside it are also
    // pad coordinates. The positions checked throughout these tests rely on that.
    EXPECT_EQ (pinWrapper.getBounds(), pad.getLocalBounds());
    EXPECT_EQ (pad.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_TRUE (pin.isVisible());
    EXPECT_EQ (pin.getComponentID(), "dot");
    EXPECT_EQ (pin.getText(), "Dot");
    EXPECT_EQ (pin.getOwner(), &pad);
    EXPECT_EQ (pin.getWidth(), 20) << "the pin's size comes from its class";
    EXPECT_EQ (pin.getHeight(), 10);
    // With a 20 x 10 pin in a 200 x 100 pad this is a top left of (90, 45), the starting place
    // that the later cases count from.
    EXPECT_EQ (pin.getBounds().getCentre(), (juce::Point<int> (100, 50))) << "centred before any control value";

    EXPECT_EQ (pinWrapper.id.getText(), "fakeButtonParent");
    EXPECT_EQ (pinWrapper.bindings.inputAddresses, juce::StringArray (pinIn));
    EXPECT_EQ (pinWrapper.bindings.leftButtonDownAddress, pinDown);
    EXPECT_EQ (pinWrapper.bindings.leftButtonUpAddress, pinUp);
    EXPECT_EQ (found ("fakeButtonParent"), &pinWrapper) << "registered with the layout manager";
    EXPECT_TRUE (page.harness.manager().getComponentsForAddress (pinIn).contains (&pinWrapper));
}

TEST_F (PadWiring, EachAxisSliderIsHiddenInALayoutComponentCarryingItsAddresses)
{
    auto& pad = *page.pad;
    // The references let one loop body check both axes on the live objects: copying an Axis into
    // the braced list copies no component. They also stay usable as non-const although the loop
    // variable is const.
    struct Axis
    {
        LayoutComponent& wrapper;
        sorvane::StylableImageLinearSliderComponent& slider;
        juce::String id, in, out;
    };

    for (const auto& axis : { Axis { pad.getXSliderWrapper(), pad.getXSlider(), "fakeXSliderParent", xIn, xOut },
                              Axis { pad.getYSliderWrapper(), pad.getYSlider(), "fakeYSliderParent", yIn, yOut } })
    {
        SCOPED_TRACE (axis.id.toStdString());
        EXPECT_EQ (axis.wrapper.id.getText(), axis.id);
        EXPECT_EQ (axis.wrapper.bindings.inputAddresses, juce::StringArray (axis.in));
        EXPECT_EQ (axis.wrapper.valueChangedAddresses, juce::StringArray (axis.out));
        EXPECT_EQ (axis.slider.getParentComponent(), &axis.wrapper);
        EXPECT_FALSE (axis.slider.isVisible());
        // No parent, yet the next line finds it by id: being registered with the layout manager
        // does not depend on being in the component tree.
        EXPECT_EQ (axis.wrapper.getParentComponent(), nullptr) << "never on the page";
        EXPECT_EQ (found (axis.id), &axis.wrapper);
        // The range is that of a normal control value, 0 to 1, in steps of a thousandth. Values
        // set on the sliders in these tests are multiples of that step, so snapping does not shift
        // them.
        EXPECT_DOUBLE_EQ (axis.slider.getInterval(), 0.001);
        EXPECT_DOUBLE_EQ (axis.slider.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (axis.slider.getMaximum(), 1.0);
    }

    EXPECT_TRUE (pad.hasAxisSliders());
    // The pad's own layout component carries both inputs, so states for them reach the pad.
    EXPECT_TRUE (page.harness.manager().getComponentsForAddress (xIn).contains (page.wrapper));
    EXPECT_TRUE (page.harness.manager().getComponentsForAddress (yIn).contains (page.wrapper));
}

TEST_F (PadWiring, ParametersAreRead)
{
    EXPECT_DOUBLE_EQ (page.pad->getOnScreenMinimumProportion(), 0.5);
    EXPECT_DOUBLE_EQ (page.pad->getPin().getOnScreenMinimumProportion(), 0.5);
    EXPECT_DOUBLE_EQ (page.pad->getDefaultX(), 0.25);
    EXPECT_DOUBLE_EQ (page.pad->getDefaultY(), 0.75);
    // Half of the 20 x 10 pin stays inside the pad.
    const auto& constrainer = page.pad->getPin().getConstrainer();
    // These are the pixels that have to stay inside, so top and bottom go by the pin's height (0.5
    // x 10 = 5) and left and right by its width (0.5 x 20 = 10).
    EXPECT_EQ (constrainer.getMinimumWhenOffTheTop(), 5);
    EXPECT_EQ (constrainer.getMinimumWhenOffTheLeft(), 10);
    EXPECT_EQ (constrainer.getMinimumWhenOffTheBottom(), 5);
    EXPECT_EQ (constrainer.getMinimumWhenOffTheRight(), 10);
}

TEST (PadScriptManager, HearsThePinTheAxisSlidersAndThePinsLayoutComponent)
{
    // The page harness runs no scripts: the pad is made here through the factory, as the
    // layout manager makes it, with a script manager.
    stage_page_test::PageHarness harness;
    // Declared before the layout component, and so destroyed after it: the component is created
    // with a pointer to this host and must not outlive it.
    PadScriptHost host;
    const auto document = juce::parseXML (padPage ({}));
    // The element points into the parsed document, which therefore has to stay alive while the
    // factory reads the pad from it.
    const auto* element = document->getChildByName ("body")->getChildByName ("pad");
    sorvane::LayoutComponentStyle style;
    const std::unique_ptr<LayoutComponent> wrapper (
        harness.manager().getFactory().createComponent ("pad", "xy", {}, style, nullptr, &host, element, true));
    auto* pad = dynamic_cast<StylablePadXY*> (wrapper->getContent());
    ASSERT_NE (pad, nullptr);

    // Synchronous notification reaches the listeners before setValue returns, so these two values
    // need no message loop to be heard.
    pad->getXSlider().setValue (0.3, juce::sendNotificationSync);
    pad->getYSlider().setValue (0.6, juce::sendNotificationSync);
    // JUCE's triggerClick only posts the click, so the test pumps messages until the host has
    // heard it. Checking straight away would find an empty list.
    pad->getPin().triggerClick();
    ASSERT_TRUE (pumpUntil ([&host] { return ! host.events.clicks.empty(); }));
    // Called directly on the pin's layout component, with no button up after it, so exactly one
    // press is expected below. The triggered click above adds none, as it involves no mouse.
    pad->getPinWrapper().mouseDown (leftButtonEvent (pad->getPin(), { 1.0f, 1.0f }));

    EXPECT_EQ (host.events.valuesOf ("fakeXSliderParent"), std::vector<double> { 0.3 });
    EXPECT_EQ (host.events.valuesOf ("fakeYSliderParent"), std::vector<double> { 0.6 });
    EXPECT_EQ (host.events.clicks, std::vector<juce::String> { "dot" });
    EXPECT_EQ (host.events.presses, std::vector<juce::String> { "down fakeButtonParent" });
}

struct PinSizeCase
{
    const char* name;
    juce::String width, height;
    int expectedWidth, expectedHeight;
};

// Googletest prints a parameter through this operator when a case fails; without it the message
// would show raw bytes. It has to be in the namespace of the type to be found. The same goes for
// the other case types below.
std::ostream& operator<< (std::ostream& out, const PinSizeCase& c) { return out << c.name; }

class PadPinSize : public ::testing::TestWithParam<PinSizeCase>
{
};

TEST_P (PadPinSize, RelativeSizesArePercentagesOfThePad)
{
    const auto& c = GetParam();
    PadPageOptions options;
    // The style element's name is the class that the pin names on the next line, which is how the
    // size reaches the pin. Both values stay text, so percentages and auto pass through the same
    // reading as pixels.
    options.styles = R"(<sized width=")" + c.width + R"(" height=")" + c.height + R"("/>)";
    options.pinElement = R"(<pad-pin class="sized"/>)";
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);

    // Resized after loading, so a percentage has to be worked out again from the new size: 10% of
    // 150 is 15, where the 200 wide page gave 20. Truncation shows in 7% of 150, 10.5 taken as 10,
    // and 33% of 70, 23.1 taken as 23.
    page.wrapper->setSize (150, 70);

    EXPECT_EQ (page.pad->getPin().getWidth(), c.expectedWidth);
    EXPECT_EQ (page.pad->getPin().getHeight(), c.expectedHeight);
}

// The pad made 150 x 70; a percentage is truncated to whole pixels.
INSTANTIATE_TEST_SUITE_P (Cases, PadPinSize,
                          ::testing::Values (PinSizeCase { "Pixels", "30", "16", 30, 16 },
                                             PinSizeCase { "Percentages", "10%", "50%", 15, 35 },
                                             PinSizeCase { "PercentagesTruncated", "7%", "33%", 10, 23 },
                                             PinSizeCase { "AutoIsNoSize", "auto", "auto", 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PadPinAddresses, ThePinsInputListIsSplitLikeAnyElements)
{
    PadPageOptions options;
    // The address of the pin's mouse output serves here just as a second, different address. The
    // blanks around the semicolon must not end up in either one.
    options.pinElement = "<pad-pin controlAddressIn=\"" + pinIn + " ; " + pinDown + "\"/>";
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);

    EXPECT_EQ (page.pad->getPinWrapper().bindings.inputAddresses, juce::StringArray (pinIn, pinDown));
    // The second address is looked up because indexing only the first of the list would still pass
    // the comparison above.
    EXPECT_TRUE (page.harness.manager().getComponentsForAddress (pinDown).contains (&page.pad->getPinWrapper()));
}

//==============================================================================
// Where control states put the pin: x = 0 leaves only m of its width inside on the left
// (left edge at -a, a = round((1 - m) w)), x = 1 likewise on the right (W - d, d = round(m w));
// the y input is turned round first. W x H = 200 x 100, pin 20 x 10.

struct PlacementCase
{
    const char* name;
    juce::String minimum;
    juce::String input;
    // The value as the control sends it; for y that is before it is turned round, so 1 is the top.
    double value;
    int expectedLeft, expectedTop;
};

std::ostream& operator<< (std::ostream& out, const PlacementCase& c) { return out << c.name; }

class PadPinPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (PadPinPlacement, ControlStateMovesThePinByTheEdgeRule)
{
    const auto& c = GetParam();
    PadPageOptions options;
    // The proportion is passed as text so that the reading of it is tested too: "most" gives m =
    // 0, hence a = 20 and left -20, and "3" is held to 1, hence d = 20 and left 200 - 20 = 180.
    options.params = R"(<param name="onScreenMinimumProportion" value=")" + c.minimum + R"("/>)";
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);
    // Centred at first: (90, 45).

    page.sendState (c.input, c.value);

    EXPECT_EQ (page.pad->getPin().getPosition(), (juce::Point<int> (c.expectedLeft, c.expectedTop)));
    // Publishing here would send a value that came from the control straight back to it, so the
    // pin has to move without the sliders' listeners hearing anything.
    EXPECT_TRUE (page.events.sliders.empty()) << "a control state publishes nothing";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PadPinPlacement,
    ::testing::Values (
        // m = 0.25: a = 15, d = 5; the other axis stays where it was.
        PlacementCase { "XZeroQuarterInside", "0.25", xIn, 0.0, -15, 45 },
        PlacementCase { "XOneQuarterInside", "0.25", xIn, 1.0, 195, 45 },
        PlacementCase { "XHalfQuarterInside", "0.25", xIn, 0.5, 90, 45 },
        // m = 0: the whole pin may leave (a = 20, d = 0); m = 1: none of it (a = 0, d = 20).
        PlacementCase { "XZeroNoneInside", "0", xIn, 0.0, -20, 45 },
        PlacementCase { "XOneNoneInside", "0", xIn, 1.0, 200, 45 },
        PlacementCase { "XZeroAllInside", "1", xIn, 0.0, 0, 45 },
        PlacementCase { "XOneAllInside", "1", xIn, 1.0, 180, 45 },
        // y, m = 0.5 (b = e = 5): 0.25 in puts the pin's middle at 75 % of the height.
        PlacementCase { "YQuarterIsThreeQuartersDown", "0.5", yIn, 0.25, 90, 70 },
        PlacementCase { "YOneIsTheTop", "0.5", yIn, 1.0, 90, -5 },
        PlacementCase { "YZeroIsTheBottom", "0.5", yIn, 0.0, 90, 95 },
        // An unreadable proportion reads as 0; one above 1 is taken as 1.
        PlacementCase { "UnreadableMinimumIsZero", "most", xIn, 0.0, -20, 45 },
        PlacementCase { "MinimumAboveOneIsOne", "3", xIn, 1.0, 180, 45 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PadControlState, YQuarterIsKeptAsThreeQuartersDownAcrossAResize)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);

    page.sendState (yIn, 0.25);
    // The stored proportion is already turned round, 1 - 0.25, and counts from the top. It is the
    // proportion that survives the resize, not the pixel: the centre goes from 75 of 100 to 150 of
    // 200.
    EXPECT_DOUBLE_EQ (page.pad->getYProportion(), 0.75);
    page.wrapper->setSize (200, 200);

    EXPECT_EQ (page.pad->getPin().getBounds().getCentreY(), 150);
}

// The return value tells whether the state was taken. Both the address and the value's type have
// to fit, and a refused state must leave the pin where it is.
TEST (PadControlState, OnlyNormalValuesForTheTwoInputsAreTaken)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;
    const auto before = pad.getPin().getPosition();

    EXPECT_FALSE (pad.setControlState (parsed (xOut), ControlValue::normal (1.0)));
    // The pin's own input is not the pad's business: it belongs to the pin's layout component,
    // which carries that address.
    EXPECT_FALSE (pad.setControlState (parsed (pinIn), ControlValue::normal (1.0)));
    EXPECT_FALSE (pad.setControlState (ControlAddress(), ControlValue::normal (1.0)));
    // The integer 1 and the logic value true are not converted to a normal 1.0. If they were, the
    // pin would go to the right end, at 190.
    EXPECT_FALSE (pad.setControlState (parsed (xIn), ControlValue::integer (1)));
    EXPECT_FALSE (pad.setControlState (parsed (xIn), ControlValue::logic (true)));
    EXPECT_EQ (pad.getPin().getPosition(), before);

    // The same address with a normal value is taken, which shows that the refusals above were due
    // to the type and not to a pad that takes nothing. Left is 200 - 10.
    EXPECT_TRUE (pad.setControlState (parsed (xIn), ControlValue::normal (1.0)));
    EXPECT_EQ (pad.getPin().getX(), 190);
}

//==============================================================================
TEST (PadSliders, AResizeUpdatesThemSilentlyAndAControlStateLeavesThemAlone)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;
    // Laid out at 200 x 100 with the pin centred at (90, 45), m = 0.5 (a = d = 10, b = e = 5):
    // x = (90 + 10) / 200, y = 1 - (45 + 5) / 100.
    EXPECT_DOUBLE_EQ (pad.getXSlider().getValue(), 0.5);
    EXPECT_DOUBLE_EQ (pad.getYSlider().getValue(), 0.5);

    // These moves make the pin and the sliders disagree on purpose: the pin goes to the corner
    // while both sliders keep 0.5 until the next resize reads the pin's place.
    page.sendState (xIn, 0.0);
    page.sendState (yIn, 1.0);
    EXPECT_EQ (pad.getPin().getPosition(), (juce::Point<int> (-10, -5)));
    EXPECT_DOUBLE_EQ (pad.getXSlider().getValue(), 0.5) << "moves made by control states are not read back";
    EXPECT_DOUBLE_EQ (pad.getYSlider().getValue(), 0.5);

    // 400 x 100: the pin is centred at (round(400 x 0), round(100 x 0)) = (0, 0), so at (-10, -5):
    // x = 0 / 400, y = 1 - 0 / 100.
    page.wrapper->setSize (400, 100);
    EXPECT_EQ (pad.getPin().getPosition(), (juce::Point<int> (-10, -5)));
    EXPECT_DOUBLE_EQ (pad.getXSlider().getValue(), 0.0);
    EXPECT_DOUBLE_EQ (pad.getYSlider().getValue(), 1.0);

    // The x slider still reads 0 after this state. The resize on the next line is what brings it
    // to 0.5, while y keeps the proportion it had from the earlier state.
    page.sendState (xIn, 0.5);
    page.wrapper->setSize (300, 60);
    // Centre (150, 0): left 140, top -5; x = 150 / 300 = 0.5, y = 1 - 0 / 60.
    EXPECT_DOUBLE_EQ (pad.getXSlider().getValue(), 0.5);
    EXPECT_DOUBLE_EQ (pad.getYSlider().getValue(), 1.0);

    EXPECT_TRUE (page.events.sliders.empty()) << "no move of a resize is published";
}

TEST (PadSliders, APressOnThePadCentresThePinThere)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;

    // The handlers are called directly, with no window or peer. The press is followed by its
    // release so that the pad is not left in the middle of a gesture.
    pad.mouseDown (leftButtonEvent (pad, { 40.0f, 80.0f }));
    pad.mouseUp (leftButtonEvent (pad, { 40.0f, 80.0f }));

    EXPECT_EQ (pad.getPin().getBounds().getCentre(), (juce::Point<int> (40, 80)));
    // Left 30, top 75: x = 40 / 200, y = 1 - 80 / 100. A press from no real mouse is no hand
    // on the pad, so it is not published (StylablePadXYDesktopTest presses for real).
    EXPECT_DOUBLE_EQ (pad.getXSlider().getValue(), 0.2);
    // 1 - 0.8 is not exact in binary floating point, hence a tolerance here, while 40 / 200 for x
    // involves no such subtraction.
    EXPECT_NEAR (pad.getYSlider().getValue(), 0.2, 1e-12);
    EXPECT_TRUE (page.events.sliders.empty());
}

//==============================================================================
struct DoubleClickCase
{
    const char* name;
    juce::String defaultPosition;
    // Whether the double click goes to the pin instead of the pad. The pin has to hand it to its
    // owner, so the result must be the same.
    bool onThePin;
    double expectedX, expectedY;
    // The number of slider values heard: one for each axis that has a default, so 2, 1 or 0.
    size_t expectedEvents;
};

std::ostream& operator<< (std::ostream& out, const DoubleClickCase& c) { return out << c.name; }

class PadDoubleClick : public ::testing::TestWithParam<DoubleClickCase>
{
};

// A double click sets the sliders and lets their listeners pass the values on. It does not place
// the pin itself: that happens when the control answers with a state, which no one sends in this
// test.
TEST_P (PadDoubleClick, SetsTheSlidersToTheDefaultPositionWithNotification)
{
    const auto& c = GetParam();
    PadPageOptions options;
    options.params = R"(<param name="defaultPosition" value=")" + c.defaultPosition + R"("/>)";
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;
    const auto pinBefore = pad.getPin().getPosition();

    if (c.onThePin)
        pad.getPin().mouseDoubleClick (leftButtonEvent (pad.getPin(), { 5.0f, 5.0f }, 2));
    else
        pad.mouseDoubleClick (leftButtonEvent (pad, { 5.0f, 5.0f }, 2));

    EXPECT_DOUBLE_EQ (pad.getXSlider().getValue(), c.expectedX);
    EXPECT_DOUBLE_EQ (pad.getYSlider().getValue(), c.expectedY);
    // In the case "-1,0.75" the x slider keeps 0.5 and stays silent, so only y is heard and the
    // count is 1. An axis without a default must not publish its present value.
    EXPECT_EQ (page.events.sliders.size(), c.expectedEvents);
    EXPECT_EQ (pad.getPin().getPosition(), pinBefore) << "the pin waits for the control value to come back";
}

// Without a default the sliders keep what the layout gave them: 0.5 each.
INSTANTIATE_TEST_SUITE_P (
    Cases, PadDoubleClick,
    ::testing::Values (DoubleClickCase { "OnThePad", "0.25,0.75", false, 0.25, 0.75, 2 },
                       DoubleClickCase { "OnThePinIsThePadsDoubleClick", "0.25,0.75", true, 0.25, 0.75, 2 },
                       DoubleClickCase { "OneNumberIsIgnored", "0.25", false, 0.5, 0.5, 0 },
                       DoubleClickCase { "ThreeNumbersAreIgnored", "0.1,0.2,0.3", false, 0.5, 0.5, 0 },
                       DoubleClickCase { "EmptyIsIgnored", "", false, 0.5, 0.5, 0 },
                       DoubleClickCase { "MinusOneMeansNoneForThatAxis", "-1,0.75", false, 0.5, 0.75, 1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PadDefaultPosition, OneNumberLeavesNoDefault)
{
    PadPageOptions options;
    options.params = R"(<param name="defaultPosition" value="0.4"/>)";
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);

    // -1 stands for no default and lies outside the sliders' range of 0 to 1, so it cannot be
    // mistaken for a position. The single 0.4 is not used for x either: the pair is taken whole or
    // not at all.
    EXPECT_DOUBLE_EQ (page.pad->getDefaultX(), -1.0);
    EXPECT_DOUBLE_EQ (page.pad->getDefaultY(), -1.0);
}

//==============================================================================
// Element shapes that leave parts of the pad out.

struct ShapeCase
{
    const char* name;
    juce::String pinElement;
    // Anything placed ahead of the pin inside the pad element, plain text included, and not only
    // params.
    juce::String paramsBeforePin;
    bool expectPin;
};

std::ostream& operator<< (std::ostream& out, const ShapeCase& c) { return out << c.name; }

class PadShape : public ::testing::TestWithParam<ShapeCase>
{
};

// The pin and both axis sliders are members of the pad and can be reached even when unused. So the
// test looks at parents and at registration by id to tell whether they were put to work, and all
// of them must follow the one flag.
TEST_P (PadShape, APinComesOnlyFromAPadPinFirstChildElement)
{
    const auto& c = GetParam();
    PadPageOptions options;
    options.pinElement = c.paramsBeforePin + c.pinElement;
    // Cleared so that the pad element holds nothing but what the case gives; otherwise the case
    // without children would still have the default parameters in it.
    options.params = {};
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;

    EXPECT_EQ (pad.hasPin(), c.expectPin);
    EXPECT_EQ (pad.getPin().getParentComponent() != nullptr, c.expectPin);
    EXPECT_EQ (pad.getPinWrapper().getParentComponent() == &pad, c.expectPin);
    EXPECT_EQ (page.harness.find ("fakeButtonParent") != nullptr, c.expectPin);
    EXPECT_EQ (pad.hasAxisSliders(), c.expectPin);
    EXPECT_EQ (page.harness.find ("fakeXSliderParent") != nullptr, c.expectPin);
    EXPECT_EQ (page.harness.find ("fakeYSliderParent") != nullptr, c.expectPin);
    EXPECT_EQ (pad.getXSlider().getParentComponent() != nullptr, c.expectPin);
}

const juce::String plainPin = R"(<pad-pin id="dot" class="pinBox"/>)";

// ParamFirst and OtherElementFirst do contain a pad-pin, but as the second child element, and that
// yields no pin. Text is no element, so "Label" in front does not push the pin out of first place.
INSTANTIATE_TEST_SUITE_P (
    Cases, PadShape,
    ::testing::Values (ShapeCase { "PinFirst", plainPin, "", true },
                       ShapeCase { "TextBeforeThePinIsThePadsText", plainPin, "Label", true },
                       ShapeCase { "ParamFirst", plainPin, R"(<param name="defaultPosition" value="0.5,0.5"/>)", false },
                       ShapeCase { "OtherElementFirst", plainPin, R"(<option id="1">A</option>)", false },
                       ShapeCase { "NoChildren", "", "", false }),
    [] (const auto& info) { return std::string (info.param.name); });

// Reading the parameters does not depend on the pin, but everything that would move it does: the
// press must not attach one, and even a normal value for the x input is refused.
TEST (PadShape, APadWithoutPinStillReadsItsParametersAndTakesNoMouse)
{
    PadPageOptions options;
    options.pinElement = {};
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;

    EXPECT_DOUBLE_EQ (pad.getDefaultX(), 0.25);
    pad.mouseDown (leftButtonEvent (pad, { 40.0f, 80.0f }));
    pad.mouseUp (leftButtonEvent (pad, { 40.0f, 80.0f }));
    EXPECT_EQ (pad.getPin().getParentComponent(), nullptr);
    EXPECT_FALSE (pad.setControlState (parsed (xIn), ControlValue::normal (0.0)));
}

//==============================================================================
// The axis sliders need exactly two addresses in each list; the pin does not.

struct TokenCase
{
    const char* name;
    juce::String attributes;
    bool expectSliders;
};

std::ostream& operator<< (std::ostream& out, const TokenCase& c) { return out << c.name; }

class PadAddressTokens : public ::testing::TestWithParam<TokenCase>
{
};

// Wrong counts on either side leave out both sliders together; the pad never gets just one axis.
// The pin must come through each of these cases unaffected.
TEST_P (PadAddressTokens, SlidersOnlyForTwoInputsAndTwoOutputs)
{
    const auto& c = GetParam();
    PadPageOptions options;
    options.padAttributes = c.attributes;
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;

    EXPECT_EQ (pad.hasAxisSliders(), c.expectSliders);
    EXPECT_EQ (page.harness.find ("fakeXSliderParent") != nullptr, c.expectSliders);
    EXPECT_EQ (page.harness.find ("fakeYSliderParent") != nullptr, c.expectSliders);
    EXPECT_EQ (pad.getXSlider().getParentComponent() == &pad.getXSliderWrapper(), c.expectSliders);
    EXPECT_EQ (pad.getYSlider().getParentComponent() == &pad.getYSliderWrapper(), c.expectSliders);

    // The pin is a button in its layout component either way.
    EXPECT_TRUE (pad.hasPin());
    EXPECT_EQ (page.harness.find ("fakeButtonParent"), &pad.getPinWrapper());
    EXPECT_EQ (pad.getPin().getParentComponent(), &pad.getPinWrapper());
}

// Writes the two lists as attribute text for the pad element. The strings go in without escaping,
// so they must not hold quotes or other characters that XML treats as markup.
juce::String attributes (const juce::String& in, const juce::String& out)
{
    return "controlAddressIn=\"" + in + "\" onValueChangedControlAddressOut=\"" + out + "\"";
}

// A trailing semicolon makes a second, empty token, so that list counts as two and the sliders are
// made. With three addresses the first two are not picked out: the count has to be exact.
INSTANTIATE_TEST_SUITE_P (
    Cases, PadAddressTokens,
    ::testing::Values (TokenCase { "TwoAndTwo", attributes (xIn + ";" + yIn, xOut + ";" + yOut), true },
                       TokenCase { "AnEmptyTokenCounts", attributes (xIn + ";", xOut + ";" + yOut), true },
                       TokenCase { "OneInput", attributes (xIn, xOut + ";" + yOut), false },
                       TokenCase { "ThreeInputs", attributes (xIn + ";" + yIn + ";" + pinIn, xOut + ";" + yOut), false },
                       TokenCase { "OneOutput", attributes (xIn + ";" + yIn, xOut), false },
                       TokenCase { "ThreeOutputs", attributes (xIn + ";" + yIn, xOut + ";" + yOut + ";" + pinDown), false },
                       TokenCase { "NoOutputAttribute", "controlAddressIn=\"" + xIn + ";" + yIn + "\"", false },
                       TokenCase { "NoInputAttribute", "onValueChangedControlAddressOut=\"" + xOut + ";" + yOut + "\"", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PadAddressTokens, BlanksAroundTheAddressesAreNotPartOfThem)
{
    PadPageOptions options;
    options.padAttributes = attributes (xIn + " ; " + yIn, " " + xOut + ";" + yOut + " ");
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);

    EXPECT_EQ (page.pad->getXSliderWrapper().valueChangedAddresses, juce::StringArray (xOut));
    EXPECT_EQ (page.pad->getYSliderWrapper().bindings.inputAddresses, juce::StringArray (yIn));
    // The state arrives with the bare address, so it only moves the pin if the pad matches against
    // the trimmed one. Input 1 is turned round to 0, which is top -5.
    page.sendState (yIn, 1.0);
    EXPECT_EQ (page.pad->getPin().getY(), -5);
}

//==============================================================================
TEST (PadControlValue, AnswersEachAxisByItsOutputAddressFromAnyThread)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;
    // The two values differ, so mixed up axes would show, and both are exact in binary. Setting
    // them silently keeps the listeners out of the test.
    pad.getXSlider().setValue (0.125, juce::dontSendNotification);
    pad.getYSlider().setValue (0.875, juce::dontSendNotification);

    // Run once on this thread and once on another. The y value comes back as the slider holds it,
    // not turned round, and an address that is not one of the pad's two outputs gets a value of
    // type -1.
    auto check = [&pad]
    {
        const auto x = pad.getControlValue (parsed (xOut));
        const auto y = pad.getControlValue (parsed (yOut));
        EXPECT_TRUE (x.isNormal());
        EXPECT_DOUBLE_EQ (x.getNormal(), 0.125);
        EXPECT_TRUE (y.isNormal());
        EXPECT_DOUBLE_EQ (y.getNormal(), 0.875);
        for (const auto& other : { parsed (xIn), parsed (pinDown), ControlAddress() })
            EXPECT_EQ (pad.getControlValue (other).getType(), -1);
    };

    check();
    std::thread script (check);
    // Joining before anything else touches the pad also keeps the reference captured by the lambda
    // valid for as long as the thread uses it.
    script.join();
    // Through the layout component, as scripts and the script manager ask.
    EXPECT_DOUBLE_EQ (page.wrapper->getControlValue (parsed (yOut)).getNormal(), 0.875);
}

// The address asked for is in the pad's output list, but a list of one makes no sliders, so there
// is no value to answer with.
TEST (PadControlValue, WithoutAxisSlidersNothingIsAnswered)
{
    PadPageOptions options;
    options.padAttributes = attributes (xIn, xOut);
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);

    EXPECT_EQ (page.pad->getControlValue (parsed (xOut)).getType(), -1);
}

TEST (PadThreads, ControlStateFromAnotherThreadIsPostedToThePad)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);
    auto& pad = *page.pad;

    // True comes back at once, before the pin has moved: the answer only says that the state was
    // accepted, and the move itself is left to the message thread.
    std::thread state ([&pad] { EXPECT_TRUE (pad.setControlState (parsed (xIn), ControlValue::normal (1.0))); });
    state.join();

    // The join guarantees that the state has been handed over, and no messages have been pumped
    // since, so the pin must still be at its starting place. The pump below then lets it reach 200
    // - 10.
    EXPECT_EQ (pad.getPin().getX(), 90) << "the pin only moves on the message thread";
    EXPECT_TRUE (pumpUntil ([&pad] { return pad.getPin().getX() == 190; }));
}

TEST (PadThreads, StatePostedToADeletedPadIsDropped)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);
    // Counted with the page's own pad alive but before the extra one is made, so the count has to
    // return to this number once the extra one is deleted.
    const auto before = StylablePadXY::getLiveCount();
    auto doomed = std::make_unique<StylablePadXY>();
    auto* survivor = page.pad;

    std::thread state ([&] {
        doomed->setControlState (parsed (xIn), ControlValue::normal (1.0));
        survivor->setControlState (parsed (xIn), ControlValue::normal (1.0));
    });
    state.join();
    // Deleted after the thread has finished with it and before any message is pumped. Pumping
    // first would let the messages run while the pad was still alive, and the test would prove
    // nothing.
    doomed.reset();
    EXPECT_EQ (StylablePadXY::getLiveCount(), before);

    // Posts arrive in order: once the survivor has moved, the deleted pad's post was skipped.
    EXPECT_TRUE (pumpUntil ([survivor] { return survivor->getPin().getX() == 190; }));
}

//==============================================================================
TEST (PadPainting, ThePinIsDrawnWhereTheControlValuesPutIt)
{
    PadPage page;
    ASSERT_NE (page.pad, nullptr);

    auto image = page.paint();
    EXPECT_EQ (image.getPixelAt (100, 50), pinColour) << "centred: (90, 45) to (110, 55)";
    // Ten pixels left of the pin's left edge at 90, at the height of its middle: the pin must be
    // drawn at its own size and not across the pad.
    EXPECT_EQ (image.getPixelAt (80, 50), padColour);
    EXPECT_EQ (image.getPixelAt (5, 2), padColour);

    page.sendState (xIn, 0.0);
    page.sendState (yIn, 1.0);
    image = page.paint();
    // At (-10, -5): only its lower right quarter, (0, 0) to (10, 5), is on the pad.
    EXPECT_EQ (image.getPixelAt (5, 2), pinColour);
    // Just past the visible part on the right, which ends at 10. The next line looks just below
    // it, past 5, and the last one where the pin was before, which must show the pad again.
    EXPECT_EQ (image.getPixelAt (12, 2), padColour);
    EXPECT_EQ (image.getPixelAt (5, 7), padColour);
    EXPECT_EQ (image.getPixelAt (100, 50), padColour);
}

TEST (PadPainting, NoPinIsDrawnWithoutAPadPin)
{
    PadPageOptions options;
    options.pinElement = {};
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);

    const auto image = page.paint();

    // This is the middle of the pad, where a centred pin would be drawn if there were one.
    EXPECT_EQ (image.getPixelAt (100, 50), padColour);
}

//==============================================================================
TEST (PadLifetime, AReloadLeavesNoPadOrLayoutComponentBehind)
{
    // Both counts cover the whole process, so the test compares them with their values at the
    // start instead of with zero.
    const auto padsBefore = StylablePadXY::getLiveCount();
    const auto componentsBefore = LayoutComponent::getNumLive();
    {
        PadPage page;
        ASSERT_NE (page.pad, nullptr);
        EXPECT_GT (StylablePadXY::getLiveCount(), padsBefore);
        // Loading the same source again destroys the first pad, so from here on only the harness
        // is used and not page.pad. A result of 0 means the load succeeded.
        ASSERT_EQ (page.harness.load (*page.source), 0);
        // An old layout component that was still registered would be listed next to the new one
        // and make this 2.
        EXPECT_EQ (page.harness.manager().getComponentsById ("fakeButtonParent").size(), 1)
            << "the old page's pin went with its pad";
    }
    EXPECT_EQ (StylablePadXY::getLiveCount(), padsBefore);
    EXPECT_EQ (LayoutComponent::getNumLive(), componentsBefore);
}

// Taking over the pin's mouse outputs waits until the pad shows. This page is never put on the
// desktop, so the pad's own address for button down stays, and button up stays empty although the
// pin has an output for it.
TEST (PadOutputs, NotShownThePadKeepsItsOwnMouseOutputs)
{
    PadPageOptions options;
    // Appended to the default attributes, so the pad keeps its two inputs and two outputs; the
    // leading blank separates it from the attribute before it.
    options.padAttributes += " onLeftMouseDownControlAddressOut=\"" + xOut + "\"";
    PadPage page (options);
    ASSERT_NE (page.pad, nullptr);
    ASSERT_FALSE (page.pad->isShowing());

    EXPECT_EQ (page.wrapper->bindings.leftButtonDownAddress, xOut);
    EXPECT_EQ (page.wrapper->bindings.leftButtonUpAddress, "");
}
} // namespace pad_xy_test
