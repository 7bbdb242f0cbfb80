/*
 * Mirrors the single DBInfo row in typed members and supplies the SQL that creates, fills and
 * migrates its table. Stored values come in through readValues, which the base class calls from
 * read, and leave through getRowValues as one UPDATE in save. Getters take the element lock
 * because a reload on another thread may be replacing the members.
 */
#include "database/core/DBInfo.h"

namespace samples
{
DBInfo::DBInfo (Database::ItemPtr rowItem) : CollectionGenericElement (std::move (rowItem))
{
    // Has to be called here and not in the base constructor: it ends in the virtual readValues,
    // which reaches this class only once its members exist.
    attachToItem();
}

DBInfo::~DBInfo()
{
    // A pending save calls the virtual getRowValues; in the base destructor that would give an
    // empty set and nothing would be written.
    finishRow();
}

juce::String DBInfo::getAppVersion() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return appVersion;
}

int DBInfo::getSchemaVersion() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return schemaVersion;
}

juce::Time DBInfo::getCreationTime() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return creationTime;
}

int64_t DBInfo::getLastLoadedPackId() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return lastLoadedPackId;
}

bool DBInfo::setAppVersion (const juce::String& version, bool saveLater)
{
    return setColumn (appVersion, version, "appVersion", saveLater);
}

bool DBInfo::setSchemaVersion (int version, bool saveLater)
{
    return setColumn (schemaVersion, version, "schemaVersion", saveLater);
}

bool DBInfo::setCreationTime (juce::Time time, bool saveLater)
{
    return setColumn (creationTime, time, "creationTime", saveLater);
}

bool DBInfo::setLastLoadedPackId (int64_t packId, bool saveLater)
{
    return setColumn (lastLoadedPackId, packId, "lastLoadedPackId", saveLater);
}

juce::NamedValueSet DBInfo::getRowValues() const
{
    // save holds the element lock around this call, so the four values belong together.
    juce::NamedValueSet values;
    values.set ("appVersion", appVersion);
    values.set ("schemaVersion", schemaVersion);
    values.set ("creationTime", juce::var (creationTime.toMilliseconds()));
    values.set ("lastLoadedPackId", juce::var (static_cast<juce::int64> (lastLoadedPackId)));
    return values;
}

void DBInfo::readValues (const juce::NamedValueSet& values)
{
    appVersion = values["appVersion"].toString();
    schemaVersion = static_cast<int> (values["schemaVersion"]);
    creationTime = juce::Time (static_cast<juce::int64> (values["creationTime"]));
    // NULL reads as 0, which no row id is (ids start at 1): no pack.
    const auto packId = static_cast<juce::int64> (values["lastLoadedPackId"]);
    // The -1 that initialData stores for no pack stays -1 here too.
    lastLoadedPackId = packId > 0 ? packId : -1;
}

SqlStatements DBInfo::createStatements (const Edition&)
{
    return { { "CREATE TABLE DBInfo (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,appVersion text NOT NULL,"
               "schemaVersion integer NOT NULL,creationTime integer NOT NULL,lastLoadedPackId integer);",
               {} } };
}

SqlStatements DBInfo::initialData (const Edition& edition)
{
    // No id is given: the first row of a new AUTOINCREMENT table gets 1, the id beforeMigration
    // relies on.
    return { { "insert into DBInfo (appVersion, schemaVersion, creationTime, lastLoadedPackId) VALUES (?, ?, ?, -1)",
               { edition.programVersion, Database::currentSchemaVersion, juce::Time::currentTimeMillis() } } };
}

SqlStatements DBInfo::beforeMigration (const Edition&, int oldVersion)
{
    if (oldVersion == Database::currentSchemaVersion)
        return {};
    return { { "UPDATE DBInfo SET schemaVersion = ? WHERE id=1", { Database::currentSchemaVersion } } };
}

SqlStatements DBInfo::afterMigration (const Edition&, int)
{
    return {};
}
} // namespace samples
