#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"
#include "database/sqlite/Database.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace samples
{
class SampleSession;

/** Row object of table `samplePacks`: one sample pack of the library with its
    descriptive fields, its user flag, its artwork, the product it came from and the
    files it was imported from, plus the pack's sessions as a list kept current.

    The session list follows table `sampleSessions`, but only the rows of this pack: a
    session added to or moved into the pack joins the list, one deleted or moved away
    leaves it, and a session's own save changes nothing in the list. Objects stay in the
    list for as long as their rows belong to the pack, so a session handed out is the
    same object after later changes; handed out as shared pointers, a session also
    outlives its removal from the list while a caller still uses it. When the default
    session is deleted, the session with the most pads (rows × columns, the first of
    equal ones) becomes the default; an existing default is never replaced.

    Artworks lie in "Samples/_artworks" of the program's user folder (the collection's
    user folder): A.png and A_thumb.png (200 pixels wide) for the artwork id A, and
    "_thumb.png" as the picture of packs without one.

    Threads: as every row object (CollectionGenericElement). The session list has its
    own lock, never held while a statement runs; a pack job's change reaches a pack of
    the message thread on the job's thread, and the list is swapped whole under that
    lock. Getters take the element lock.
        samples::SamplePack pack (db.getPackItem (packId));
        if (auto session = pack.findSession (8, 8))
            pack.setDefaultSession (*session);
        pack.setBpm (128.0, true);             // written 5000 ms later
*/
class SamplePack : public CollectionGenericElement, public sqlite_wrapper::Database::TableListener
{
public:
    static constexpr const char* tableName = "samplePacks";
    /** Width of artwork thumbnails; their height keeps the picture's proportions. */
    static constexpr int thumbnailWidth = 200;

    using SessionPtr = std::shared_ptr<SampleSession>;
    /** The name of a lookup row (author, key) for an id; empty when there is none. */
    using NameLookup = std::function<juce::String (int64_t id)>;

    /** Reads the row, then starts following the pack's sessions. */
    explicit SamplePack (Database::ItemPtr item);
    ~SamplePack() override;

    //==============================================================================
    // Row operations

    /** `removeWith` (true, true). */
    bool remove() override;
    /** Deletes the sessions (their grids, pads and, as flagged, tracks and their files)
        and the pack row, then the pack's artwork and the reset files that lie inside
        "Samples" of the user folder, with the folders this leaves empty. Files are
        deleted only once the row is gone. False when the row could not be deleted. */
    bool removeWith (bool removeTracks, bool deleteTrackFiles);

    /** `duplicate` with no overrides. */
    int64_t duplicate() override;
    /** Inserts a copy of the pack with `overrides` set over its values, a fresh
        `dateAdded` and a copy of its artwork, then copies every session (with grids,
        pads and column rows) into it, all in one transaction. The new id, or -1 with
        nothing left behind (no row, no artwork file) when any part fails; inside a
        caller's transaction, that transaction then rolls back. */
    int64_t duplicate (const juce::NamedValueSet& overrides);

    /** The pack's dictionary of the pack description, keys in the description's order.
        Author and key names come from the lookups given, else from the collection. */
    juce::var toDescription (const NameLookup& authorNameOf = {}, const NameLookup& keyNameOf = {}) const;

    //==============================================================================
    // Session list

    /** Rebuilds the list from the pack's session rows (objects of rows still in the
        pack are kept); with `chooseDefault`, the session with the most pads becomes
        the default and the pack row is saved. */
    void loadSessions (bool chooseDefault);
    /** Follows `sampleSessions`: only rows of this pack (or leaving it) change the list. */
    void tableChanged (int operation, const juce::String& databaseName, const juce::String& tableName,
                       int64_t rowId) override;

    /** Makes a session of this pack the only default one and saves the sessions whose
        flag changed, in one transaction. False for a session that is not in the list or
        when a save failed. */
    bool setDefaultSession (const SampleSession& session);
    /** The id of the first default session; without one, the first session is made the
        default (saved later) and its id returned; -1 without sessions. */
    int64_t getDefaultSessionId();
    /** Removes the first session of that size (`SampleSession::removeWith`); false when
        there is none or its row could not be deleted. */
    bool removeSession (int columns, int rows, bool removeTracks, bool deleteTrackFiles);

    int getNumSessions() const;
    /** The session at that position; null outside the list. */
    SessionPtr getSession (int index) const;
    /** The sessions, in the order of the pack's rows. */
    std::vector<SessionPtr> getSessions() const;
    /** The first session whose stored counts equal `columns` and `rows`; null when none. */
    SessionPtr findSession (int columns, int rows) const;
    int64_t findSessionId (int columns, int rows) const;
    bool hasSession (int columns, int rows) const;
    bool hasDefaultSession() const;

    //==============================================================================
    // Artwork

    /** A.png (or A_thumb.png for the thumbnail) of the artwork id A; "_thumb.png" when
        the pack has none or the file is missing. */
    juce::File getArtworkFile (bool thumbnail) const;
    /** Deletes the two files of the pack's artwork; the id stays. */
    void deleteArtworkFiles() const;
    /** Stores the picture of an existing file as the pack's artwork, deleting the old
        files; a missing file changes nothing. True when the artwork changed. */
    bool setArtworkFromImage (const juce::File& imageFile, bool saveLater);
    /** Copies a picture into the artwork folder as PNG with its thumbnail; the new
        artwork id, or empty text when the file holds no readable picture or cannot be
        written (nothing is stored then). */
    static juce::String storeArtwork (const juce::File& imageFile);
    /** "_artworks" in "Samples" of the user folder. */
    static juce::File getArtworkFolder();
    /** "Samples" of the user folder: reset files are deleted only inside it. */
    static juce::File getSamplesFolder();

    //==============================================================================
    // Members

    juce::String getName() const;
    juce::Time getDateAdded() const;
    juce::String getShortDescription() const;
    juce::String getLongDescription() const;
    /** -1 (or 0, the empty author) when the pack has no author. */
    int64_t getAuthorId() const;
    juce::String getCopyright() const;
    juce::String getAboutUrl() const;
    juce::String getAuthorUrl() const;
    juce::String getVideoPreviewUrl() const;
    juce::String getAudioPreviewUrl() const;
    double getVersion() const;
    /** -1 (or 0, the empty key) when the pack has no key. */
    int64_t getKeyId() const;
    double getBpm() const;
    double getQuantize() const;
    bool isUser() const;
    juce::String getArtworkId() const;
    juce::String getProductId() const;
    juce::String getResetFile() const;
    double getDrumQuantize() const;

    /** The reset-file text split at newlines, except inside double-quoted stretches
        (the quotes stay); empty text gives no entry, a trailing newline an empty one. */
    juce::StringArray getResetFiles() const;
    /** The name without grid-size tags: "Urban 8x8" and "Urban 10x10" give "Urban". */
    juce::String getNameWithoutGridSize() const;
    /** Removes every tag of a space followed by digits, "x" and digits. */
    static juce::String removeGridSizeTags (const juce::String& name);
    /** The pack name a description gives, without the grid size that version-1 files
        append: for each i from 1 to 10, the first j from 1 to 10 for which " ixj" occurs
        has every occurrence that no digit follows removed (exact case). " 12x4" is no
        size of that range and stays whole; "A 10x10" and "A 1x10" lose their size. */
    static juce::String removeGridSizeSuffix (const juce::String& name);

    /** The grid set-up that pack rows held before sessions existed; read by the
        migration of old files only, never written. */
    double getLegacyRowCount() const;
    double getLegacyColumnCount() const;
    int64_t getLegacyEffectId() const;
    double getLegacyEffectXParam() const;
    double getLegacyEffectYParam() const;
    bool getLegacyEffectLockParam() const;

    /** Setters store a changed value and, with `saveLater`, start the delayed save; true
        when the value changed. Doubles within 2^-52 count as unchanged. A negative
        author or key id clears the reference (stored as NULL). */
    bool setName (const juce::String& value, bool saveLater);
    bool setDateAdded (juce::Time value, bool saveLater);
    bool setShortDescription (const juce::String& value, bool saveLater);
    bool setLongDescription (const juce::String& value, bool saveLater);
    bool setAuthorId (int64_t value, bool saveLater);
    bool setCopyright (const juce::String& value, bool saveLater);
    bool setAboutUrl (const juce::String& value, bool saveLater);
    bool setAuthorUrl (const juce::String& value, bool saveLater);
    bool setVideoPreviewUrl (const juce::String& value, bool saveLater);
    bool setAudioPreviewUrl (const juce::String& value, bool saveLater);
    bool setVersion (double value, bool saveLater);
    bool setKeyId (int64_t value, bool saveLater);
    bool setBpm (double value, bool saveLater);
    bool setQuantize (double value, bool saveLater);
    bool setIsUser (bool value, bool saveLater);
    bool setArtworkId (const juce::String& value, bool saveLater);
    bool setProductId (const juce::String& value, bool saveLater);
    bool setResetFile (const juce::String& value, bool saveLater);
    bool setDrumQuantize (double value, bool saveLater);

    //==============================================================================
    // Schema

    /** CREATE TABLE samplePacks with its foreign keys to authors and keys. */
    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    /** Files before version 10 get the drumming grid's quantize column. */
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

    Database* getDatabase() const;
    bool isSessionInList (int64_t sessionId) const;
    /** The stored pack of a session row; -1 when the row is gone. */
    int64_t packOfSessionRow (int64_t sessionId) const;
    /** Makes the session with the most pads the default; true when one was chosen. */
    bool chooseLargestAsDefault();
    void replaceSessions (std::vector<SessionPtr> newSessions);

    juce::String name;
    juce::Time dateAdded;
    juce::String shortDescription;
    juce::String longDescription;
    int64_t authorId = -1;
    juce::String copyright;
    juce::String aboutUrl;
    juce::String authorUrl;
    juce::String videoPreviewUrl;
    juce::String audioPreviewUrl;
    double version = 0.0;
    int64_t keyId = -1;
    double bpm = 0.0;
    double quantize = 0.0;
    bool user = false;
    juce::String artworkId;
    juce::String productId;
    juce::String resetFile;
    double drumQuantize = 0.0;

    double legacyRowCount = 0.0;
    double legacyColumnCount = 0.0;
    int64_t legacyEffectId = -1;
    double legacyEffectXParam = 0.0;
    double legacyEffectYParam = 0.0;
    bool legacyEffectLockParam = false;

    /** Guards `sessions`; taken after the connection lock, never held while a statement
        runs or a session is destroyed. */
    mutable std::mutex sessionsLock;
    std::vector<SessionPtr> sessions;
    /** Set while the pack removes itself: its own deletions do not rebuild the list. */
    std::atomic<bool> removing { false };
    bool listening = false;
    /** Cleared when the destructor starts; an operation whose own listeners may delete
        the pack keeps a copy to know whether it may still touch it. */
    const std::shared_ptr<std::atomic<bool>> lifetime = std::make_shared<std::atomic<bool>> (true);

    JUCE_LEAK_DETECTOR (SamplePack)
};
} // namespace samples
