#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerMapping.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace control
{
namespace
{
/** A mapping whose "sets" are the elements it was given, so a test can see
    what a controller change left in them. */
class RecordingMapping : public ControllerMapping
{
public:
    explicit RecordingMapping (int kind) : ControllerMapping (kind) {}

    std::unique_ptr<juce::XmlElement> input, output;
    int shutdowns = 0, reads = 0, propertyCalls = 0;

protected:
    void clearMappings() override
    {
        input.reset();
        output.reset();
        ++shutdowns;
    }

    void readMappings (const juce::XmlElement* in, const juce::XmlElement* out) override
    {
        // As a mapping set reads: the element's mappings replace the set's.
        ++reads;
        if (in != nullptr)
            input = std::make_unique<juce::XmlElement> (*in);
        if (out != nullptr)
            output = std::make_unique<juce::XmlElement> (*out);
    }

    void propertiesChanged() override { ++propertyCalls; }
};

struct ControllerChanges : ControllerMappingListener
{
    void controllerChanged (ControllerMapping* mapping, core::Ref<Controller> controller) override
    {
        calls.push_back ({ mapping, controller });
    }

    std::vector<std::pair<ControllerMapping*, core::Ref<Controller>>> calls;
};

/** A built-in controller of the kind whose mappings hold one element naming it. */
core::Ref<Controller> makeController (const char* kind, const juce::String& name, bool withInputMappings = true)
{
    const juce::String input = withInputMappings ? "<input-mappings><mapping name=\"" + name + "\"/></input-mappings>" : "";
    const auto text = "<main><version major=\"1\" minor=\"0\"/><controller kind=\"" + juce::String (kind)
                      + "\"><id ID=\"7\"/><properties/><icon/><mappings>" + input
                      + "<output-mappings><out name=\"" + name + "\"/></output-mappings></mappings></controller></main>";
    core::Ref<Controller> controller (new BuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    return controller;
}

juce::String mappedName (const std::unique_ptr<juce::XmlElement>& set)
{
    return set != nullptr && set->getFirstChildElement() != nullptr ? set->getFirstChildElement()->getStringAttribute ("name")
                                                                    : juce::String();
}

TEST (ControllerMappingTest, ChoosingAControllerLoadsItsMappingsAndTellsListenersOnce)
{
    RecordingMapping mapping (ControllerKind::keyboard);
    ControllerChanges listener;
    mapping.addListener (&listener);
    const auto controller = makeController ("keyboard", "first");

    mapping.setController (controller);
    mapping.setController (controller);

    EXPECT_EQ (controller, mapping.getController());
    EXPECT_EQ (1, mapping.reads);
    EXPECT_EQ ("first", mappedName (mapping.input));
    EXPECT_EQ ("first", mappedName (mapping.output));
    ASSERT_EQ (1u, listener.calls.size());
    EXPECT_EQ (&mapping, listener.calls[0].first);
    EXPECT_EQ (controller, listener.calls[0].second);
    EXPECT_EQ (1, mapping.propertyCalls);
    mapping.removeListener (&listener);
}

TEST (ControllerMappingTest, AControllerOfAnotherKindEmptiesTheSets)
{
    RecordingMapping mapping (ControllerKind::keyboard);
    mapping.setController (makeController ("keyboard", "keys"));
    ASSERT_EQ ("keys", mappedName (mapping.input));

    mapping.setController (makeController ("midi", "device"));

    EXPECT_EQ (nullptr, mapping.input);
    EXPECT_EQ (nullptr, mapping.output);
    EXPECT_EQ (1, mapping.shutdowns);
    EXPECT_EQ (1, mapping.reads);
}

TEST (ControllerMappingTest, DroppingTheControllerEmptiesTheSetsAndTellsListeners)
{
    RecordingMapping mapping (ControllerKind::keyboard);
    ControllerChanges listener;
    mapping.setController (makeController ("keyboard", "keys"));
    mapping.addListener (&listener);

    mapping.setController ({});

    EXPECT_TRUE (mapping.getController().isNull());
    EXPECT_EQ (nullptr, mapping.input);
    ASSERT_EQ (1u, listener.calls.size());
    EXPECT_TRUE (listener.calls[0].second.isNull());
    mapping.removeListener (&listener);
}

TEST (ControllerMappingTest, ANewControllerMadeWithoutInputMappingsDoesNotKeepThePreviousControllersMappings)
{
    quelbrane_testing::TempFolder temp;
    ControllerFactory::deleteInstance();
    auto& factory = ControllerFactory::getInstance();
    ASSERT_TRUE (factory.setRootFolder (temp.folder));

    RecordingMapping mapping (ControllerKind::keyboard);
    mapping.setController (makeController ("keyboard", "old"));
    ASSERT_EQ ("old", mappedName (mapping.input));

    const auto partial = juce::parseXML ("<mappings><output-mappings><out name=\"new\"/></output-mappings></mappings>");
    const auto made = factory.createController (ControllerKind::keyboard, ControllerInfo(), partial.get());
    mapping.setController (core::Ref<Controller> (made.get()));

    ASSERT_NE (nullptr, mapping.input);
    EXPECT_EQ ("", mappedName (mapping.input));
    EXPECT_EQ ("new", mappedName (mapping.output));
    // One valid controller replacing another is no shut-down of the device.
    EXPECT_EQ (0, mapping.shutdowns);
    ControllerFactory::deleteInstance();
}
} // namespace
} // namespace control
