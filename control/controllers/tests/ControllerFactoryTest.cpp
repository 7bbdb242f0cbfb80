#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerMapping.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
class ControllerFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ControllerFactory::deleteInstance(); }
    void TearDown() override
    {
        ControllerFactory::deleteInstance();
        root.deleteRecursively();
    }

    juce::TemporaryFile temporary;
    juce::File root = temporary.getFile();
};

TEST_F (ControllerFactoryTest, TheFactoryIsCreatedOnFirstUseOnly)
{
    EXPECT_EQ (nullptr, ControllerFactory::getInstanceWithoutCreating());
    auto* factory = &ControllerFactory::getInstance();
    EXPECT_EQ (factory, &ControllerFactory::getInstance());
    EXPECT_EQ (factory, ControllerFactory::getInstanceWithoutCreating());
}

TEST_F (ControllerFactoryTest, SetRootFolderCreatesBothFoldersAndBindsTheKinds)
{
    auto* factory = &ControllerFactory::getInstance();
    EXPECT_EQ (juce::File(), factory->getFolder (ControllerMapping::keyboard));

    ASSERT_TRUE (factory->setRootFolder (root));

    const auto keyboard = root.getChildFile ("Controllers").getChildFile ("Keyboard");
    const auto midi = root.getChildFile ("Controllers").getChildFile ("Midi");
    EXPECT_TRUE (keyboard.isDirectory());
    EXPECT_TRUE (midi.isDirectory());
    EXPECT_EQ (keyboard, factory->getFolder (ControllerMapping::keyboard));
    EXPECT_EQ (midi, factory->getFolder (ControllerMapping::midi));
    EXPECT_EQ (juce::File(), factory->getFolder (2));
}

TEST_F (ControllerFactoryTest, ExistingFoldersAreBoundAgain)
{
    ASSERT_TRUE (root.getChildFile ("Controllers").getChildFile ("Midi").createDirectory().wasOk());
    EXPECT_TRUE (ControllerFactory::getInstance().setRootFolder (root));
    EXPECT_TRUE (ControllerFactory::getInstance().getFolder (ControllerMapping::midi).isDirectory());
}

TEST_F (ControllerFactoryTest, ARootThatIsAFileBindsNothing)
{
    ASSERT_TRUE (root.replaceWithText ("not a folder"));
    auto* factory = &ControllerFactory::getInstance();

    EXPECT_FALSE (factory->setRootFolder (root));
    EXPECT_EQ (juce::File(), factory->getFolder (ControllerMapping::keyboard));
    EXPECT_EQ (juce::File(), factory->getFolder (ControllerMapping::midi));
}

TEST_F (ControllerFactoryTest, AFailedRootKeepsTheEarlierBinding)
{
    const auto usable = root.getChildFile ("data");
    auto* factory = &ControllerFactory::getInstance();
    ASSERT_TRUE (factory->setRootFolder (usable));

    // "Midi" blocked by a file: the keyboard folder is made, the MIDI one is not.
    const auto other = root.getChildFile ("other");
    ASSERT_TRUE (other.getChildFile ("Controllers").createDirectory().wasOk());
    ASSERT_TRUE (other.getChildFile ("Controllers").getChildFile ("Midi").replaceWithText ("blocked"));

    EXPECT_FALSE (factory->setRootFolder (other));
    EXPECT_EQ (usable.getChildFile ("Controllers").getChildFile ("Keyboard"), factory->getFolder (ControllerMapping::keyboard));
    EXPECT_EQ (usable.getChildFile ("Controllers").getChildFile ("Midi"), factory->getFolder (ControllerMapping::midi));
}
} // namespace
} // namespace control
