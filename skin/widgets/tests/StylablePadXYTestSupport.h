#pragma once

#include "StagePageTestSupport.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/widgets/StylablePadXY.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace pad_xy_test
{
/** A canonical control-engine address text; distinct numbers give distinct controls. */
inline juce::String address (int number)
{
    return "@ctl[0x3][0x1][][0x" + juce::String::toHexString (number) + "]";
}

inline control::ControlAddress parsed (const juce::String& text)
{
    control::ControlAddress parsedAddress;
    EXPECT_TRUE (parsedAddress.fromString (text)) << text;
    EXPECT_EQ (parsedAddress.toString(), text) << "the test's texts are canonical";
    return parsedAddress;
}

const juce::String xIn = address (0x11), yIn = address (0x12), xOut = address (0x21), yOut = address (0x22),
                   pinIn = address (0x31), pinDown = address (0x41), pinUp = address (0x42);

const auto padColour = juce::Colour (0xff0000ff);
const auto pinColour = juce::Colour (0xffff0000);

/** What the script manager hears from a pad: the axis sliders' notified values (by the id
    of the slider's layout component), the pin's clicks and layout components' mouse presses. */
struct PadEvents final : juce::Slider::Listener, juce::Button::Listener, sorvane::LayoutComponent::Listener
{
    struct SliderEvent
    {
        juce::String wrapperId;
        double value;
    };

    void sliderValueChanged (juce::Slider* slider) override
    {
        auto* wrapper = dynamic_cast<sorvane::LayoutComponent*> (slider->getParentComponent());
        sliders.push_back ({ wrapper != nullptr ? wrapper->id.getText() : juce::String(), slider->getValue() });
    }
    void buttonClicked (juce::Button* button) override { clicks.push_back (button->getComponentID()); }
    void layoutComponentLMouseDown (sorvane::LayoutComponent& c) override { presses.push_back ("down " + c.id.getText()); }
    void layoutComponentLMouseUp (sorvane::LayoutComponent& c) override { presses.push_back ("up " + c.id.getText()); }

    std::vector<double> valuesOf (const juce::String& wrapperId) const
    {
        std::vector<double> values;
        for (const auto& event : sliders)
            if (event.wrapperId == wrapperId)
                values.push_back (event.value);
        return values;
    }

    std::vector<SliderEvent> sliders;
    std::vector<juce::String> clicks, presses;
};

/** A script manager whose widget listeners are one `PadEvents`. */
struct PadScriptHost final : script_host_testing::RecordingScriptHost
{
    juce::Button::Listener& getButtonListener() override { return events; }
    juce::Slider::Listener& getSliderListener() override { return events; }
    sorvane::LayoutComponent::Listener& getLayoutComponentListener() override { return events; }

    PadEvents events;
};

/** The pad's element: a 200 x 100 blue block holding a 20 x 10 red pin. */
struct PadPageOptions
{
    juce::String padAttributes = "controlAddressIn=\"" + xIn + ";" + yIn + "\" onValueChangedControlAddressOut=\"" + xOut
                                 + ";" + yOut + "\"";
    juce::String pinElement = "<pad-pin id=\"dot\" class=\"pinBox\" controlAddressIn=\"" + pinIn
                              + "\" onLeftMouseDownControlAddressOut=\"" + pinDown + "\" onLeftMouseUpControlAddressOut=\""
                              + pinUp + "\">Dot</pad-pin>";
    juce::String params = R"(<param name="onScreenMinimumProportion" value="0.5"/><param name="defaultPosition" value="0.25,0.75"/>)";
    juce::String childrenAfterPin;
    juce::String styles;
};

inline juce::String padPage (const PadPageOptions& options)
{
    return R"(<application><head><style><box width="400" height="300"/>)"
           R"(<padBox width="200" height="100" background-color="ff0000ff"/>)"
           R"(<pinBox width="20" height="10" background-color="ffff0000"/>)" + options.styles + "</style></head><body class=\"box\">"
           R"(<pad id="xy" class="padBox" )" + options.padAttributes + ">" + options.pinElement + options.params
           + options.childrenAfterPin + "</pad></body></application>";
}

/** A page with one pad, loaded by a fresh layout manager; the pad's sliders and layout
    components are heard by `events`. */
class PadPage
{
public:
    explicit PadPage (const PadPageOptions& options = {})
        : fly (std::map<juce::String, juce::String> { { "application.xml", padPage (options) } }),
          source (stage_page_test::PageHarness::openSkin (fly.folder.folder))
    {
        loaded = harness.load (*source) == 0;
        wrapper = harness.find ("xy");
        pad = wrapper != nullptr ? dynamic_cast<sorvane::StylablePadXY*> (wrapper->getContent()) : nullptr;
        if (pad != nullptr)
        {
            pad->getXSlider().addListener (&events);
            pad->getYSlider().addListener (&events);
        }
    }

    /** What the state road does with a control state: every component bound to the
        address gets it. */
    void sendState (const juce::String& addressText, double normal)
    {
        const auto target = parsed (addressText);
        for (auto* component : harness.manager().getComponentsForAddress (addressText))
            if (auto* layout = dynamic_cast<sorvane::LayoutComponent*> (component))
                layout->dispatchControlValue (target, control::ControlValue::normal (normal));
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, wrapper->getWidth(), wrapper->getHeight(), true);
        juce::Graphics g (image);
        wrapper->paintEntireComponent (g, false);
        return image;
    }

    // Declared first, so that it outlives the page whose widgets tell it of their last changes.
    PadEvents events;
    stage_page_test::PageHarness harness;
    stage_page_test::SkinOnTheFly fly;
    std::unique_ptr<sorvane::SkinSourceFile> source;
    bool loaded = false;
    sorvane::LayoutComponent* wrapper = nullptr;
    sorvane::StylablePadXY* pad = nullptr;
};

/** A left-button mouse event on the component at the position (in its coordinates). */
inline juce::MouseEvent leftButtonEvent (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             position, now, clicks, false);
}
} // namespace pad_xy_test
