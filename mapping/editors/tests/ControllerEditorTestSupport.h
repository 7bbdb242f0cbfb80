#pragma once

// A controller list with user and built-in controllers, a controller mapping
// over it, and clicks on the rows of a controller list box, for the tests of
// the controller list, toolbar and mapping editor.

#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerList.h"
#include "control/controllers/ControllerMapping.h"
#include "control/controllers/XmlControllerDocument.h"
#include "control/mappings/tests/MappingSetTestSupport.h"
#include "mapping/editors/ControllerListBox.h"
#include "mapping/editors/ControllerMappingEditor.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace controller_editor_testing
{
/** A keyboard mapping whose input set keeps a table (no preset circuits). */
class TestMapping : public control::ControllerMapping
{
public:
    TestMapping (control::ControlCenter& centre, control::AliasTranslator& owner)
        : control::ControllerMapping (new control::mapping_testing::TableMappingSet (centre), nullptr, owner)
    {
    }

    void learn (const control::ControlAddress&, int, juce::Component*) override {}
    int getKind() const override { return keyboard; }
};

/** The text of a built-in keyboard controller document with the model's name. */
inline juce::String builtinDocumentText (const juce::String& model, uint32_t id)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<main><version major=\"1\" minor=\"0\"/>"
           "<controller kind=\"keyboard\"><id ID=\"" + juce::String (id) + "\"/><properties Model=\"" + model
           + "\" Manufacturer=\"Quelbrane\" Version=\"1.0\" Publisher=\"Quelbrane\"/><icon/>"
             "<mappings><input-mappings/><output-mappings/></mappings></controller></main>\n";
}

/** Controllers in a list of the test's own, user controllers with files in a fresh folder. */
class ControllerListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder));
        control::ControllerFactory::getInstance().setIdSeed (7);
    }

    void TearDown() override
    {
        list.clear();
        control::ControllerFactory::deleteInstance();
    }

    /** A user controller with the texts, added at the end of the visible part (or hidden). */
    core::Ref<control::Controller> addUser (const juce::String& model, const juce::String& manufacturer = "Maker",
                                            bool hidden = false)
    {
        control::ControllerInfo info;
        info.setProperty (control::ControllerInfo::model, model);
        info.setProperty (control::ControllerInfo::manufacturer, manufacturer);
        info.setProperty (control::ControllerInfo::version, "1.0");
        info.setProperty (control::ControllerInfo::publisher, "Someone");
        core::Ref<control::Controller> controller (
            control::ControllerFactory::getInstance().createController (control::ControllerMapping::keyboard, info, nullptr).get());
        list.add (controller, hidden, false, false);
        return controller;
    }

    core::Ref<control::Controller> addBuiltin (const juce::String& model, uint32_t id)
    {
        const auto text = builtinDocumentText (model, id).toStdString();
        core::Ref<control::Controller> controller (
            control::ControllerFactory::getInstance().createBuiltinController (text.data(), text.size()).get());
        list.add (controller, false, false, false);
        return controller;
    }

    static juce::String modelOf (const core::Ref<control::Controller>& controller)
    {
        return controller != nullptr ? controller->getDocument().getInfo().getProperty (0) : juce::String ("(none)");
    }

    quelbrane_testing::TempFolder temp;
    control::ControllerList list;
    control::ControlCenter centre;
    control::mapping_testing::CanonicalTranslator translator;
};

/** A mouse event on the component at (5, 5), one click. */
inline juce::MouseEvent clickOn (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 5.0f, 5.0f };
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, 1.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

/** The list box's own component for the row (the one that takes the clicks); fails without one. */
inline juce::Component* rowHolder (juce::ListBox& listBox, int row)
{
    auto* content = listBox.getComponentForRowNumber (row);
    EXPECT_NE (content, nullptr) << "row " << row << " has no component";
    return content != nullptr ? content->getParentComponent() : nullptr;
}

/** Presses and releases the mouse on the row, as the user does. */
inline void clickRow (juce::ListBox& listBox, int row)
{
    if (auto* holder = rowHolder (listBox, row))
    {
        const auto event = clickOn (*holder);
        holder->mouseDown (event);
        holder->mouseUp (event);
    }
}

inline void doubleClickRow (juce::ListBox& listBox, int row)
{
    if (auto* holder = rowHolder (listBox, row))
        holder->mouseDoubleClick (clickOn (*holder));
}

/** Delivers the posted selection messages (model, then list box, then their listeners). */
inline void deliverSelectionMessages()
{
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (4));
}
} // namespace controller_editor_testing
