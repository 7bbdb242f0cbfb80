#pragma once

// A whole session with the program's effect slots and focused effect, a log of the states
// they post, and the rows and addresses the effect-slot tests work with.

#include "audio_engine/minifx/MiniFx.h"
#include "control/centre/ControlCenter.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SampleSession.h"
#include "engine/session/FocusedFx.h"
#include "engine/session/Fx.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace fx_testing
{
using control::ControlAction;
using control::ControlValue;
using quelbrane_engine::FocusedFx;
using quelbrane_engine::Fx;

inline session_rig::SessionTestRig::Options effectSlotOptions (bool withDataSources)
{
    session_rig::SessionTestRig::Options options;
    options.realEffectSlots = true;
    options.withDataSources = withDataSources;
    return options;
}

/** A session of the given build with real effect slots (the session processor's own mini
    effects, unprepared, so every change is taken at once) and the states posted since. */
struct FxRig
{
    explicit FxRig (const program::FeatureSwitches& switches = session_rig::standardSwitches(), bool withDataSources = false)
        : rig (switches, effectSlotOptions (withDataSources))
    {
        // The registration's own posts are not the tests' business.
        quelbrane_testing::pumpFor (20);
        log.clear();
    }

    quelbrane_engine::Session& session() { return *rig.session; }
    Fx& slot (int index) { return *rig.session->getEffectSlot (index); }
    FocusedFx& focused() { return *rig.session->getFocusedEffectSlot(); }

    static control::ControlAddress address (int family, int instance, int number)
    {
        return control::ControlAddress (control::ControlFamily (static_cast<std::uint8_t> (family)),
                                        control::ControlInstance (static_cast<std::uint8_t> (instance)), control::ControlSubIndex (0),
                                        control::ControlNumber (static_cast<std::uint16_t> (number)));
    }
    static control::ControlAddress slotAddress (int slotIndex, int number) { return address (Fx::slotFamily, slotIndex + 1, number); }
    static control::ControlAddress focusedAddress (int number) { return address (Fx::focusedFamily, 1, number); }

    /** Performs the action through the control centre, as a controller would. */
    bool perform (const control::ControlAddress& at, const ControlAction& action)
    {
        return rig.centre->performAction (control::ControlCommand (at, action), rig.centre->getModifiers());
    }

    /** Reads the control through the control centre; false when nothing answers. */
    bool read (const control::ControlAddress& at, ControlValue& value) { return rig.centre->getControlValue (at, value); }

    std::vector<ControlValue> posted (const control::ControlAddress& at) const
    {
        return log.ofAddress (at.getFamily().getValue(), at.getInstance().getValue(), at.getNumber().getValue());
    }

    /** Lets every post and message-thread hand-off made so far arrive. */
    /** Lets what was posted arrive: bounded waits for the message thread's queue and the
        centre's state thread, then a short pump so that a second post would show. A fixed
        pump alone let posts land late on a loaded machine. */
    void settle()
    {
        quelbrane_testing::flushPostedMessages();
        EXPECT_TRUE (quelbrane_testing::waitUntil ([this] { return rig.centre->getNumUndeliveredStates() == 0; }));
        quelbrane_testing::flushPostedMessages();
        quelbrane_testing::pumpFor (40);
    }

    /** The names of the effect kinds, in kind order (from slot 1's mini effect). */
    std::vector<juce::String> kindNames()
    {
        std::vector<juce::String> kinds;
        std::vector<std::pair<juce::String, bool>> names;
        if (auto* effect = slot (1).getMiniFx())
            effect->getEffectNames (names);
        for (auto& entry : names)
            kinds.push_back (entry.first);
        return kinds;
    }

    session_rig::SessionTestRig rig;
    pack_testing::SessionStateLog log { *rig.centre };
};

/** Records the listener calls, each with the listener's tag, and whether all came on the
    message thread. */
class SlotCalls final : public Fx::Listener
{
public:
    SlotCalls (std::vector<std::string>& sharedLog, std::string listenerTag) : log (sharedLog), tag (std::move (listenerTag)) {}

    void effectKindChanged (int slot, int kind) override { add ("kind", slot, kind); }
    void onOffChanged (int slot, bool on) override { add ("on", slot, on ? 1.0 : 0.0); }
    void xChanged (int slot, double x) override { add ("x", slot, x); }
    void yChanged (int slot, double y) override { add ("y", slot, y); }

    std::vector<std::string>& log;
    const std::string tag;
    bool onMessageThread = true;

private:
    void add (const char* what, int slot, double value)
    {
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        log.push_back (tag + ":" + what + juce::String (slot).toStdString() + "=" + juce::String (value, 3).toStdString());
    }
};

/** A pack with one default session of 4 x 4 and its column rows (none of them loaded). */
struct EffectRows
{
    std::int64_t packId = -1, sessionId = -1;
    std::vector<std::int64_t> columns;
};

inline EffectRows makeEffectRows (const juce::String& name)
{
    EffectRows rows;
    rows.packId = pack_testing::insertPack (name, 120.0);
    rows.sessionId = pack_testing::insertSession (rows.packId, 4, 4, true);
    for (int c = 0; c < 4; ++c)
        rows.columns.push_back (pack_testing::insertColumn (rows.sessionId, c));
    return rows;
}

/** Writes the four effect settings of a row (an effect id of -1 stores NULL). */
inline void storeEffectSettings (const char* table, std::int64_t id, std::int64_t effectId, double x, double y, bool lock)
{
    juce::NamedValueSet values;
    values.set ("effectId", effectId >= 0 ? pack_testing::packId64 (effectId) : juce::var());
    values.set ("effectXParam", x);
    values.set ("effectYParam", y);
    values.set ("effectLockParam", lock ? 1 : 0);
    pack_testing::packDatabase().update (table, values, { { "id", pack_testing::packId64 (id) } });
}

inline samples::Database::ItemPtr rowItem (const char* table, std::int64_t id)
{
    return pack_testing::packDatabase().getItem (table, id);
}

/** The value stored in the database now. */
inline juce::var storedValue (const char* table, std::int64_t id, const char* column)
{
    return rowItem (table, id)->getValue (column);
}
} // namespace fx_testing
