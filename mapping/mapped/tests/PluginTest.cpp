/*
 * Checks the mapped plug-in against the table in RegisteredTypes.h: which names it lists and in
 * what order, what its factory creates for each name, and how strictly names are looked up.
 * Objects are compared with the factory's prototypes to show that each creation yields a new
 * wrapper and a new chip. The last tests cover lifetime: an engine goes back to the plug-in that
 * made it, and the process-wide holder swaps its plug-in when the key changes.
 */
#include "mapping/mapped/Engine.h"
#include "mapping/mapped/Plugin.h"
#include "mapping/mapped/PluginHolder.h"
#include "mapping/mapped/tests/RegisteredTypes.h"

#include <gtest/gtest.h>

using mapped_testing::RegisteredType;
using mapped_testing::registeredTypes;

namespace
{
juce::StringArray namesOf (const std::vector<RegisteredType>& types)
{
    juce::StringArray names;
    for (auto& type : types)
        names.add (type.name);
    return names;
}
} // namespace

TEST (MappedPlugin, NamesEveryRegisteredTypeInAscendingCaseSensitiveOrder)
{
    mapped::Plugin plugin;
    juce::StringArray names;
    plugin.getTypeNames (names);

    EXPECT_EQ (names, namesOf (registeredTypes()));
    EXPECT_EQ (plugin.getTypeCount(), (int) registeredTypes().size());
    // The two ends are spelled out as literals, so the order is also pinned without the help of
    // the table.
    EXPECT_EQ (names[0], "ActionTrigger");
    EXPECT_EQ (names[names.size() - 1], "SyncedInputsSwitchCommand");
    EXPECT_EQ (plugin.getName(), "mapped");
}

TEST (MappedPlugin, AppendsItsNamesBehindThoseAListAlreadyHolds)
{
    mapped::Plugin plugin;
    juce::StringArray names { "zzz", "Before" };
    plugin.getTypeNames (names);

    auto expected = namesOf (registeredTypes());
    // Inserting at index 0 twice reverses the pair: "Before" goes in first, then "zzz" in front of
    // it, giving zzz, Before, ActionTrigger and so on. The list is therefore not sorted as a
    // whole, or "zzz" would move to the end.
    expected.insert (0, "Before");
    expected.insert (0, "zzz");
    EXPECT_EQ (names, expected);

    // The base's own list is refilled, never doubled.
    plugin.listTypeNames();
    EXPECT_EQ (plugin.listTypeNames(), namesOf (registeredTypes()));
}

class MappedPluginType : public ::testing::TestWithParam<RegisteredType>
{
};

TEST_P (MappedPluginType, CreatesItsWrapperAroundANewChipOfItsClass)
{
    const auto& type = GetParam();
    mapped::Plugin plugin;
    auto object = plugin.getFactory().create (type.name);
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->typeName(), type.typeName);
    ASSERT_NE (object->getChip(), nullptr);
    // typeid of the dereferenced pointer gives the chip's dynamic class, so a subclass of the
    // expected chip fails here where a dynamic_cast would accept it.
    EXPECT_EQ (typeid (*object->getChip()), type.chipClass) << type.name;

    auto* prototype = plugin.getFactory().getPrototype (type.name);
    ASSERT_NE (prototype, nullptr);
    EXPECT_EQ (typeid (*object), typeid (*prototype));
    EXPECT_NE (object->getChip(), prototype->getChip());
}

INSTANTIATE_TEST_SUITE_P (Registry, MappedPluginType, ::testing::ValuesIn (registeredTypes()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MappedPlugin, LooksNamesUpCaseSensitively)
{
    mapped::Plugin plugin;
    EXPECT_NE (plugin.getFactory().create ("ActionTrigger"), nullptr);
    EXPECT_EQ (plugin.getFactory().create ("actiontrigger"), nullptr);
    EXPECT_EQ (plugin.getFactory().create ("ACTIONTRIGGER"), nullptr);
    EXPECT_EQ (plugin.getFactory().create ("NullaryActionTrigger"), nullptr); // a type name is not a registered name
    EXPECT_EQ (plugin.getFactory().create (""), nullptr);
}

TEST (MappedPlugin, TwoObjectsOfOneTypeAreIndependentOfEachOtherAndOfThePrototype)
{
    mapped::Plugin plugin;
    auto first = plugin.getFactory().create ("ActionTrigger");
    auto second = plugin.getFactory().create ("ActionTrigger");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_NE (first->getChip(), second->getChip());

    // Only the first object's pin is changed. The second object and the prototype must still read
    // "Trigger", which they would not if a chip or pin were shared.
    ASSERT_TRUE (first->getChip()->getInputPin ("action")->setFromString ("Reset", false));
    EXPECT_EQ (mapping::pinText (*first->getChip()->getInputPin ("action")), "Reset");
    EXPECT_EQ (mapping::pinText (*second->getChip()->getInputPin ("action")), "Trigger");
    auto* prototypeChip = plugin.getFactory().getPrototype ("ActionTrigger")->getChip();
    EXPECT_EQ (mapping::pinText (*prototypeChip->getInputPin ("action")), "Trigger");
}

TEST (MappedPlugin, MakesEnginesBoundToItselfAndTakesThemBack)
{
    mapped::Plugin plugin;
    auto* engine = plugin.createEngine();
    ASSERT_NE (dynamic_cast<mapped::Engine*> (engine), nullptr);
    EXPECT_EQ (engine->getPlugin(), &plugin);
    EXPECT_EQ (engine->getPluginName(), "mapped");
    // Gives the engine an object to hold, so that the deletion below covers an engine that is not
    // empty.
    EXPECT_TRUE (engine->createObject ("LogicAnd", trelm::Id (1)));
    plugin.deleteEngine (engine);
    plugin.deleteEngine (nullptr);
}

TEST (MappedPluginHolder, KeepsOnePluginPerKeyAndReplacesItWhenTheKeyChanges)
{
    auto& holder = mapped::PluginHolder::getInstance();
    auto* plugin = holder.getPlugin ("/opt/quelbrane");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (holder.getPlugin ("/opt/quelbrane"), plugin);

    // A prototype's chip, held here too, shows when the plug-in and its registry go.
    core::Ref<mapping::Chip> prototypeChip (plugin->getFactory().getPrototype ("LogicAnd")->getChip());
    // One reference is the prototype wrapper's, the other is the local one taken above.
    EXPECT_EQ (prototypeChip->getReferenceCount(), 2);

    auto* replacement = holder.getPlugin ("/elsewhere");
    ASSERT_NE (replacement, nullptr);
    // Only the local reference is left, so the first plug-in is really gone. Comparing the two
    // plug-in addresses would prove nothing, as freed memory can be reused. From here on, plugin
    // dangles and must not be dereferenced.
    EXPECT_EQ (prototypeChip->getReferenceCount(), 1);
    EXPECT_EQ (replacement->getTypeCount(), (int) registeredTypes().size());
    EXPECT_EQ (holder.getPlugin ("/elsewhere"), replacement);

    // The holder is shared by the whole process, so it is removed for the tests that follow. The
    // check uses the getter that does not create an instance, as getInstance would make a new one.
    mapped::PluginHolder::deleteInstance();
    EXPECT_EQ (mapped::PluginHolder::getInstanceWithoutCreating(), nullptr);
}
