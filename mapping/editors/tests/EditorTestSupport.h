#pragma once

// Helpers shared by the tests of the parameter controls and option editors:
// listeners that count, typing into a knob's value box, synthetic mouse events.

#include "mapping/core/MappingOptionEditor.h"
#include "mapping/editors/ParameterSlider.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace editor_testing
{
using Values = mapping::PresetParameters::ObjectParameters;

struct ControlListener : mapping::ParameterEditorListener
{
    void parameterChanged (mapping::ParameterEditor* control) override { changed.push_back (control); }
    std::vector<mapping::ParameterEditor*> changed;
};

struct OptionListener : mapping::MappingOptionEditorListener
{
    void optionChanged (mapping::MappingOptionEditor* editor) override { changed.push_back (editor); }
    std::vector<mapping::MappingOptionEditor*> changed;
};

/** The knob's value box; fails the test when it has none. */
inline juce::Label* valueBoxOf (mapping::ParameterSliderBase& control)
{
    for (auto* child : control.getSlider().getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    ADD_FAILURE() << "the knob has no value box";
    return nullptr;
}

/** Enters a text into the knob's value box as the user would, ending with Return. */
inline void typeInto (mapping::ParameterSliderBase& control, const juce::String& text)
{
    if (auto* box = valueBoxOf (control))
        box->setText (text, juce::sendNotificationSync);
}

/** A mouse event at (5, 5) on the component with the given buttons held. */
inline juce::MouseEvent mouseOn (juce::Component& c, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 5.0f, 5.0f };
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at, now, 1, false);
}

/** Delivers what is posted, so that asynchronous knob notifications arrive. */
inline void deliverPosted()
{
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (3));
}
} // namespace editor_testing
