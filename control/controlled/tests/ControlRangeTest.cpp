/*
 * Checks how a value range given at registration is carried by a Real control and how Normal
 * actions are translated through it. One object owns a ranged gain and an unranged volume, so both
 * behaviours can be compared side by side. The first test reads the range back from the object
 * itself and, once registration has ended, from the centre's list. The second runs once for each
 * row of a table and creates no centre, because it calls performAction on the object directly.
 */
#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "control/controlled/Controlled.h"
#include "control/modifiers/Modifiers.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace control
{
namespace control_range_test
{
const ControlNumber gainNumber (2);
const ControlNumber volumeNumber (1);

/** A column with a gain in dB (Real, with a range) and a volume (Normal, without). */
class RangedColumn : public Controlled
{
public:
    RangedColumn()
    {
        setControlIdentity (ControlFamily (2), ControlInstance (1), "Column");
        // The order of registration fixes the index of a description: the volume comes first and
        // so has index 0, which the first test relies on when it asks for it by index.
        volumeAddress = registerControl (new NormalMethodValueControl<RangedColumn> (*this, &RangedColumn::getVolume, &RangedColumn::setVolume),
                                         volumeNumber, "ColumnVolume", "Column Volume", InOut, false);
        // The last two arguments are the minimum and the maximum. They span 24 dB, so a Normal
        // step of 0.25 is worth 6 dB. The volume leaves them out and therefore has no range.
        gainAddress = registerControl (new RealMethodValueControl<RangedColumn> (*this, &RangedColumn::getGain, &RangedColumn::setGain),
                                       gainNumber, "ColumnGain", "Column Gain", InOut, false, -12.0, 12.0);
    }

    double getVolume() const { return volume.load(); }
    void setVolume (double v) { volume = v; }
    double getGain() const { return gain.load(); }
    void setGain (double db) { gain = db; }

    ControlAddress volumeAddress, gainAddress;
    // Both values are atomic, so a getter and a setter may run on different threads without a data
    // race.
    std::atomic<double> volume { 1.0 };
    std::atomic<double> gain { 0.0 };
};

// Searches the centre's list for the address and returns a default description when no entry
// matches.
ControlDescription describedByCentre (ControlCenter& centre, const ControlAddress& address)
{
    for (int i = 0; i < centre.getNumControls(); ++i)
    {
        ControlDescription description;
        if (centre.getControlDescription (i, description) && description.address == address)
            return description;
    }
    return {};
}
} // namespace control_range_test

TEST (ControlRange, RealControlCarriesItsRange)
{
    using namespace control_range_test;
    auto centre = std::make_unique<ControlCenter>();
    RangedColumn column;
    centre->registerControllable (&column);
    centre->finishRegistration();
    // The centre fills its list on a thread of its own. Reading it before that thread has ended
    // could miss the column's controls.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&centre] { return ! centre->isRegistrationThreadRunning(); }));

    ControlDescription own;
    ASSERT_TRUE (column.findControlDescription (column.gainAddress, own));
    EXPECT_EQ (ControlValue::Real, own.valueType);
    ASSERT_TRUE (own.hasRange());
    EXPECT_EQ (-12.0, own.minimum);
    EXPECT_EQ (12.0, own.maximum);

    const auto listed = describedByCentre (*centre, column.gainAddress);
    ASSERT_TRUE (listed.hasRange());
    EXPECT_EQ (-12.0, listed.minimum);
    EXPECT_EQ (12.0, listed.maximum);

    ControlDescription volume;
    ASSERT_TRUE (column.getControlDescription (0, volume));
    EXPECT_FALSE (volume.hasRange());
    EXPECT_FALSE (describedByCentre (*centre, column.volumeAddress).hasRange());
    EXPECT_EQ (2, column.getNumControls());

    // The range describes the values; the control takes a Real value as it comes.
    const Modifiers noModifiers;
    EXPECT_TRUE (column.performAction (ControlCommand (column.gainAddress, ControlAction (ControlAction::SetReal, ControlValue::real (20.0))),
                                       noModifiers));
    // 20.0 lies 8 dB above the maximum; a clamp on the Real path would leave 12.0 here.
    EXPECT_EQ (20.0, column.gain.load());

    // The column is declared after the centre and so is destroyed first. The centre has to let go
    // of its pointer while the column still exists.
    centre->unregisterControllable (&column);
}

namespace control_range_test
{
struct NormalOnRangeCase
{
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char* label;
    double startDb;
    ControlAction action;
    double expectedDb;
};

class NormalOnRange : public ::testing::TestWithParam<NormalOnRangeCase>
{
};

TEST_P (NormalOnRange, ANormalActionWorksOnThePlaceWithinTheRange)
{
    const auto& c = GetParam();
    RangedColumn column;
    const Modifiers noModifiers;
    // The start value goes in as a Real action, which stores the dB figure unscaled. AddNormal and
    // SubNormal need it, since they work from the current value.
    ASSERT_TRUE (column.performAction (ControlCommand (column.gainAddress, ControlAction (ControlAction::SetReal, ControlValue::real (c.startDb))),
                                       noModifiers));
    EXPECT_TRUE (column.performAction (ControlCommand (column.gainAddress, c.action), noModifiers));
    // Scaling by the range may round, hence the tolerance. The volume below is stored unscaled and
    // compared exactly.
    EXPECT_NEAR (c.expectedDb, column.gain.load(), 1e-9);
    // A control without a range keeps taking Normal values as they are.
    EXPECT_TRUE (column.performAction (ControlCommand (column.volumeAddress, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.25))),
                                       noModifiers));
    EXPECT_EQ (0.25, column.volume.load());
}

INSTANTIATE_TEST_SUITE_P (
    Actions, NormalOnRange,
    ::testing::Values (NormalOnRangeCase { "setZeroIsTheMinimum", 5.0, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.0)), -12.0 },
                       NormalOnRangeCase { "setHalfIsTheMiddle", 5.0, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.5)), 0.0 },
                       NormalOnRangeCase { "setOneIsTheMaximum", 5.0, ControlAction (ControlAction::SetNormal, ControlValue::normal (1.0)), 12.0 },
                       NormalOnRangeCase { "setWithTakeOver", 0.0, ControlAction (ControlAction::SetNormalTakeOver, ControlValue::normal (0.75)), 6.0 },
                       NormalOnRangeCase { "addMovesByAPartOfTheRange", 0.0, ControlAction (ControlAction::AddNormal, ControlValue::normal (0.25)), 6.0 },
                       NormalOnRangeCase { "subMovesByAPartOfTheRange", 0.0, ControlAction (ControlAction::SubNormal, ControlValue::normal (0.25)), -6.0 }),
    [] (const auto& info) { return std::string (info.param.label); });
} // namespace control_range_test
} // namespace control
