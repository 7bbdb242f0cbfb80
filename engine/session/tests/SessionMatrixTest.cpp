/*
 * Builds the session once for each row of a table of feature switches and checks that the whole
 * engine takes the shape the row describes. Helper functions work out from the row's numbers which
 * identities the device mapper must hold and in which order the parts are built and torn down. The
 * test compares these with the live session and with the log of the part doubles. The log is
 * emptied between the two halves, so construction and teardown are each matched exactly. A change
 * to the engine's parts or their order has to be carried into these helpers.
 */
#include "engine/session/tests/SessionTestRig.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace session_matrix_test
{
using quelbrane_engine::Session;
using session_rig::SessionTestRig;

// One row of the table: n is the side of the square grid, d the number of drum columns and e the
// number of effect slots. Where effects exist, e is n + d + 1, as in 10 + 10 + 1 = 21 for the
// standard build and 8 + 0 + 1 = 9 for video without drumming.
struct MatrixCase
{
    const char* name;
    program::FeatureSwitches switches;
    int n, d, e;
    bool plugin;
    bool video;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure, not
// the raw bytes of the struct.
void PrintTo (const MatrixCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionMatrix : public ::testing::TestWithParam<MatrixCase>
{
};

// The order looks only at family and instance, so a set keeps one entry for each pair. Adding the
// same pair with another name would be dropped silently, which would show up as a wrong count or
// name in the test.
struct Identity
{
    int family, instance;
    juce::String name;
    bool operator< (const Identity& o) const { return std::tie (family, instance) < std::tie (o.family, o.instance); }
};

// For the standard row this gives 250 entries: 1 session, 10 columns, 10 lines, 2 focused pads,
// 200 pads, 21 effects, 1 focused effect and 5 single parts.
std::set<Identity> expectedIdentities (const MatrixCase& c)
{
    std::set<Identity> all;
    const auto add = [&all] (int family, int instance, const juce::String& name) { all.insert ({ family, instance, name }); };
    add (1, 1, "Session");
    for (int i = 1; i <= c.n; ++i)
    {
        add (2, i, "Column");
        add (4, i, "Line");
    }
    add (5, 1, "FocusedPad");
    if (c.d > 0)
        add (5, 2, "FocusedPad");
    // Drum columns follow the loop columns in the same run of families. With n = 10, column 12
    // becomes family 18 and is named DrummingPadColumn3. At most 20 columns exist in the table, so
    // the families end at 25 and stay clear of 28.
    for (int column = 0; column < c.n + c.d; ++column)
    {
        const auto name = column < c.n ? "PadColumn" + juce::String (column + 1) : "DrummingPadColumn" + juce::String (column - c.n + 1);
        for (int row = 1; row <= c.n; ++row)
            add (column + 6, row, name);
    }
    add (28, 1, "BeatClock");
    add (29, 1, "Collection");
    add (30, 1, "Recorder");
    for (int slot = 1; slot <= c.e; ++slot)
        add (31, slot, "Fx");
    if (c.e > 0)
        add (32, 1, "FocusedFx");
    add (33, 1, "PreviewPad");
    add (34, 1, "ControlLearning");
    return all;
}

// The log is compared as a whole, so the position of each optional part matters as much as its
// presence: the video part comes right after the autopilot, and the plug-in's MIDI part comes
// last.
std::vector<std::string> expectedConstruction (const MatrixCase& c)
{
    std::vector<std::string> order { "+Autopilot" };
    if (c.video)
        order.push_back ("+Video1");
    order.push_back ("+BeatClock1");
    order.push_back ("+FocusedPad1");
    if (c.d > 0)
        order.push_back ("+FocusedPad2");
    order.push_back ("+PreviewPad1");
    for (int r = 1; r <= c.n; ++r)
        order.push_back ("+Line" + std::to_string (r));
    for (int slot = 1; slot <= c.e; ++slot)
        order.push_back ("+Fx" + std::to_string (slot));
    if (c.e > 0)
        order.push_back ("+FocusedFx1");
    order.insert (order.end(), { "+Collection1", "+Recorder1", "+ControlLearning1" });
    if (c.plugin)
        order.push_back ("+VstMidi1");
    return order;
}

// This is not the construction order reversed. The lines go before the preview and focused pads,
// and the autopilot, though built first, goes near the end. Control learning is last in each
// build.
std::vector<std::string> expectedTeardown (const MatrixCase& c)
{
    std::vector<std::string> order;
    if (c.video)
        order.push_back ("-Video1");
    for (int r = 1; r <= c.n; ++r)
        order.push_back ("-Line" + std::to_string (r));
    order.push_back ("-PreviewPad1");
    order.push_back ("-FocusedPad1");
    if (c.d > 0)
        order.push_back ("-FocusedPad2");
    for (int slot = 1; slot <= c.e; ++slot)
        order.push_back ("-Fx" + std::to_string (slot));
    if (c.e > 0)
        order.push_back ("-FocusedFx1");
    order.push_back ("-BeatClock1");
    order.push_back ("-Collection1");
    if (c.plugin)
        order.push_back ("-VstMidi1");
    order.insert (order.end(), { "-Autopilot", "-Recorder1", "-ControlLearning1" });
    return order;
}

TEST_P (SessionMatrix, TheSwitchesShapeTheGridTheTreeAndEveryRegisteredIdentity)
{
    const auto& c = GetParam();
    auto rig = std::make_unique<SessionTestRig> (c.switches);
    auto& session = *rig->session;

    EXPECT_EQ (Session::getInstance(), &session);
    EXPECT_EQ (Session::getMaxGridColumns(), c.n);
    EXPECT_EQ (Session::getMaxGridRows(), c.n);
    EXPECT_EQ (Session::getDrumColumnCount(), c.d);
    EXPECT_EQ (session.getFeatures().getGridSize(), c.n);
    EXPECT_EQ (session.getMixerChannelCount(), c.n);
    EXPECT_EQ (session.getFxCount(), c.e);
    EXPECT_EQ (session.getFocusedFx() != nullptr, c.e > 0);
    EXPECT_EQ (session.getFocusedPadCount(), c.d > 0 ? 2 : 1);
    EXPECT_EQ (session.getDrummingGrid() != nullptr, c.d > 0);
    EXPECT_EQ (session.getVstMidi() != nullptr, c.plugin);
    EXPECT_EQ (session.getVideo() != nullptr, c.video);

    auto& processor = session.getAudioProcessor();
    // Asserted because the loop indexes the processors up to this count. Names restart at 1 for
    // the drum columns: with n = 10, index 12 is Hand3.
    ASSERT_EQ (processor.getColumnProcessorCount(), c.n + c.d);
    for (int i = 0; i < c.n + c.d; ++i)
        EXPECT_EQ (processor.getGroupProcessor (i)->getName(), i < c.n ? "Col" + juce::String (i + 1) : "Hand" + juce::String (i - c.n + 1));

    // Every (family, instance) the mapper holds, with the family name the object carries.
    const auto expected = expectedIdentities (c);
    auto& mapper = session.getDeviceMapper();
    // Equal counts together with a successful lookup of each expected pair mean that the mapper
    // holds nothing else.
    EXPECT_EQ (mapper.getNumEntries(), static_cast<int> (expected.size()));
    for (const auto& identity : expected)
    {
        auto* held = dynamic_cast<control::Controlled*> (mapper.getControlled ((std::uint8_t) identity.family, (std::uint8_t) identity.instance));
        ASSERT_NE (held, nullptr) << identity.family << "/" << identity.instance;
        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String name;
        held->getControlIdentity (family, instance, name);
        EXPECT_EQ (family.getValue(), identity.family);
        EXPECT_EQ (instance.getValue(), identity.instance);
        EXPECT_EQ (name, identity.name) << identity.family << "/" << identity.instance;
    }

    EXPECT_EQ (rig->parts.log.get(), expectedConstruction (c));
    rig->parts.log.clear();
    // The log belongs to the rig's parts and is still there after the reset, whereas the session
    // reference above dangles from then on.
    auto& log = rig->parts.log;
    rig->session.reset();
    EXPECT_EQ (log.get(), expectedTeardown (c));
    EXPECT_EQ (Session::getInstance(), nullptr);
}

// The last argument turns the row's name into the test's name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P (Table, SessionMatrix,
                          ::testing::Values (MatrixCase { "standard", session_rig::standardSwitches(), 10, 10, 21, false, false },
                                             MatrixCase { "withoutDrumming", session_rig::withoutDrumming(), 10, 0, 11, false, false },
                                             MatrixCase { "withoutEffects", session_rig::withoutEffects(), 10, 10, 0, false, false },
                                             MatrixCase { "videoWithDrumming", session_rig::videoEdition (true), 8, 8, 17, false, true },
                                             MatrixCase { "videoWithoutDrumming", session_rig::videoEdition (false), 8, 0, 9, false, true },
                                             MatrixCase { "plugin", session_rig::pluginBuild(), 10, 10, 21, true, false }),
                          [] (const ::testing::TestParamInfo<MatrixCase>& info) { return std::string (info.param.name); });
} // namespace session_matrix_test
