#include "control/controllers/KeyboardControllerMapping.h"

#include <gtest/gtest.h>

#include <set>

namespace control
{
namespace
{
struct Report
{
    juce::KeyPress key;
    bool isDown;
};

/** A pool whose key state is a set the test controls, with its reports recorded. */
class KeyboardEventPoolTest : public ::testing::Test
{
protected:
    KeyboardEventPoolTest()
    {
        pool.setKeyDownQuery ([this] (int keyCode) { return down.count (keyCode) != 0; });
        pool.setOutput ([this] (const juce::KeyPress& key, bool isDown) { reports.push_back ({ key, isDown }); });
    }

    void press (const juce::KeyPress& key)
    {
        down.insert (key.getKeyCode());
        EXPECT_TRUE (pool.keyPressed (key, nullptr));
    }

    bool release (int keyCode)
    {
        down.erase (keyCode);
        return pool.keyStateChanged (false, nullptr);
    }

    KeyboardEventPool pool;
    std::set<int> down;
    std::vector<Report> reports;
};

const juce::KeyPress keyS ('S');
const juce::KeyPress shiftS ('S', juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress keyA ('A');

TEST_F (KeyboardEventPoolTest, AutoRepeatOfAHeldKeyIsReportedOnce)
{
    press (keyS);
    press (keyS);
    press (keyS);

    ASSERT_EQ (1u, reports.size());
    EXPECT_EQ (keyS, reports[0].key);
    EXPECT_TRUE (reports[0].isDown);
    EXPECT_TRUE (pool.isHeld ('S'));
}

TEST_F (KeyboardEventPoolTest, AReleaseCarriesTheModifiersOfThePress)
{
    press (keyS);
    press (shiftS);
    ASSERT_TRUE (release ('S'));

    ASSERT_EQ (2u, reports.size());
    EXPECT_FALSE (reports[1].isDown);
    EXPECT_EQ (juce::ModifierKeys(), reports[1].key.getModifiers());
    EXPECT_EQ (0, pool.getNumHeldKeys());
}

TEST_F (KeyboardEventPoolTest, AStateChangeWithEveryKeyStillDownReportsNothing)
{
    EXPECT_FALSE (pool.keyStateChanged (true, nullptr));
    press (keyS);
    EXPECT_FALSE (pool.keyStateChanged (true, nullptr));
    EXPECT_EQ (1u, reports.size());
}

TEST_F (KeyboardEventPoolTest, KeysReleasedTogetherAreAllReportedInKeyCodeOrder)
{
    press (keyS);
    press (keyA);
    down.clear();

    ASSERT_TRUE (pool.keyStateChanged (false, nullptr));
    ASSERT_EQ (4u, reports.size());
    EXPECT_EQ (keyA, reports[2].key);
    EXPECT_EQ (keyS, reports[3].key);
    EXPECT_FALSE (reports[2].isDown);
    EXPECT_FALSE (reports[3].isDown);
}

TEST_F (KeyboardEventPoolTest, ReleasingAllKeysReportsEachHeldKeyOnce)
{
    press (keyS);
    press (keyA);
    pool.releaseAllKeys();
    pool.releaseAllKeys();

    ASSERT_EQ (4u, reports.size());
    EXPECT_EQ (0, pool.getNumHeldKeys());
    press (keyS);
    EXPECT_EQ (5u, reports.size());
}

TEST_F (KeyboardEventPoolTest, APoolWithoutOutputTracksKeysButConsumesNone)
{
    KeyboardEventPool quiet;
    quiet.setKeyDownQuery ([] (int) { return false; });
    EXPECT_FALSE (quiet.keyPressed (keyS, nullptr)) << "nothing listens, so the window keeps the key";
    EXPECT_TRUE (quiet.isHeld ('S'));
    EXPECT_TRUE (quiet.keyStateChanged (false, nullptr));
    EXPECT_FALSE (quiet.isHeld ('S'));
}

TEST (KeyboardControllerMapping, IsOfTheKeyboardKind)
{
    core::Ref<ControllerMapping> mapping (new KeyboardControllerMapping());
    EXPECT_EQ (ControllerMapping::keyboard, mapping->getKind());
    EXPECT_NE (nullptr, dynamic_cast<KeyboardControllerMapping*> (mapping.get()));
}

TEST (KeyboardControllerMapping, KeyPressesAreFoundByTargetInTheOrderAdded)
{
    const ControlAddress preferences (ApplicationCommandId (0x2001));
    const ControlAddress play (ApplicationCommandId (0x2002));
    const juce::KeyPress commaWithCtrl (',', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress f5 (juce::KeyPress::F5Key);

    KeyboardControllerMapping mapping;
    mapping.addKeyMapping (commaWithCtrl, preferences);
    mapping.addKeyMapping (keyS, play);
    mapping.addKeyMapping (f5, preferences);
    mapping.addKeyMapping (commaWithCtrl, preferences);

    const auto keys = mapping.getKeyPressesFor (preferences);
    ASSERT_EQ (2, keys.size());
    EXPECT_EQ (commaWithCtrl, keys[0]);
    EXPECT_EQ (f5, keys[1]);
    EXPECT_EQ (juce::Array<juce::KeyPress> { keyS }, mapping.getKeyPressesFor (play));
    EXPECT_TRUE (mapping.getKeyPressesFor (ControlAddress (ApplicationCommandId (0x2003))).isEmpty());
}
} // namespace
} // namespace control
