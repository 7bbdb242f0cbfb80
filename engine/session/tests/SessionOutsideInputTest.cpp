#include "database/tests/CollectionTestSupport.h"
#include "engine/session/Fx.h"
#include "engine/session/RecorderControllable.h"
#include "engine/session/tests/SessionTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using control::ControlAction;
using control::ControlValue;

namespace
{
/** What a skin, a script or a remote client may send: every action kind, with arguments
    that are out of range, not numbers, or text made to look like SQL, paths, addresses and
    program names. */
std::vector<ControlAction> outsideInputActions()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<ControlAction> actions {
        ControlAction (ControlAction::Trigger),
        ControlAction (ControlAction::Reset),
        ControlAction (ControlAction::Min),
        ControlAction (ControlAction::Max),
        ControlAction (ControlAction::SetLogic, ControlValue::logic (true)),
        ControlAction (ControlAction::SetLogic, ControlValue::logic (false)),
        ControlAction (ControlAction::ToggleLogic),
        ControlAction (ControlAction::SetInteger, ControlValue::integer (-1)),
        ControlAction (ControlAction::SetInteger, ControlValue::integer (std::numeric_limits<std::int32_t>::max())),
        ControlAction (ControlAction::SetInteger, ControlValue::integer (std::numeric_limits<std::int32_t>::min())),
        ControlAction (ControlAction::AddInteger, ControlValue::integer (1000)),
        ControlAction (ControlAction::SetNormal, ControlValue::normal (0.75)),
        ControlAction (ControlAction::SetNormal, ControlValue::normal (nan)),
        ControlAction (ControlAction::AddNormal, ControlValue::normal (0.3)),
        ControlAction (ControlAction::SubNormal, ControlValue::normal (2.0)),
        ControlAction (ControlAction::SetNormalTakeOver, ControlValue::normal (0.4)),
        ControlAction (ControlAction::SetPolar, ControlValue::polar (-1.0)),
        ControlAction (ControlAction::AddPolar, ControlValue::polar (0.5)),
        ControlAction (ControlAction::SetReal, ControlValue::real (1.0e12)),
        ControlAction (ControlAction::SetReal, ControlValue::real (-infinity)),
        ControlAction (ControlAction::AddReal, ControlValue::real (3.0)),
        ControlAction (ControlAction::SetModifier, ControlValue::modifier (1)),
        ControlAction (ControlAction::ToggleModifier, ControlValue::modifier (1)),
    };
    for (const auto* text : { "x'); DROP TABLE samplePads; --", "samplePads|1 OR 1=1", "sampleTracks|-1; DELETE FROM sampleTracks",
                              "/etc/passwd", "../../../../tmp/quelbrane-outside-input", "file:///etc/shadow",
                              "filesystem|/tmp/quelbrane-outside-input.wav", "duplicate|1L1", "move|2L2", "/bin/sh -c 'touch pwned'",
                              "quelbrane", "" })
        actions.emplace_back (ControlAction::SetString, ControlValue::string (text));
    return actions;
}

/** The schema and the row count of every table, as stored. */
juce::StringArray outsideInputDatabaseState()
{
    auto& db = *samples::Collection::getInstance().getDatabase();
    auto state = collection_testing::query (db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
    for (const auto& table : collection_testing::query (db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        state.add (table + ": " + collection_testing::queryValue (db, "SELECT count(*) FROM \"" + table + "\""));
    return state;
}

/** The session with the program's effect slots, recorder controllable and autopilot. */
session_rig::SessionTestRig::Options outsideInputOptions()
{
    session_rig::SessionTestRig::Options options;
    options.realEffectSlots = true;
    options.realRecorder = true;
    options.realAutopilot = true;
    return options;
}

juce::StringArray outsideInputFiles (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        paths.add (f.getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}
} // namespace

// The session's own text inputs are the pack loaders: a product id (bound, never part of a
// statement) and a new pack's JSON object. Every other engine object behind the mapper is
// checked by its own tests, and the test below sends them all hostile text.
TEST (SessionOutsideInput, TheSessionTakesTextOnlyForLoadingAndMakingPacks)
{
    session_rig::SessionTestRig rig;
    juce::StringArray textInputs;
    int inputs = 0;
    for (int i = 0; i < rig.session->getNumControls(); ++i)
    {
        control::ControlDescription description;
        ASSERT_TRUE (rig.session->getControlDescription (i, description)) << i;
        if (! description.isInput())
            continue;
        ++inputs;
        if (description.valueType == ControlValue::String)
            textInputs.add (description.name);
    }
    EXPECT_EQ (textInputs, juce::StringArray ("SamplePackInappId", "NewSamplePack"));
    EXPECT_EQ (inputs, 23);
}

// The recorder controllable (30), the effect slots (31) and the focused effect (32) take no
// text at all.
TEST (SessionOutsideInput, TheRecorderAndEffectFamiliesTakeNoText)
{
    session_rig::SessionTestRig rig (session_rig::standardSwitches(), outsideInputOptions());
    std::vector<control::Controlled*> parts { rig.session->getRecorderControllable(), rig.session->getFocusedFx() };
    for (int slot = 0; slot < rig.session->getFxCount(); ++slot)
        parts.push_back (rig.session->getFx (slot));
    ASSERT_EQ (parts.size(), 23u);
    for (auto* part : parts)
    {
        ASSERT_NE (part, nullptr);
        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String name;
        part->getControlIdentity (family, instance, name);
        int inputs = 0;
        for (int i = 0; i < part->getNumControls(); ++i)
        {
            control::ControlDescription description;
            ASSERT_TRUE (part->getControlDescription (i, description)) << name << " " << i;
            if (! description.isInput())
                continue;
            ++inputs;
            EXPECT_NE (description.valueType, ControlValue::String) << name << " " << (int) instance.getValue() << ": " << description.name;
        }
        EXPECT_GT (inputs, 0) << name;
    }
}

TEST (SessionOutsideInput, EveryAddressAndValueLeavesTheDatabaseAndTheFilesAlone)
{
    session_rig::SessionTestRig rig (session_rig::standardSwitches(), outsideInputOptions());
    rig.prepare();
    ASSERT_NE (samples::Collection::getInstance().getDatabase(), nullptr);
    for (int column = 0; column < 3; ++column)
        ASSERT_NE (rig.loadPadWav (column, column, 0.25f), nullptr);
    rig.advanceTimers (100.0);

    const auto databaseBefore = outsideInputDatabaseState();
    const auto filesBefore = outsideInputFiles (rig.temp.folder);
    const auto actions = outsideInputActions();
    const control::Modifiers noModifiers;

    int index = 0;
    int accepted = 0;
    for (int family = 0; family < 256; ++family)
    {
        // 2, 11 and 21 reach column slots past the first (effect slots 31 run to 21).
        for (const int instance : { 0, 1, 2, 11, 21, 0xFE, 0xFF, 200 })
        {
            for (int number = 0; number <= 130; ++number)
            {
                // "Record" and "RecordDrumPads" record a take into the recordings folder and
                // add its track by design (the pad recording tests check them).
                if (number == quelbrane_engine::Pad::recordControl || number == quelbrane_engine::Pad::recordDrumPadsControl)
                    continue;
                // So does the stem recorder's "Record" (the recording tests check it).
                if (family == quelbrane_engine::RecorderControllable::familyByte && number == quelbrane_engine::RecorderControllable::recordControl)
                    continue;
                const control::ControlAddress address (control::ControlFamily (static_cast<std::uint8_t> (family)),
                                                       control::ControlInstance (static_cast<std::uint8_t> (instance)),
                                                       control::ControlSubIndex (0),
                                                       control::ControlNumber (static_cast<std::uint16_t> (number)));
                for (const auto& action : actions)
                    accepted += rig.centre->performAction (control::ControlCommand (address, action), noModifiers) ? 1 : 0;
                // Now and then the message thread and the audio thread take their turn.
                if (++index % 4096 == 0)
                {
                    rig.advanceTimers (20.0);
                    rig.render();
                }
            }
        }
    }
    // The table reaches the controls: thousands of its actions are taken (about 23,000).
    EXPECT_GT (accepted, 10000);
    rig.advanceTimers (6000.0);
    rig.renderBlocks (4);
    rig.advanceTimers (6000.0);

    EXPECT_EQ (outsideInputDatabaseState(), databaseBefore);
    EXPECT_EQ (outsideInputFiles (rig.temp.folder), filesBefore);
    EXPECT_FALSE (juce::File ("/tmp/quelbrane-outside-input").exists());
    EXPECT_FALSE (juce::File ("/tmp/quelbrane-outside-input.wav").exists());
    for (int c = 0; c < rig.buffer.getNumChannels(); ++c)
        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (rig.buffer.getSample (c, i))) << c << " " << i;
    // The light show's model and the autopilot's pattern stay within their lists, the pattern an
    // integer setting the autopilot can read.
    EXPECT_GE (rig.session->getLightShowModelControl(), 0);
    EXPECT_LE (rig.session->getLightShowModelControl(), rig.session->getAnimationCount());
    const auto pattern = rig.settingsManager->getValue (quelbrane_engine::engine_settings::autopilotPattern);
    EXPECT_TRUE (pattern.isInt()) << pattern.getTypeName();
    EXPECT_GE (pattern.getInt(), 0);
    EXPECT_LT (pattern.getInt(), rig.session->getAutopilotModelNames().size());
    // A roll length stays within the slot's range (up to two beats) whatever was sent.
    for (int slot = 0; slot < rig.session->getFxCount(); ++slot)
    {
        auto* fx = rig.session->getEffectSlot (slot);
        ASSERT_NE (fx, nullptr);
        EXPECT_GE (fx->getRollLength(), 0.0) << slot;
        EXPECT_LE (fx->getRollLength(), 2.0) << slot;
        EXPECT_TRUE (std::isfinite (fx->getX()) && std::isfinite (fx->getY())) << slot;
    }
}
