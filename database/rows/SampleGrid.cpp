/*
 * Reads one `sampleGrids` row into two fields and copies or deletes the grid together with its
 * pads. A copy starts from getRowValues, takes the caller's overrides and then brings the pads
 * along by handing each the new grid's id. Deleting runs pads first and the row last. The static
 * functions at the end give the table's share of the schema.
 */
#include "database/rows/SampleGrid.h"

#include "database/rows/SamplePad.h"

namespace samples
{
namespace grid_rows
{
const juce::String& createText()
{
    // Built on the first call and shared after that; C++ makes the setup of a local static
    // thread-safe, so the schema lists can be asked for from any thread.
    static const juce::String text = juce::String ("CREATE TABLE ") + SampleGrid::tableName + " ("
                                     + "id integer PRIMARY KEY NOT NULL,"
                                     + "sampleSessionId integer NOT NULL,"
                                     + "gridType integer DEFAULT(" + juce::String (SampleGrid::mainGridType) + "),"
                                     + "FOREIGN KEY (sampleSessionId) REFERENCES sampleSessions (id) ON DELETE CASCADE"
                                     + ");";
    return text;
}
} // namespace grid_rows

SampleGrid::SampleGrid (Database::ItemPtr item) : CollectionGenericElement (std::move (item))
{
    // Done here because a virtual call from the base constructor would not reach this class's
    // readValues.
    attachToItem();
}

SampleGrid::~SampleGrid()
{
    finishRow();
}

//==============================================================================
void SampleGrid::readValues (const juce::NamedValueSet& values)
{
    // A juce::var converts to juce::int64, which need not be the same type as int64_t, hence the
    // two casts. A missing column reads as 0.
    sampleSessionId = static_cast<int64_t> (static_cast<juce::int64> (values["sampleSessionId"]));
    gridType = static_cast<int> (static_cast<juce::int64> (values["gridType"]));
}

juce::NamedValueSet SampleGrid::getRowValues() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    // The id is left out, so an insert of these values gets a new one.
    juce::NamedValueSet values;
    values.set ("sampleSessionId", juce::var (static_cast<juce::int64> (sampleSessionId)));
    values.set ("gridType", gridType);
    return values;
}

bool SampleGrid::save()
{
    return false;
}

//==============================================================================
int64_t SampleGrid::duplicate()
{
    return duplicate (juce::NamedValueSet());
}

int64_t SampleGrid::duplicate (const juce::NamedValueSet& overrides)
{
    const auto item = getItem();
    if (item == nullptr)
        return -1;

    // For a grid of session 7 and type 1, an override of `sampleSessionId` 9 gives the row (9, 1).
    auto values = getRowValues();
    for (const auto& entry : overrides)
        values.set (entry.name, entry.value);

    auto& database = item->getDatabase();
    // One transaction: a grid copy is whole or not made.
    Database::Transaction transaction (database);
    if (! transaction.isOpen())
        return -1;
    const auto newId = database.insertOrFail (tableName, values);
    if (newId < 0)
        return -1;

    juce::NamedValueSet onNewGrid;
    onNewGrid.set ("sampleGridId", juce::var (static_cast<juce::int64> (newId)));
    for (const auto& padItem : database.getPadsOfGrid (getId()))
        if (SamplePad (padItem).duplicatePad (onNewGrid) < 0)
            return -1;
    return transaction.commit() ? newId : -1;
}

bool SampleGrid::remove()
{
    return removeWith (true, true);
}

bool SampleGrid::removeWith (bool removeTracks, bool deleteTrackFiles)
{
    const auto item = getItem();
    if (item == nullptr)
        return false;

    for (const auto& padItem : item->getDatabase().getPadsOfGrid (getId()))
        SamplePad (padItem).removeWith (removeTracks, deleteTrackFiles);
    // Named with its class, since a plain remove() would come back here through the override
    // without end.
    return CollectionGenericElement::remove();
}

//==============================================================================
juce::var SampleGrid::toDescription() const
{
    auto* description = new juce::DynamicObject();
    description->setProperty ("grid_type", getGridType());
    return juce::var (description);
}

int SampleGrid::getGridType() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return gridType;
}

int64_t SampleGrid::getSampleSessionId() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return sampleSessionId;
}

//==============================================================================
SqlStatements SampleGrid::createStatements (const Edition&)
{
    return { { grid_rows::createText(), {} } };
}

SqlStatements SampleGrid::initialData (const Edition&)
{
    return {};
}

SqlStatements SampleGrid::beforeMigration (const Edition& edition, int oldVersion)
{
    // The table came with version 10.
    if (oldVersion <= 9)
        return createStatements (edition);
    // From version 10 on the table is there, and a second CREATE TABLE would fail.
    return {};
}

SqlStatements SampleGrid::afterMigration (const Edition&, int)
{
    return {};
}
} // namespace samples
