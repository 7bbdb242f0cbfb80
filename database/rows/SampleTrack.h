#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace samples
{
/** Row object of table `sampleTracks`: one media file a pad can play (audio, video, a
    live input, a picture, a generator, a sequence) with its musical description, the
    play range and envelope the pad applies, its artwork and, in the video edition, the
    picture settings of the clip.

    Stored paths are absolute paths, live-input addresses ("device://…", "syphon://…"),
    or paths below the default packs folder written with the leading marker
    "%DEFAULTSAMPLEPACKSPATH%/". `getFile` resolves the marker; `save` writes the stored
    text back, so a marked path stays portable. Ids without a row to point at (a type
    of 0, a genre, source or media type of 0, a negative style, instrument or key) are
    written as NULL, so a cleared id is stored and never breaks the row's foreign keys.

    Removing a track deletes its media and reset files only when they lie inside the
    "Samples" folder of the user folder, the files the program placed there, and then
    only folders left empty (FileDeletion).

    Threads: as every row object (CollectionGenericElement); the pack jobs build tracks
    on their worker threads. The user folder, the name lookups and the video edition
    come from the sample collection and the track's database.
        samples::SampleTrack track (db.getTrackItem (trackId));
        track.setBpm (120.0, true);
        auto path = track.getFile();
*/
class SampleTrack : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "sampleTracks";
    /** The leading marker of paths stored relative to the default packs folder. */
    static constexpr const char* defaultPacksMarker = "%DEFAULTSAMPLEPACKSPATH%/";

    enum MediaType
    {
        invalidMedia = 0,
        audioMedia = 1,
        videoMedia = 2,
        liveMedia = 3,
        pictureMedia = 4,
        generatorMedia = 5,
        sequenceMedia = 6
    };

    explicit SampleTrack (Database::ItemPtr item);
    ~SampleTrack() override;

    /** `removeWith (true)`. */
    bool remove() override;
    /** Deletes the row and the artwork files; with `deleteTrackFiles` also the media file
        and the reset file (once no other track or session names it) where they lie
        inside "Samples", and the folders that leaves empty. False without a row or when
        the row could not be deleted (no file is touched then). Files go at once, also
        inside a caller's transaction. */
    bool removeWith (bool deleteTrackFiles);

    /** The media path: the stored text for a live input, otherwise the stored path with
        the default packs marker resolved. */
    juce::String getFile() const;
    /** "Invalid", "Audio", "Video", "Live", "Picture", "Generator", "Sequence", or
        "Unknown (n)". */
    juce::String getMediaTypeName() const;
    static juce::String getMediaTypeName (int mediaTypeId);

    juce::String getInstrumentName() const;
    juce::String getKeyName() const;
    juce::String getVideoCategoryName() const;

    /** The full path of the artwork's thumbnail or picture; empty without an artwork. */
    juce::String getArtworkFile (bool thumbnail) const;
    /** The artwork image (through JUCE's image cache); null without an artwork or when
        the file cannot be read. */
    juce::Image getArtwork (bool thumbnail) const;
    /** Replaces the artwork by one made from `imageFile`; nothing when it is not a file. */
    void setArtworkFromImage (const juce::File& imageFile, bool saveLater);
    /** Deletes the picture and thumbnail of the artwork; `artworkId` keeps its value. */
    void deleteArtworkFiles() const;

    /** The track's dictionary of the pack description, keys in the description's order
        ("releas" is the description's own spelling). */
    juce::var toDescription() const;

    //==============================================================================
    juce::String getName() const;
    double getDuration() const;
    double getBpm() const;
    int64_t getTypeId() const;
    int getBeats() const;
    int64_t getStyleId() const;
    int64_t getInstrumentId() const;
    int64_t getKeyId() const;
    double getStart() const;
    double getEnd() const;
    double getAttack() const;
    double getDecay() const;
    double getSustain() const;
    double getRelease() const;
    int64_t getSampleGenreId() const;
    int64_t getSampleSourceId() const;
    int getMediaTypeId() const;
    juce::String getResetFile() const;
    juce::String getArtworkId() const;
    bool isSilent() const;
    double getPartialStart() const;
    double getPartialLength() const;
    int getVideoWidth() const;
    int getVideoHeight() const;
    float getVideoContrast() const;
    float getVideoBrightness() const;
    float getVideoSaturation() const;
    bool getVideoKeyEnabled() const;
    int getVideoKeyColor() const;
    float getVideoKeyParam1() const;
    float getVideoKeyParam2() const;
    int64_t getVideoCategoryId() const;
    float getVideoScale() const;
    float getVideoXPosition() const;
    float getVideoYPosition() const;
    float getVideoHue() const;
    bool isUser() const;

    /** Setters store a changed value and, with `saveLater`, start the delayed save; true
        when the value changed. Doubles within 2^-52 count as unchanged; floats compare
        exactly (a NaN always counts as a change). `setFilePath` takes the stored text. */
    bool setName (const juce::String& value, bool saveLater);
    bool setFilePath (const juce::String& value, bool saveLater);
    bool setDuration (double value, bool saveLater);
    bool setBpm (double value, bool saveLater);
    bool setTypeId (int64_t value, bool saveLater);
    bool setBeats (int value, bool saveLater);
    bool setStyleId (int64_t value, bool saveLater);
    bool setInstrumentId (int64_t value, bool saveLater);
    bool setKeyId (int64_t value, bool saveLater);
    bool setStart (double value, bool saveLater);
    bool setEnd (double value, bool saveLater);
    bool setAttack (double value, bool saveLater);
    bool setDecay (double value, bool saveLater);
    bool setSustain (double value, bool saveLater);
    bool setRelease (double value, bool saveLater);
    bool setSampleGenreId (int64_t value, bool saveLater);
    bool setSampleSourceId (int64_t value, bool saveLater);
    bool setMediaTypeId (int value, bool saveLater);
    bool setResetFile (const juce::String& value, bool saveLater);
    bool setArtworkId (const juce::String& value, bool saveLater);
    bool setIsSilent (bool value, bool saveLater);
    bool setPartialStart (double value, bool saveLater);
    bool setPartialLength (double value, bool saveLater);
    bool setVideoWidth (int value, bool saveLater);
    bool setVideoHeight (int value, bool saveLater);
    bool setVideoContrast (float value, bool saveLater);
    bool setVideoBrightness (float value, bool saveLater);
    bool setVideoSaturation (float value, bool saveLater);
    bool setVideoKeyEnabled (bool value, bool saveLater);
    bool setVideoKeyColor (int value, bool saveLater);
    bool setVideoKeyParam1 (float value, bool saveLater);
    bool setVideoKeyParam2 (float value, bool saveLater);
    bool setVideoCategoryId (int64_t value, bool saveLater);
    bool setVideoScale (float value, bool saveLater);
    bool setVideoXPosition (float value, bool saveLater);
    bool setVideoYPosition (float value, bool saveLater);
    bool setVideoHue (float value, bool saveLater);
    bool setIsUser (bool value, bool saveLater);

    //==============================================================================
    // Paths and artworks (no row needed; the user folder is the collection's)

    /** "Samples" of the user folder; a non-existent file without a user folder. */
    static juce::File getSamplesFolder();
    /** "Samples/_default packs" of the user folder. */
    static juce::File getDefaultPacksFolder();
    /** "Samples/_artworks" of the user folder. */
    static juce::File getArtworksFolder();
    /** A stored path with the marker resolved below the default packs folder (every
        marker in the text is taken out); any other text unchanged. */
    static juce::String resolveStoredPath (const juce::String& storedPath);
    /** The marker followed by the file's path relative to the default packs folder. */
    static juce::String makeStoredPath (const juce::File& file);
    /** Writes an artwork picture (PNG) and its 200-pixel-wide thumbnail from an image
        file into the artworks folder and returns the artwork's name: the decimal hash of
        the image file's path, with " (2)", " (3)"… when that picture exists already.
        An image that cannot be read writes nothing; the name is returned all the same.
        Empty without a user folder. */
    static juce::String createArtwork (const juce::File& imageFile);
    /** The artwork name hash: h = h × 101 + code point over the text, wrapping at 64
        bits, as a signed value. */
    static int64_t artworkHash (const juce::String& text);

    //==============================================================================
    /** CREATE TABLE sampleTracks; the video edition adds its fourteen columns and the
        video category's foreign key. */
    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    /** The columns added since `oldVersion` (video columns only in the video edition). */
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    /** Files before version 10: the table is rebuilt (tracks of old type 3 become the
        user's own loops, types 1 and 2 stay, others are not copied), then the pads are
        rebuilt with their foreign keys. Run with foreign key enforcement off. */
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
    static juce::File getUserFolder();

    juce::String name;
    juce::String filePath;
    double duration = 0.0;
    double bpm = 0.0;
    int64_t typeId = 0;
    int beats = 0;
    int64_t styleId = 0;
    int64_t instrumentId = 0;
    int64_t keyId = 0;
    double start = 0.0;
    double end = 0.0;
    double attack = 0.0;
    double decay = 0.0;
    double sustain = 0.0;
    double release = 0.0;
    int64_t sampleGenreId = 0;
    int64_t sampleSourceId = 0;
    int mediaTypeId = 0;
    juce::String resetFile;
    juce::String artworkId;
    bool silent = false;
    double partialStart = 0.0;
    double partialLength = 1.0;
    int videoWidth = 0;
    int videoHeight = 0;
    float videoContrast = 0.5f;
    float videoBrightness = 0.5f;
    float videoSaturation = 0.5f;
    bool videoKeyEnabled = false;
    int videoKeyColor = 0;
    float videoKeyParam1 = 0.1f;
    float videoKeyParam2 = 0.31f;
    int64_t videoCategoryId = 0;
    float videoScale = 0.5f;
    float videoXPosition = 0.5f;
    float videoYPosition = 0.5f;
    float videoHue = 0.5f;
    bool user = false;

    JUCE_LEAK_DETECTOR (SampleTrack)
};
} // namespace samples
