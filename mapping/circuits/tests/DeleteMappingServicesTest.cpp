/*
 * Checks that deleteMappingServices empties the controller mappings held by a live control centre
 * and deletes the keyboard preset registry and the plugin holder. The first test creates both
 * singletons and two mappings, then looks again through accessors that do not create. The second
 * starts with neither singleton nor centre and calls the function twice.
 */
#include "control/centre/ControlCenter.h"
#include "control/mappings/tests/MappingSetTestSupport.h"
#include "mapping/circuits/MappingServices.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/mapped/PluginHolder.h"

#include <gtest/gtest.h>

namespace delete_mapping_services_test
{
/** A controller mapping of a kind over a test input set. */
class KindMappingDouble : public control::ControllerMapping
{
public:
    KindMappingDouble (control::ControlCenter& centre, int mappingKind)
        : control::ControllerMapping (new control::mapping_testing::TableMappingSet (centre), nullptr, translator), kind (mappingKind)
    {
    }

    void learn (const control::ControlAddress&, int, juce::Component*) override {}
    int getKind() const override { return kind; }

private:
    // Static because the base constructor is given it: bases are built before a class's own
    // members, so a plain member would not exist yet at that point.
    inline static control::mapping_testing::CanonicalTranslator translator;
    const int kind;
};

TEST (DeleteMappingServices, TheMappingsAreEmptiedAndTheRegistriesThatExistAreDeleted)
{
    auto centre = std::make_unique<control::ControlCenter>();
    centre->addControllerMapping (new KindMappingDouble (*centre, control::ControllerMapping::keyboard));
    centre->addControllerMapping (new KindMappingDouble (*centre, control::ControllerMapping::midi));
    control::KeyboardPresetRegistry::getInstance();
    mapped::PluginHolder::getInstance();
    ASSERT_NE (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    ASSERT_NE (mapped::PluginHolder::getInstanceWithoutCreating(), nullptr);

    mapping::deleteMappingServices();

    EXPECT_EQ (centre->getControllerMappingCount (control::ControllerMapping::keyboard), 0);
    EXPECT_EQ (centre->getControllerMappingCount (control::ControllerMapping::midi), 0);
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (mapped::PluginHolder::getInstanceWithoutCreating(), nullptr);
    centre.reset();
}

TEST (DeleteMappingServices, NothingIsMadeJustToBeDeletedAndNoCentreIsNeeded)
{
    // A precondition on the whole test process: a centre left behind by another test would make
    // this case prove nothing.
    ASSERT_EQ (control::ControlCenter::getInstanceWithoutCreating(), nullptr);
    // Clears what earlier tests may have created, so that a non-null result below can come from
    // the calls under test alone.
    control::KeyboardPresetRegistry::deleteInstance();
    mapped::PluginHolder::deleteInstance();

    mapping::deleteMappingServices();
    mapping::deleteMappingServices();

    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (mapped::PluginHolder::getInstanceWithoutCreating(), nullptr);
}
} // namespace delete_mapping_services_test
