#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace samples
{
/** Row object of table `sessionRecordings`: one recorded performance with its name,
    description, artwork, the date it was added, its tempo, duration and file size, and
    the path of the recorded file.

    The session engine inserts the row when a recording ends; the recording details
    dialog edits name, description and artwork; the pack library deletes a recording
    with `remove`. Recordings cannot be copied (`duplicate` gives -1).

    Files: artworks lie in "Recordings/_artworks" of the program's user folder (the
    collection's user folder), named as the packs' artworks. `remove` deletes the
    recorded file only when it lies inside the user folder's "Recordings": a path from
    an old or foreign file elsewhere is left alone.

    Dates: `dateAdded` holds whole seconds since 1970 as a 64-bit number; a save rounds
    the member's milliseconds to the nearest second, halves to the even one.

    Threads: as every row object (CollectionGenericElement); getters take the element
    lock.
        samples::SessionRecording recording (db.getRecordingItem (id));
        recording.setName ("Friday set", true);
        recording.setArtworkFromImage (packArtwork);
*/
class SessionRecording : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "sessionRecordings";

    /** The recording of a `sessionRecordings` row, read at once. */
    explicit SessionRecording (Database::ItemPtr item);
    ~SessionRecording() override;

    /** Deletes the row, then (once it is gone) the artwork files and the recorded file
        when it lies inside "Recordings". False without a row or when the row could not
        be deleted (no file is touched then). */
    bool remove() override;

    //==============================================================================
    juce::String getName() const;
    juce::String getDescription() const;
    juce::String getArtworkId() const;
    juce::Time getDateAdded() const;
    double getBpm() const;
    double getDuration() const;
    int64_t getSize() const;
    juce::String getFilePath() const;

    /** Setters store a changed value and, with `saveLater`, start the delayed save; true
        when the value changed. Doubles within 2^-52 count as unchanged. */
    bool setName (const juce::String& value, bool saveLater);
    bool setDescription (const juce::String& value, bool saveLater);
    bool setArtworkId (const juce::String& value, bool saveLater);
    bool setDateAdded (juce::Time value, bool saveLater);
    bool setBpm (double value, bool saveLater);
    bool setDuration (double value, bool saveLater);
    bool setSize (int64_t value, bool saveLater);
    bool setFilePath (const juce::String& value, bool saveLater);

    //==============================================================================
    // Artwork

    /** A.png (A_thumb.png for the thumbnail) of the artwork id A; "_thumb.png" when the
        recording has none or the file is missing. */
    juce::File getArtworkFile (bool thumbnail) const;
    /** Deletes the two files of the recording's artwork; the id stays. */
    void deleteArtworkFiles() const;
    /** Stores the picture of an existing file as the recording's artwork (deleting the
        old files) and saves later; a missing file changes nothing. True when the
        artwork changed. */
    bool setArtworkFromImage (const juce::File& imageFile);

    /** Copies the picture of a file into the artwork folder; the new id, or empty text
        when the file holds no readable picture or cannot be written. */
    static juce::String storeArtwork (const juce::File& imageFile);
    /** Stores a picture held in memory under `nameStem` (or "stem(2)"... when taken) as
        PNG with its thumbnail; the new id, or empty text when it cannot be written. */
    static juce::String storeArtworkImage (const juce::Image& image, const juce::String& nameStem);
    /** Empty text for a null picture, else `storeArtworkImage`. */
    static juce::String artworkIdFromImage (const juce::Image& image, const juce::String& nameStem);

    /** "_artworks" in "Recordings" of the user folder. */
    static juce::File getArtworkFolder();
    /** "Recordings" of the user folder: recorded files are deleted only inside it. */
    static juce::File getRecordingsFolder();

    /** The stored form of a date: milliseconds to whole seconds, nearest, halves to even. */
    static int64_t toStoredSeconds (juce::Time time);

    //==============================================================================
    /** CREATE TABLE sessionRecordings. */
    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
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

    juce::String name;
    juce::String description;
    juce::String artworkId;
    juce::Time dateAdded;
    double bpm = 0.0;
    double duration = 0.0;
    int64_t size = 0;
    juce::String filePath;

    JUCE_LEAK_DETECTOR (SessionRecording)
};
} // namespace samples
