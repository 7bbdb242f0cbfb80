// The XY pad's events on the script manager's road to the controls: the axis sliders' values
// go to each axis's output, the pin's presses to its mouse outputs, and moves made by a resize
// send nothing.

#include "EventRoadTestSupport.h"

#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/widgets/StylablePadXY.h"

namespace pad_event_road_test
{
using event_road_testing::addressOf;
using event_road_testing::command;
using event_road_testing::EventRoadTest;
using event_road_testing::Wrapped;
using A = control::ControlAction;
using V = control::ControlValue;

/** A script manager whose widget listeners are the road, as the program's are. */
struct PadRoadHost final : script_host_testing::RecordingScriptHost
{
    explicit PadRoadHost (sorvane::WidgetEventRoad& r) : road (r) {}
    juce::Button::Listener& getButtonListener() override { return road; }
    juce::Slider::Listener& getSliderListener() override { return road; }
    sorvane::LayoutComponent::Listener& getLayoutComponentListener() override { return road; }
    sorvane::WidgetEventRoad& road;
};

juce::MouseEvent leftButtonEventOn (juce::Component& component)
{
    const juce::Point<float> at (2.0f, 2.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             at, now, 2, false);
}

/** A pad whose x output is the Normal control, its y output a second Normal control and
    its pin's mouse outputs the Logic control. */
class PadRoad : public EventRoadTest
{
protected:
    void SetUp() override
    {
        EventRoadTest::SetUp();
        useTranslator();
        const auto xOut = addressOf (V::Normal).toString(), yOut = secondNormal.toString(),
                   logic = addressOf (V::Logic).toString(), xIn = thirdNormal.toString();
        const auto element = juce::parseXML ("<pad controlAddressIn=\"" + xIn + ";" + xIn + "\" onValueChangedControlAddressOut=\""
                                             + xOut + ";" + yOut + "\"><pad-pin onLeftMouseDownControlAddressOut=\"" + logic
                                             + "\" onLeftMouseUpControlAddressOut=\"" + logic + "\"/>"
                                             + R"(<param name="defaultPosition" value="0.25,0.75"/></pad>)");
        ASSERT_NE (element, nullptr);
        pad.widget->initialiseFromElement ({}, {}, nullptr, &host, element.get());
        ASSERT_TRUE (pad.widget->hasAxisSliders());
    }

    PadRoadHost host { road };
    Wrapped<sorvane::StylablePadXY> pad;
};

TEST_F (PadRoad, DoubleClickSendsEachAxisItsDefaultAndAResizeSendsNothing)
{
    pad.layout->setSize (300, 120);
    EXPECT_TRUE (commands().empty()) << "the sliders follow a resize silently";

    pad.widget->mouseDoubleClick (leftButtonEventOn (*pad.widget));

    const std::vector<control::ControlCommand> expected { command (addressOf (V::Normal), A::SetNormal, V::normal (0.25)),
                                                          command (secondNormal, A::SetNormal, V::normal (0.75)) };
    EXPECT_EQ (commands(), expected);
}

TEST_F (PadRoad, PinPressAndReleaseDriveItsMouseOutputs)
{
    auto& pinWrapper = pad.widget->getPinWrapper();

    // JUCE hands the pin's mouse events to its layout component, which listens to it.
    pinWrapper.mouseDown (leftButtonEventOn (pad.widget->getPin()));
    pinWrapper.mouseUp (leftButtonEventOn (pad.widget->getPin()));

    const std::vector<control::ControlCommand> expected { command (addressOf (V::Logic), A::SetLogic, V::logic (true)),
                                                          command (addressOf (V::Logic), A::SetLogic, V::logic (false)) };
    EXPECT_EQ (commands(), expected);
}
} // namespace pad_event_road_test
