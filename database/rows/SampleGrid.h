#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace samples
{
/** Row object of table `sampleGrids`: one pad grid of a session, the main grid (type 0)
    or the drumming grid (type 1). Its pads are `samplePads` rows (`samples::SamplePad`),
    which the grid copies with itself and removes with itself.

    A grid row is never rewritten once created: `save` writes nothing and answers false,
    and there are no setters.

    Threads: as every row object (CollectionGenericElement).
        samples::SampleGrid grid (item);
        auto copyId = grid.duplicate ({ { "sampleSessionId", juce::var ((juce::int64) newSessionId) } });
*/
class SampleGrid : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "sampleGrids";
    static constexpr int mainGridType = 0;
    static constexpr int drummingGridType = 1;

    /** The grid of a `sampleGrids` row, read at once. */
    explicit SampleGrid (Database::ItemPtr item);
    ~SampleGrid() override;

    /** `removeWith` (true, true): pads, the tracks no other pad uses with their files,
        then the grid row. */
    bool remove() override;
    /** Writes nothing: a grid row is never rewritten. */
    bool save() override;
    /** `duplicate` without overrides: a copy in the same session. */
    int64_t duplicate() override;

    /** Inserts a copy of this grid's values with `overrides` set over them and a copy of
        each of its pads on the new grid, in one transaction: the new id, or -1 with
        nothing copied when any part fails (inside a caller's transaction, that
        transaction then rolls back). */
    int64_t duplicate (const juce::NamedValueSet& overrides);

    /** Removes every pad of the grid (`SamplePad::removeWith` with the same flags; a
        failing pad does not stop the others), then the grid row. False without a row or
        when the grid row could not be deleted. */
    bool removeWith (bool removeTracks, bool deleteTrackFiles);

    /** The grid's dictionary of the pack description: "grid_type". */
    juce::var toDescription() const;

    int getGridType() const;
    int64_t getSampleSessionId() const;

    //==============================================================================
    /** CREATE TABLE sampleGrids. */
    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    /** Files before version 10 get the table. */
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);

protected:
    juce::NamedValueSet getRowValues() const override;
    void readValues (const juce::NamedValueSet& values) override;

private:
    int64_t sampleSessionId = -1;
    int gridType = mainGridType;

    JUCE_LEAK_DETECTOR (SampleGrid)
};
} // namespace samples
