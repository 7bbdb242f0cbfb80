#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"
#include "database/rows/FirstVersionEffectNames.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace samples
{
/** Row object of table `sampleSessions`: one grid set-up of a pack, with its numbers of
    rows and columns, the focused effect playing on it (two parameters and a lock), in
    the video edition a video effect with the same three, an optional reset file and
    whether it is the pack's default session.

    A pack owns its sessions; a session owns its grids and its per-column mixer rows
    (`samples::SampleGrid`, `samples::SamplePackColumn`), so `duplicate` copies them
    (the grids with their pads) and `removeWith` removes them with the session.

    Effect id -1 means no effect. A session saved with it stores NULL (the clear
    persists), while a copy leaves the column out so the new row takes the column
    default 0, the empty effect.

    Threads: as every row object (CollectionGenericElement); the getters take the
    element lock, so a reload on a pack job's thread never tears a value.
        samples::SampleSession session (item);
        session.setEffectXParam (0.7, true);   // written 5000 ms later
        auto copyId = session.duplicate ({ { "samplePackId", juce::var ((juce::int64) otherPackId) } });
*/
class SampleSession : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "sampleSessions";

    /** The session of a `sampleSessions` row, read at once. */
    explicit SampleSession (Database::ItemPtr item);
    ~SampleSession() override;

    /** `removeWith` (false, false): the pads' tracks stay. */
    bool remove() override;
    /** `duplicate` without overrides: a copy in the same pack. */
    int64_t duplicate() override;

    /** Inserts a copy of this session's values with `overrides` set over them, then a
        copy of each of its grids (with their pads) and column rows pointing to the new
        session, all in one transaction: the new id, or -1 with nothing copied when any
        part fails (inside a caller's transaction, that transaction then rolls back). */
    int64_t duplicate (const juce::NamedValueSet& overrides);

    /** Removes the grids (their pads, and as flagged the tracks no other pad uses, with
        their files), then the session row (its column rows go with it), then the reset
        file when it lies inside the user folder's "Samples" and no other session names
        it. False without a row or when the row could not be deleted (the file stays). */
    bool removeWith (bool removeTracks, bool deleteTrackFiles);

    /** The session's dictionary of the pack description, keys in the description's
        order; the effect's current name comes from `effectNameOf` (empty: the
        collection's lookup). */
    juce::var toDescription (const EffectNameLookup& effectNameOf = {}) const;

    //==============================================================================
    int64_t getSamplePackId() const;
    bool isDefault() const;
    double getRowCount() const;
    double getColumnCount() const;
    /** -1 when the session has no effect. */
    int64_t getEffectId() const;
    double getEffectXParam() const;
    double getEffectYParam() const;
    bool getEffectLockParam() const;
    juce::String getResetFile() const;
    juce::String getVideoEffectName() const;
    bool getVideoEffectLockParam() const;
    double getVideoEffectXParam() const;
    double getVideoEffectYParam() const;

    /** Setters store a changed value and, with `saveLater`, start the delayed save; true
        when the value changed. Doubles within 2^-52 count as unchanged. */
    bool setSamplePackId (int64_t value, bool saveLater);
    bool setIsDefault (bool value, bool saveLater);
    bool setRowCount (double value, bool saveLater);
    bool setColumnCount (double value, bool saveLater);
    bool setEffectId (int64_t value, bool saveLater);
    bool setEffectXParam (double value, bool saveLater);
    bool setEffectYParam (double value, bool saveLater);
    bool setEffectLockParam (bool value, bool saveLater);
    bool setResetFile (const juce::String& value, bool saveLater);
    bool setVideoEffectName (const juce::String& value, bool saveLater);
    bool setVideoEffectLockParam (bool value, bool saveLater);
    bool setVideoEffectXParam (double value, bool saveLater);
    bool setVideoEffectYParam (double value, bool saveLater);

    //==============================================================================
    /** CREATE TABLE sampleSessions (with the four video columns in the video edition). */
    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    /** Files before version 10 get the table; versions 10 and 11 its reset file. */
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);

protected:
    juce::NamedValueSet getRowValues() const override;
    void readValues (const juce::NamedValueSet& values) override;

private:
    template <typename T>
    T locked (const T& member) const
    {
        const std::lock_guard<std::recursive_mutex> lock (getElementLock());
        return member;
    }

    bool isVideoEdition() const;

    int64_t samplePackId = -1;
    bool defaultSession = false;
    double rowCount = 0.0;
    double columnCount = 0.0;
    int64_t effectId = -1;
    double effectXParam = 0.5;
    double effectYParam = 0.5;
    bool effectLockParam = false;
    juce::String resetFile;
    juce::String videoEffectName;
    bool videoEffectLockParam = false;
    double videoEffectXParam = 0.5;
    double videoEffectYParam = 0.5;

    JUCE_LEAK_DETECTOR (SampleSession)
};
} // namespace samples
