#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace samples
{
/** Row object of table `samplePads`: one pad of a grid with the track it plays, its
    place in the grid and everything the pad remembers about how it plays (gain, play
    mode, quantize, repeat, reverse, pan, pitch, stretch and tempo flags, speed, audio
    mute and substitute track, mixer channel, generator state, play range, envelope,
    link and choke groups).

    A pad of the pads subsystem holds one for its row, reads its settings from it and
    writes each change back through the setters; grids copy pads with `duplicatePad` and
    remove them with `removeWith`. Built without an item (an empty pad), the object holds
    the construction defaults, reads nothing, and its save, copy and removal do nothing.

    Threads: as every row object (CollectionGenericElement); the getters take the
    element lock, so a reload on a pack job's thread never tears a value.
        samples::SamplePad pad (db.getPadItem (padId));
        pad.setGain (0.8, true);               // written 5000 ms later
        pad.duplicatePad ({ { "sampleGridId", juce::var ((juce::int64) newGridId) } });
*/
class SamplePad : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "samplePads";
    /** How many entries the repeat table has; `repeat` holds tenths selecting one. */
    static constexpr int repeatEntryCount = 10;

    /** An empty pad: no row, construction defaults. */
    SamplePad();
    /** The pad of a `samplePads` row (null gives an empty pad). */
    explicit SamplePad (Database::ItemPtr item);
    ~SamplePad() override;

    /** `removeWith` (true, true): the row, then the tracks no other pad uses, with their files. */
    bool remove() override;

    /** Inserts a copy of this pad's values with `overrides` set over them; the new id, or
        -1 without a row or when the insert fails (a place of a grid holds one pad). */
    virtual int64_t duplicatePad (const juce::NamedValueSet& overrides);

    /** Deletes the row; with `removeTracks`, then deletes its track and its audio
        substitute track where no pad uses them any more (as track or as substitute),
        deleting their files when `deleteTrackFiles`. False without a row or when the
        row could not be deleted (no track is touched then). */
    bool removeWith (bool removeTracks, bool deleteTrackFiles);

    /** The pad's dictionary of the pack description, keys in the description's order. */
    juce::var toDescription() const;

    //==============================================================================
    int64_t getSampleTrackId() const;
    int64_t getSampleGridId() const;
    int getColumnNo() const;
    int getRowNo() const;
    double getGain() const;
    int getPlayModeId() const;
    double getQuantize() const;
    float getRepeat() const;
    int getReverse() const;
    double getPan() const;
    double getPitch() const;
    int getTimeStretch() const;
    int getTempoFollow() const;
    double getSpeedFactor() const;
    int getMuteAudio() const;
    /** -1 when the pad has no audio substitute. */
    int64_t getAudioSubstituteSampleTrackId() const;
    /** The colour of rows made before the colours moved to the pack columns; never written. */
    int getLegacyColorId() const;
    int getMixerChannel() const;
    double getReplaySequenceQuantize() const;
    juce::String getGeneratorState() const;
    /** The generator state parsed as JSON; void when it is not valid JSON. */
    juce::var getGeneratorStateValue() const;
    double getStart() const;
    double getEnd() const;
    double getAttack() const;
    double getDecay() const;
    double getSustain() const;
    double getRelease() const;
    int getLinkGroup() const;
    int getLinkLauncher() const;
    int getChokeGroup() const;

    /** Setters store a changed value and, with `saveLater`, start the delayed save; true
        when the value changed. Doubles within 2^-52 count as unchanged; `repeat`
        compares single floats exactly. */
    bool setSampleTrackId (int64_t value, bool saveLater);
    bool setSampleGridId (int64_t value, bool saveLater);
    bool setColumnNo (int value, bool saveLater);
    bool setRowNo (int value, bool saveLater);
    bool setGain (double value, bool saveLater);
    bool setPlayModeId (int value, bool saveLater);
    bool setQuantize (double value, bool saveLater);
    bool setRepeat (float value, bool saveLater);
    bool setReverse (int value, bool saveLater);
    bool setPan (double value, bool saveLater);
    bool setPitch (double value, bool saveLater);
    bool setTimeStretch (int value, bool saveLater);
    bool setTempoFollow (int value, bool saveLater);
    bool setSpeedFactor (double value, bool saveLater);
    bool setMuteAudio (int value, bool saveLater);
    bool setAudioSubstituteSampleTrackId (int64_t value, bool saveLater);
    bool setMixerChannel (int value, bool saveLater);
    bool setReplaySequenceQuantize (double value, bool saveLater);
    bool setGeneratorState (const juce::String& value, bool saveLater);
    bool setStart (double value, bool saveLater);
    bool setEnd (double value, bool saveLater);
    bool setAttack (double value, bool saveLater);
    bool setDecay (double value, bool saveLater);
    bool setSustain (double value, bool saveLater);
    bool setRelease (double value, bool saveLater);
    bool setLinkGroup (int value, bool saveLater);
    bool setLinkLauncher (int value, bool saveLater);
    bool setChokeGroup (int value, bool saveLater);

    //==============================================================================
    /** The entry of the repeat table that a stored `repeat` selects: the truncation of
        repeat × 10 in single precision, so 0.3 gives 3. Values of 1.0 and more give the
        last entry; negative values and NaN the first. */
    static int repeatIndexOf (float repeat);
    /** The repeat length of an entry in beats: -1 (no repeat), 1/16, 1/8, 1/4, 1/2, 1, 2,
        4, 8, 16; -1 outside the table. */
    static double repeatBeatsAt (int index);

    //==============================================================================
    /** CREATE TABLE samplePads, with its foreign keys. */
    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    /** The columns added since `oldVersion`, in the order they came. */
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    /** Files before version 10 rebuild the table without foreign keys (the track
        rebuild then rebuilds it again with them); versions 10 to 12 rebuild it with them. */
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
    /** The four statements that move the table aside, create it anew (with or without
        its foreign keys), copy the kept columns and drop the old table. Run with foreign
        key enforcement off. */
    static SqlStatements rebuildStatements (bool withForeignKeys);

protected:
    juce::NamedValueSet getRowValues() const override;
    void readValues (const juce::NamedValueSet& values) override;

private:
    /** A member read under the element lock. */
    template <typename T>
    T locked (const T& member) const
    {
        const std::lock_guard<std::recursive_mutex> lock (getElementLock());
        return member;
    }

    int64_t sampleTrackId = -1;
    int64_t sampleGridId = -1;
    int columnNo = -1;
    int rowNo = -1;
    double gain = 1.0;
    int playModeId = 1;
    double quantize = -1.0;
    float repeat = 0.0f;
    int reverse = 0;
    double pan = 0.5;
    double pitch = 0.0;
    int timeStretch = 1;
    int tempoFollow = 1;
    double speedFactor = 1.0;
    int muteAudio = 0;
    int64_t audioSubstituteSampleTrackId = -1;
    int legacyColorId = -1;
    int mixerChannel = -1;
    double replaySequenceQuantize = -1.0;
    juce::String generatorState;
    double start = -1.0;
    double end = -1.0;
    double attack = -1.0;
    double decay = -1.0;
    double sustain = -1.0;
    double release = -1.0;
    int linkGroup = 0;
    int linkLauncher = 0;
    int chokeGroup = 0;

    JUCE_LEAK_DETECTOR (SamplePad)
};
} // namespace samples
