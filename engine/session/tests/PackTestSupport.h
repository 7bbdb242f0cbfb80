#pragma once

// Packs made in the sample database for the session's pack tests, and a log of the states
// the session posts under family 1.

#include "control/centre/StateChangeListener.h"
#include "database/core/Collection.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace pack_testing
{
/** Every state posted, by address, in order; `of` gives the session's own (family 1,
    instance 1). It ends the centre's first registration as the program does once it has
    started (states are held until then). */
class SessionStateLog final : public control::StateChangeListener
{
public:
    explicit SessionStateLog (control::ControlCenter& controlCenter) : centre (controlCenter)
    {
        centre.addStateChangeListener (this);
        centre.finishRegistration();
    }
    ~SessionStateLog() override { centre.removeStateChangeListener (this); }

    void controlStateChanged (const control::ControlState& state) override
    {
        const auto& address = state.getAddress();
        const std::lock_guard<std::mutex> lock (mutex);
        states[{ address.getFamily().getValue(), address.getInstance().getValue(), address.getNumber().getValue() }].push_back (state.getValue());
    }

    std::vector<control::ControlValue> of (int number) const { return ofAddress (1, 1, number); }

    std::vector<control::ControlValue> ofAddress (int family, int instance, int number) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = states.find ({ family, instance, number });
        return found != states.end() ? found->second : std::vector<control::ControlValue> {};
    }

    /** Pumps the message loop until number has been posted count times in all. */
    bool waitFor (int number, std::size_t count) const
    {
        return quelbrane_testing::pumpUntil ([&] { return of (number).size() >= count; });
    }

    /** Pumps the message loop until number has been posted after the first `before` posts
        and the last post satisfies the condition. */
    template <typename Condition>
    bool waitForNew (int number, std::size_t before, Condition&& condition) const
    {
        return quelbrane_testing::pumpUntil ([&] {
            const auto values = of (number);
            return values.size() > before && condition (values.back());
        });
    }

    /** The last value posted for number, after the posts so far have been delivered. */
    control::ControlValue last (int number) const
    {
        const auto values = of (number);
        return values.empty() ? control::ControlValue() : values.back();
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        states.clear();
    }

private:
    control::ControlCenter& centre;
    mutable std::mutex mutex;
    std::map<std::tuple<int, int, int>, std::vector<control::ControlValue>> states;
};

inline samples::Database& packDatabase()
{
    return *samples::Collection::getInstance().getDatabase();
}

inline juce::var packId64 (std::int64_t id)
{
    return juce::var (static_cast<juce::int64> (id));
}

/** A pack row with its settings. */
inline std::int64_t insertPack (const juce::String& name, double bpm, double quantize = 4.0, double drumQuantize = 0.25,
                                const juce::String& productId = {})
{
    return packDatabase().insertOrFail ("samplePacks", { { "name", name },
                                                         { "bpm", bpm },
                                                         { "quantize", quantize },
                                                         { "drumQuantize", drumQuantize },
                                                         { "productId", productId.isNotEmpty() ? productId : "com.test." + name } });
}

inline std::int64_t insertSession (std::int64_t packId, int columns, int rows, bool isDefault)
{
    return packDatabase().insertOrFail ("sampleSessions", { { "samplePackId", packId64 (packId) },
                                                            { "isDefault", isDefault },
                                                            { "columnCount", static_cast<double> (columns) },
                                                            { "rowCount", static_cast<double> (rows) } });
}

inline std::int64_t insertGrid (std::int64_t sessionId, int gridType)
{
    return packDatabase().insertOrFail ("sampleGrids", { { "sampleSessionId", packId64 (sessionId) }, { "gridType", gridType } });
}

inline std::int64_t insertTrack (const juce::File& file)
{
    return packDatabase().insertOrFail ("sampleTracks", { { "name", file.getFileNameWithoutExtension() }, { "filePath", file.getFullPathName() } });
}

inline std::int64_t insertPad (std::int64_t gridId, std::int64_t trackId, int column, int row)
{
    return packDatabase().insertOrFail ("samplePads", { { "sampleGridId", packId64 (gridId) },
                                                        { "sampleTrackId", packId64 (trackId) },
                                                        { "columnNo", column },
                                                        { "rowNo", row },
                                                        { "playModeId", 1 } });
}

inline std::int64_t insertColumn (std::int64_t sessionId, int columnNo)
{
    return packDatabase().insertOrFail ("samplePackColumns", { { "sampleSessionId", packId64 (sessionId) }, { "columnNo", columnNo } });
}

/** A pack of one default session (columns x rows) whose loop grid has a pad with a WAV of
    its own at every place, a drum grid with one pad at each of the first drumPads places
    of column 0, and a column row per column. */
struct MadePack
{
    std::int64_t packId = -1, sessionId = -1, loopGridId = -1, drumGridId = -1;
    std::map<std::pair<int, int>, juce::File> loopFiles;
    std::vector<std::int64_t> columnRows;
};

inline MadePack makeFilledPack (session_rig::SessionTestRig& rig, const juce::String& name, int columns, int rows, double bpm = 120.0,
                                int drumPads = 2)
{
    MadePack made;
    made.packId = insertPack (name, bpm);
    made.sessionId = insertSession (made.packId, columns, rows, true);
    made.loopGridId = insertGrid (made.sessionId, 0);
    made.drumGridId = insertGrid (made.sessionId, 1);
    for (int c = 0; c < columns; ++c)
    {
        made.columnRows.push_back (insertColumn (made.sessionId, c));
        for (int r = 0; r < rows; ++r)
        {
            const auto file = rig.writeWav (name + "-" + juce::String (c) + "-" + juce::String (r) + ".wav", 0.25,
                                            0.1f + 0.01f * static_cast<float> (c * rows + r));
            insertPad (made.loopGridId, insertTrack (file), c, r);
            made.loopFiles[{ c, r }] = file;
        }
    }
    for (int r = 0; r < drumPads; ++r)
        insertPad (made.drumGridId, insertTrack (rig.writeWav (name + "-drum-" + juce::String (r) + ".wav", 0.25, 0.5f)), 0, r);
    return made;
}

/** Performs a control of the session (family 1, instance 1) through the control centre. */
inline bool performSessionControl (control::ControlCenter& centre, int number, const control::ControlAction& action)
{
    const control::ControlAddress address (control::ControlFamily (1), control::ControlInstance (1), control::ControlSubIndex (0),
                                           control::ControlNumber (static_cast<std::uint16_t> (number)));
    return centre.performAction (control::ControlCommand (address, action), control::Modifiers());
}

/** Reads a control of the session through the control centre. */
inline control::ControlValue readSessionControl (control::ControlCenter& centre, int number)
{
    const control::ControlAddress address (control::ControlFamily (1), control::ControlInstance (1), control::ControlSubIndex (0),
                                           control::ControlNumber (static_cast<std::uint16_t> (number)));
    control::ControlValue value;
    centre.getControlValue (address, value);
    return value;
}
} // namespace pack_testing
