/*
 * Builds whole sessions with the program's own parts instead of the rig's doubles and checks how
 * those parts are made, addressed and torn down. One table of expected parts, computed from the
 * grid size, drumming and effect slot count, drives the checks: while a session lives, its entries
 * are looked up through the device mapper and the centre, and after the session is reset the same
 * addresses must give no value. The rig outlives its session in these tests, so the centre can
 * still be asked afterwards. Posted messages are flushed after each reset and before the centre is
 * asked for the old addresses.
 */
#include "engine/pads/FocusedPad.h"
#include "engine/pads/FocusedPadTimeline.h"
#include "engine/pads/PadLine.h"
#include "engine/pads/PreviewPad.h"
#include "engine/session/Autopilot.h"
#include "engine/session/BeatDeviceController.h"
#include "engine/session/DataSourceRegistrar.h"
#include "engine/session/Fx.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace session_parts_test
{
using quelbrane_engine::Session;
using session_rig::SessionTestRig;

SessionTestRig::Options realPartsOptions()
{
    SessionTestRig::Options options;
    options.realParts = true;
    options.realEffectSlots = true;
    options.realRecorder = true;
    options.realAutopilot = true;
    return options;
}

/** A waveform editor that only remembers the focused pad it was given. */
class TimelineDouble final : public quelbrane_engine::FocusedPadTimeline
{
public:
    void setOwner (quelbrane_engine::FocusedPad& focused) override { owner = &focused; }
    void setPlayCursor (double) override {}
    void setLoopRegion (double, double) override {}
    void setMedia (const juce::String&, bool, bool, bool) override {}
    void setReversed (bool) override {}
    void setEnvelope (const quelbrane_engine::ClampedSampleEnvelope&) override {}
    void setAdsrEditorAllowed (bool) override {}
    void setSelectedAdsrProperty (int) override {}
    void setEditLoopBpmMode (bool) override {}

    // Not owned, and null until setOwner is called, so comparing it with the session's focused pad
    // also proves that the call was made.
    quelbrane_engine::FocusedPad* owner = nullptr;
};

control::ControlAddress partAddress (int family, int instance, int number)
{
    // Family and instance are narrowed to 8 bits and the number to 16, so larger values would wrap
    // to another address. The sub-index is 0 for all parts listed here.
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) family), control::ControlInstance ((std::uint8_t) instance),
                                    control::ControlSubIndex (0), control::ControlNumber ((std::uint16_t) number));
}

/** The program's parts of a session: family, instance, family name and a control each
    answers a value for. */
struct RealPart
{
    // Plain ints, narrowed only where an address or a mapper lookup needs it; as 8-bit values they
    // would be streamed into the failure messages as characters.
    int family, instance;
    const char* name;
    int number;
};

// Lists what a session of n rows per grid must hold. For n = 10 with drumming and 21 effect slots
// that is 4 fixed parts, the second focused pad, 10 lines, 21 effects and the focused effect: 37
// entries. Without effects the same session has 15.
std::vector<RealPart> realPartsOf (int n, bool drumming, int effectSlots)
{
    std::vector<RealPart> all { { 28, 1, "BeatClock", 5 }, { 5, 1, "FocusedPad", 125 }, { 33, 1, "PreviewPad", 125 }, { 30, 1, "Recorder", 1 } };
    if (drumming)
        all.push_back ({ 5, 2, "FocusedPad", 125 });
    // Instances count from 1 here, while the session's own getters for lines and effect slots
    // count from 0.
    for (int r = 1; r <= n; ++r)
        all.push_back ({ 4, r, "Line", 2 });
    for (int slot = 1; slot <= effectSlots; ++slot)
        all.push_back ({ 31, slot, "Fx", 1 });
    // The focused effect is expected only where there is at least one slot to focus.
    if (effectSlots > 0)
        all.push_back ({ 32, 1, "FocusedFx", 14 });
    return all;
}
} // namespace session_parts_test

using session_parts_test::SessionTestRig;

// The factory makes the clock controller bound to the session's beat device, the focused pad
// of each grid with its waveform editor, the preview pad on the session's preview processor
// and one line per row; it makes none of the parts of other subsystems (pack library, control
// learning, plug-in MIDI device, video object).
TEST (SessionPartsFactory, MakesTheClockControllerAndThePadFamilyBoundToTheSession)
{
    // Declared before the rig because the maker captures both by reference; they are destroyed
    // after it. The second vector holds plain pointers, as ownership of each double goes out with
    // the returned unique_ptr.
    std::vector<int> timelineKinds;
    std::vector<session_parts_test::TimelineDouble*> timelines;
    auto options = session_parts_test::realPartsOptions();
    options.timelineMaker = [&] (int kind) {
        timelineKinds.push_back (kind);
        auto made = std::make_unique<session_parts_test::TimelineDouble>();
        timelines.push_back (made.get());
        return made;
    };
    SessionTestRig rig (session_rig::standardSwitches(), options);
    auto& session = *rig.session;

    auto* controller = dynamic_cast<quelbrane_engine::BeatDeviceController*> (session.getBeatDeviceController());
    ASSERT_NE (controller, nullptr);
    EXPECT_EQ (controller->getClock(), &rig.clock());

    // One call for each kind, in this order, which is also what lets the loop below use the kind
    // as index into the recorded doubles.
    EXPECT_EQ (timelineKinds, (std::vector<int> { 0, 1 }));
    for (int kind = 0; kind < 2; ++kind)
    {
        auto* focused = dynamic_cast<quelbrane_engine::FocusedPad*> (session.getFocusedPad (kind));
        ASSERT_NE (focused, nullptr) << kind;
        EXPECT_EQ (focused->isDrum(), kind == 1);
        EXPECT_EQ (timelines[static_cast<std::size_t> (kind)]->owner, focused);
    }

    auto* preview = dynamic_cast<quelbrane_engine::PreviewPad*> (session.getPreviewPadPart());
    ASSERT_NE (preview, nullptr);
    // Compares addresses: the preview pad must drive the very processor that the session renders,
    // not another of the same type.
    EXPECT_EQ (preview->getAudioProcessor(), rig.processor().getPreviewPadProcessor());
    EXPECT_EQ (session.getPreviewPad(), &session.getPreviewPadPart()->getControlled());

    for (int r = 0; r < 10; ++r)
    {
        auto* line = dynamic_cast<quelbrane_engine::PadLine*> (session.getPadLinePart (r));
        ASSERT_NE (line, nullptr) << r;
        EXPECT_EQ (session.getPadLine (r), &line->getControlled());
    }
    // Both ends of the range: one past the last of the ten rows, and a negative index, give null.
    EXPECT_EQ (session.getPadLinePart (10), nullptr);
    EXPECT_EQ (session.getPadLinePart (-1), nullptr);

    // A factory of the test's own is asked directly, so the nulls come from the factory itself and
    // not from what the rig put into the session.
    quelbrane_engine::SessionPartsFactory factory;
    auto& mapper = session.getDeviceMapper();
    EXPECT_EQ (factory.createCollection (mapper), nullptr);
    EXPECT_EQ (factory.createControlLearning (mapper), nullptr);
    EXPECT_EQ (factory.createVstMidi (mapper), nullptr);
    EXPECT_EQ (factory.createVideo (mapper), nullptr);
}

// Every build variant with the program's parts: each part answers under its own identity
// through the mapper and the centre, and after the teardown the centre knows none of them.
TEST (SessionPartsMatrix, EveryVariantHoldsTheRealPartsAndTheTeardownLeavesNoneWithTheCentre)
{
    struct Variant
    {
        const char* name;
        program::FeatureSwitches switches;
        int n;
        bool drumming;
        int effectSlots;
    };
    // In these rows the slot count is n for each grid plus one: 10 rows with drumming give 2 * 10
    // + 1 = 21, without drumming 10 + 1 = 11, and 8 rows give 17 or 9. Without effects it is 0.
    const Variant variants[] = {
        { "standard", session_rig::standardSwitches(), 10, true, 21 },
        { "withoutDrumming", session_rig::withoutDrumming(), 10, false, 11 },
        { "video", session_rig::videoEdition (false), 8, false, 9 },
        { "videoWithDrumming", session_rig::videoEdition (true), 8, true, 17 },
        { "withoutEffects", session_rig::withoutEffects(), 10, true, 0 },
        { "plugin", session_rig::pluginBuild(), 10, true, 21 },
    };
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.name);
        SessionTestRig rig (variant.switches, session_parts_test::realPartsOptions());
        auto& centre = *rig.centre;
        auto& mapper = rig.session->getDeviceMapper();
        const auto parts = session_parts_test::realPartsOf (variant.n, variant.drumming, variant.effectSlots);
        for (const auto& part : parts)
        {
            SCOPED_TRACE (juce::String (part.family) + "/" + juce::String (part.instance));
            auto* held = dynamic_cast<control::Controlled*> (mapper.getControlled ((std::uint8_t) part.family, (std::uint8_t) part.instance));
            ASSERT_NE (held, nullptr);
            control::ControlFamily family;
            control::ControlInstance instance;
            juce::String name;
            // The identity is read back from the object found, so a part filed under another
            // part's address is noticed.
            held->getControlIdentity (family, instance, name);
            EXPECT_EQ (family.getValue(), part.family);
            EXPECT_EQ (instance.getValue(), part.instance);
            EXPECT_EQ (name, part.name);
            control::ControlValue value;
            // The mapper lookup above does not go through the centre, so the route by address is
            // checked separately.
            EXPECT_TRUE (centre.getControlValue (session_parts_test::partAddress (part.family, part.instance, part.number), value));
        }
        EXPECT_EQ (mapper.getControlled (5, 2) != nullptr, variant.drumming);
        // One past the last slot, for example instance 22 with 21 slots, or instance 1 when there
        // are none.
        EXPECT_EQ (mapper.getControlled (31, (std::uint8_t) (variant.effectSlots + 1)), nullptr);
        EXPECT_EQ (mapper.getControlled (32, 1) != nullptr, variant.effectSlots > 0);
        EXPECT_EQ (rig.parts.log.indexOf ("+FocusedPad1"), -1) << "no double made";
        EXPECT_EQ (rig.session->getFxCount(), variant.effectSlots);
        // Slots count from 0 here. Without effects the loop does not run, and the check after it
        // asks for slot 0, which must be null.
        for (int slot = 0; slot < variant.effectSlots; ++slot)
            EXPECT_EQ (static_cast<control::Controlled*> (rig.session->getEffectSlot (slot)), rig.session->getFx (slot)) << slot;
        EXPECT_EQ (rig.session->getEffectSlot (variant.effectSlots), nullptr);
        EXPECT_NE (dynamic_cast<quelbrane_engine::Autopilot*> (rig.session->getAutopilot()), nullptr);
        EXPECT_EQ (rig.session->getAutopilotModelNames(), juce::StringArray ({ "Lines", "Bounce Lines", "Random" }));
        // Asked without creating, since a creating getter would make the instance and the check
        // would prove nothing, here or after the teardown.
        EXPECT_NE (quelbrane_engine::DataSourceRegistrar::getInstanceWithoutCreating(), nullptr);

        rig.prepare (256);
        rig.renderBlocks (2);
        rig.advanceTimers (100.0);
        // From here on only the centre may be used; the mapper reference was obtained from the
        // session that goes now.
        rig.session.reset();
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        for (const auto& part : parts)
        {
            control::ControlValue value;
            EXPECT_FALSE (centre.getControlValue (session_parts_test::partAddress (part.family, part.instance, part.number), value))
                << part.family << "/" << part.instance;
        }
        EXPECT_EQ (quelbrane_engine::DataSourceRegistrar::getInstanceWithoutCreating(), nullptr);
    }
}

// Built and torn down again and again with the program's parts, pads playing, a drum pad
// routed and blocks rendered: nothing is left behind (run under the address sanitizer).
TEST (SessionTeardown, WithRealPartsRepeatedBuildsWithPlayingPadsLeaveNothingBehind)
{
    // Even and odd rounds alternate between two editions with different grid sizes, so each build
    // follows the teardown of the other kind.
    for (int round = 0; round < 20; ++round)
    {
        SessionTestRig rig (round % 2 == 0 ? session_rig::standardSwitches() : session_rig::videoEdition (true),
                            session_parts_test::realPartsOptions());
        const int n = rig.session->getFeatures().getGridSize();
        rig.prepare (128);
        // The pads wander with the round. In round 13 n is 8 and 13 % 8 is 5: the loop pad is (5,
        // 5), the drum pad (13, 1) because drum rows follow the n loop rows, and the drum pad goes
        // to channel 5, whose column is group 13.
        rig.loadPadWav (round % n, round % n, 0.5f, 0.5);
        rig.loadPadWav (n + round % n, 1, 0.5f, 0.5);
        rig.session->getPad (n + round % n, 1)->setDrumMixerChannel (round % n);
        rig.session->getPad (round % n, round % n)->setPlay (true);
        rig.session->getPad (n + round % n, 1)->setPlay (true);
        // Focusing counts rows and columns from 1, hence the added ones.
        rig.session->focusPadNow (round % n + 1, round % n + 1);
        rig.renderBlocks (3);
        rig.advanceTimers (50.0);
        // The drum pad sounds through its channel's drum column until the session goes.
        auto* drumColumn = rig.session->getAudioProcessor().getGroupProcessor (n + round % n);
        ASSERT_NE (drumColumn, nullptr);
        // Makes sure the teardown below meets a pad that is really routed; with nothing routed the
        // round would not test that case.
        EXPECT_GT (drumColumn->getRoutedPadCount(), 0) << round;
        // Both are read while the session still exists, as the list of addresses to check
        // afterwards depends on them.
        const bool drumming = rig.session->getDeviceMapper().getControlled (5, 2) != nullptr;
        const int effectSlots = rig.session->getFxCount();
        rig.session.reset();
        // Fatal, unlike most checks here: a session still registered would spoil the rounds that
        // follow.
        ASSERT_EQ (quelbrane_engine::Session::getInstance(), nullptr) << round;
        ASSERT_EQ (rig.centre->getRootControllable(), nullptr) << round;
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        // The process-wide recorder tells its listeners of a new folder: none of the session's
        // parts may still be among them.
        vorx::Recorder::getInstance().setOutputFolder (rig.temp.folder.getFullPathName());
        // Runs whatever the folder change may have posted while no session exists, so that a late
        // delivery to a destroyed part would show up in this round.
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_EQ (quelbrane_engine::DataSourceRegistrar::getInstanceWithoutCreating(), nullptr) << round;
        for (const auto& part : session_parts_test::realPartsOf (n, drumming, effectSlots))
        {
            control::ControlValue value;
            EXPECT_FALSE (rig.centre->getControlValue (session_parts_test::partAddress (part.family, part.instance, part.number), value))
                << round << " " << part.family << "/" << part.instance;
        }
    }
}
