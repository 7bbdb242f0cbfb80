#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"
#include "database/rows/FirstVersionEffectNames.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace samples
{
/** Row object of table `samplePackColumns`: the mixer state of one column of a session
    (level, filter, three equaliser bands, mute and solo, the column's effect with its
    two parameters and lock, and its colour). A session holds at most one row per column.

    The table keeps filter and bands in 0 to 1 (0.5 = centre); the pack description
    gives them in -1 to 1. Colour id -1 means the column's default colour
    (`defaultColorIdForColumn`). Effect id -1 means no effect: saved, it stores NULL;
    a copy leaves it out so the column default 0, the empty effect, applies.

    Threads: as every row object (CollectionGenericElement); the getters take the
    element lock.
        samples::SamplePackColumn column (item);
        column.setLevel (0.8, true);   // written 5000 ms later
*/
class SamplePackColumn : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "samplePackColumns";

    /** The column of a `samplePackColumns` row, read at once. */
    explicit SamplePackColumn (Database::ItemPtr item);
    ~SamplePackColumn() override;

    /** `duplicate` without overrides (in the same session this breaks the one row per
        column rule and gives -1). */
    int64_t duplicate() override;
    /** Inserts a copy of this row's values with `overrides` set over them; the new id, or
        -1 without a row or when the insert fails. */
    int64_t duplicate (const juce::NamedValueSet& overrides);

    /** The column's dictionary of the pack description, keys in the description's
        order; the effect's current name comes from `effectNameOf` (empty: the
        collection's lookup). */
    juce::var toDescription (const EffectNameLookup& effectNameOf = {}) const;

    /** The colour id of a column without a colour of its own: 9, 13, 14, 2, 1, 10, 6, 4,
        8, 7 for columns 0 to 9, 0 for any other. */
    static int defaultColorIdForColumn (int column);

    //==============================================================================
    int64_t getSampleSessionId() const;
    int getColumnNo() const;
    double getLevel() const;
    double getEffectXParam() const;
    double getEffectYParam() const;
    /** -1 when the column has no effect. */
    int64_t getEffectId() const;
    bool getEffectLockParam() const;
    double getFilter() const;
    double getEqBass() const;
    double getEqMid() const;
    double getEqTreb() const;
    bool isMute() const;
    bool isSolo() const;
    /** -1 when the column shows its default colour. */
    int getColorId() const;

    /** Setters store a changed value and, with `saveLater`, start the delayed save; true
        when the value changed. Doubles within 2^-52 count as unchanged. */
    bool setSampleSessionId (int64_t value, bool saveLater);
    bool setColumnNo (int value, bool saveLater);
    bool setLevel (double value, bool saveLater);
    bool setEffectXParam (double value, bool saveLater);
    bool setEffectYParam (double value, bool saveLater);
    bool setEffectId (int64_t value, bool saveLater);
    bool setEffectLockParam (bool value, bool saveLater);
    bool setFilter (double value, bool saveLater);
    bool setEqBass (double value, bool saveLater);
    bool setEqMid (double value, bool saveLater);
    bool setEqTreb (double value, bool saveLater);
    bool setIsMute (bool value, bool saveLater);
    bool setIsSolo (bool value, bool saveLater);
    bool setColorId (int value, bool saveLater);

    //==============================================================================
    /** CREATE TABLE samplePackColumns, with its uniqueness rule and foreign keys. */
    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    /** Version 0 gets mute and solo; files before version 10 the session and colour. */
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    /** Files before version 10 rebuild the table into its current layout. Run with
        foreign key enforcement off. */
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

    int64_t sampleSessionId = -1;
    int columnNo = 0;
    double level = 1.0;
    double effectXParam = 0.5;
    double effectYParam = 0.5;
    int64_t effectId = 0;
    bool effectLockParam = false;
    double filter = 0.5;
    double eqBass = 0.5;
    double eqMid = 0.5;
    double eqTreb = 0.5;
    bool mute = false;
    bool solo = false;
    int colorId = -1;

    JUCE_LEAK_DETECTOR (SamplePackColumn)
};
} // namespace samples
