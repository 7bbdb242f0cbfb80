#pragma once

#include "database/core/CollectionGenericElement.h"

#include <juce_core/juce_core.h>

namespace samples
{
/** The one row (id 1) of table "DBInfo": the schema version of the file, the program
    version that created it, its creation time and the last loaded pack.

    The collection reads it while opening a file; the session engine keeps one for the
    program's life and stores the last loaded pack with a delayed save. Threads as for
    every row object (CollectionGenericElement).
        samples::DBInfo info (db.getItem ("DBInfo", 1));
        info.setLastLoadedPackId (packId, true);   // written 5000 ms later
*/
class DBInfo : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "DBInfo";
    static constexpr int64_t rowId = 1;

    explicit DBInfo (Database::ItemPtr item);
    ~DBInfo() override;

    juce::String getAppVersion() const;
    int getSchemaVersion() const;
    juce::Time getCreationTime() const;
    /** -1 when no pack was loaded. */
    int64_t getLastLoadedPackId() const;

    bool setAppVersion (const juce::String& version, bool saveLater);
    bool setSchemaVersion (int version, bool saveLater);
    bool setCreationTime (juce::Time time, bool saveLater);
    bool setLastLoadedPackId (int64_t packId, bool saveLater);

    /** CREATE TABLE DBInfo. */
    static SqlStatements createStatements (const Edition& edition);
    /** The single row of a new file: the program version, the current schema version, now
        and no pack. */
    static SqlStatements initialData (const Edition& edition);
    /** Sets the current schema version when the file's is another. */
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);

protected:
    juce::NamedValueSet getRowValues() const override;
    void readValues (const juce::NamedValueSet& values) override;

private:
    juce::String appVersion;
    int schemaVersion = 0;
    juce::Time creationTime;
    int64_t lastLoadedPackId = -1;
};
} // namespace samples
