/*
 * Holds one pad of a sample grid as a row object: its position, playback settings and references
 * to up to two tracks. Values enter through readValues and go back out through getRowValues for
 * saving and duplicating, or through toDescription for a pack. Removing a pad deletes its own row
 * first and then, if asked, the tracks that no other pad refers to. The static functions give the
 * SQL for a new table and for upgrades, where columns are added first and older layouts are then
 * rebuilt.
 */
#include "database/rows/SamplePad.h"

#include "database/rows/SampleTrack.h"
#include "foundation/core/GuardedJson.h"

#include <cmath>

namespace samples
{
namespace pad_rows
{
// Indexed by ten times the stored repeat: 0.4 selects entry 4, which is 0.5 beats. From entry 2 on
// each value doubles the one before. Entry 0 holds -1.0, which is also the answer for an index out
// of range.
constexpr double repeatBeats[SamplePad::repeatEntryCount] = { -1.0, 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };

/** The columns a rebuild copies; `generatorState` and the legacy colour stay behind. */
constexpr const char* rebuildColumns =
    "id, sampleTrackId, sampleGridId, columnNo, rowNo, mixerChannel, gain, playModeId, quantize, "
    "replaySequenceQuantize, repeat, reverse, pan, pitch, timeStretch, tempoFollow, speedFactor, muteAudio, "
    "audioSubstituteSampleTrackId, start, \"end\", attack, decay, sustain, \"release\", linkGroup, linkLauncher, "
    "chokeGroup";

// Both forms have the same columns and differ in the foreign keys alone, so rows can be copied
// into either with one column list.
juce::String createText (bool withForeignKeys)
{
    juce::String sql;
    // The names end and release are quoted because both are SQL keywords.
    // audioSubstituteSampleTrackId has no foreign key in either form; its default -1 names no
    // track and would be refused. The UNIQUE rule allows one pad per grid cell, but SQLite treats
    // NULLs as distinct, so rows lacking a column or row number do not collide.
    sql << "CREATE TABLE " << SamplePad::tableName << " ("
        << "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
        << "sampleTrackId integer NOT NULL,"
        << "sampleGridId integer NOT NULL,"
        << "columnNo integer,"
        << "rowNo integer,"
        << "gain double NOT NULL DEFAULT(1),"
        << "playModeId int NOT NULL,"
        << "quantize double DEFAULT(-1),"
        << "repeat double,"
        << "reverse integer,"
        << "pan double DEFAULT(0.5),"
        << "pitch double,"
        << "timeStretch integer DEFAULT(1) NOT NULL,"
        << "tempoFollow integer DEFAULT(1) NOT NULL,"
        << "speedFactor double DEFAULT(1),"
        << "muteAudio integer DEFAULT(0) NOT NULL,"
        << "audioSubstituteSampleTrackId integer DEFAULT(-1),"
        << "mixerChannel integer, "
        << "replaySequenceQuantize double DEFAULT(-1),"
        << "generatorState text,"
        << "start double DEFAULT(-1.0),"
        << "\"end\" double DEFAULT(-1.0),"
        << "attack double DEFAULT(-1.0),"
        << "decay double DEFAULT(-1.0),"
        << "sustain double DEFAULT(-1.0),"
        << "\"release\" double DEFAULT(-1.0),"
        << "linkGroup integer DEFAULT(0),"
        << "linkLauncher integer DEFAULT(0),"
        << "chokeGroup integer DEFAULT(0),"
        << "UNIQUE(sampleGridId,columnNo,rowNo)";
    // The text so far has no closing bracket, so these clauses can still be added. Through the
    // cascades, deleting a track or grid also deletes the pads that name it.
    if (withForeignKeys)
        sql << ",FOREIGN KEY (sampleTrackId) REFERENCES sampleTracks (id) ON DELETE CASCADE,"
            << "FOREIGN KEY (sampleGridId) REFERENCES sampleGrids (id) ON DELETE CASCADE,"
            << "FOREIGN KEY (playModeId) REFERENCES samplePlayMode (id)";
    sql << ");";
    return sql;
}

/** The statement texts are made once and kept for the life of the process. */
const juce::String& createWithForeignKeys()
{
    static const juce::String text = createText (true);
    return text;
}

const juce::String& createWithoutForeignKeys()
{
    static const juce::String text = createText (false);
    return text;
}

// The piece is appended as it is and has to start with a space.
SqlStatement alter (const char* piece)
{
    return { juce::String ("ALTER TABLE ") + SamplePad::tableName + piece, {} };
}

juce::var int64Var (int64_t value)
{
    return juce::var (static_cast<juce::int64> (value));
}

// A column absent from the set reads as 0 here and in the two readers below, whatever default the
// table declares.
int64_t readInt64 (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int64_t> (static_cast<juce::int64> (values[column]));
}

int readInt (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int> (static_cast<juce::int64> (values[column]));
}

double readDouble (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<double> (values[column]);
}

void setTerm (juce::NamedValueSet& where, const char* column, int64_t id)
{
    where.set (column, int64Var (id));
}
} // namespace pad_rows

// Makes a pad without a row: as long as there is no item, duplicatePad gives -1 and removeWith
// gives false.
SamplePad::SamplePad() : SamplePad (nullptr)
{
}

SamplePad::SamplePad (Database::ItemPtr item) : CollectionGenericElement (std::move (item))
{
    // Called from this body because readValues is virtual: during the base constructor the call
    // would not reach this class, and the members would not exist yet.
    attachToItem();
}

SamplePad::~SamplePad()
{
    // Runs while the members and overrides of this class still exist, which is no longer so in the
    // base destructor.
    finishRow();
}

//==============================================================================
void SamplePad::readValues (const juce::NamedValueSet& values)
{
    sampleTrackId = pad_rows::readInt64 (values, "sampleTrackId");
    sampleGridId = pad_rows::readInt64 (values, "sampleGridId");
    columnNo = pad_rows::readInt (values, "columnNo");
    rowNo = pad_rows::readInt (values, "rowNo");
    gain = pad_rows::readDouble (values, "gain");
    playModeId = pad_rows::readInt (values, "playModeId");
    quantize = pad_rows::readDouble (values, "quantize");
    // Narrowed to float because repeatIndexOf counts on single-precision rounding.
    repeat = static_cast<float> (pad_rows::readDouble (values, "repeat"));
    reverse = pad_rows::readInt (values, "reverse");
    pan = pad_rows::readDouble (values, "pan");
    pitch = pad_rows::readDouble (values, "pitch");
    timeStretch = pad_rows::readInt (values, "timeStretch");
    tempoFollow = pad_rows::readInt (values, "tempoFollow");
    speedFactor = pad_rows::readDouble (values, "speedFactor");
    muteAudio = pad_rows::readInt (values, "muteAudio");
    audioSubstituteSampleTrackId = pad_rows::readInt64 (values, "audioSubstituteSampleTrackId");
    // The table built by createText has no such column, so this reads 0 there.
    legacyColorId = pad_rows::readInt (values, "colorId");
    mixerChannel = pad_rows::readInt (values, "mixerChannel");
    replaySequenceQuantize = pad_rows::readDouble (values, "replaySequenceQuantize");
    generatorState = values["generatorState"].toString();
    start = pad_rows::readDouble (values, "start");
    end = pad_rows::readDouble (values, "end");
    attack = pad_rows::readDouble (values, "attack");
    decay = pad_rows::readDouble (values, "decay");
    sustain = pad_rows::readDouble (values, "sustain");
    release = pad_rows::readDouble (values, "release");
    linkGroup = pad_rows::readInt (values, "linkGroup");
    linkLauncher = pad_rows::readInt (values, "linkLauncher");
    chokeGroup = pad_rows::readInt (values, "chokeGroup");
}

juce::NamedValueSet SamplePad::getRowValues() const
{
    using pad_rows::int64Var;
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    juce::NamedValueSet values;
    // Neither id nor colorId is in the set: an INSERT made from it gets a fresh id, and the table
    // built by createText has no colorId to write to.
    values.set ("sampleTrackId", int64Var (sampleTrackId));
    values.set ("sampleGridId", int64Var (sampleGridId));
    values.set ("columnNo", columnNo);
    values.set ("rowNo", rowNo);
    values.set ("gain", gain);
    values.set ("playModeId", playModeId);
    values.set ("quantize", quantize);
    values.set ("repeat", static_cast<double> (repeat));
    values.set ("reverse", reverse);
    values.set ("pan", pan);
    values.set ("pitch", pitch);
    values.set ("timeStretch", timeStretch);
    values.set ("tempoFollow", tempoFollow);
    values.set ("speedFactor", speedFactor);
    values.set ("muteAudio", muteAudio);
    values.set ("audioSubstituteSampleTrackId", int64Var (audioSubstituteSampleTrackId));
    values.set ("mixerChannel", mixerChannel);
    values.set ("replaySequenceQuantize", replaySequenceQuantize);
    values.set ("generatorState", generatorState);
    values.set ("start", start);
    values.set ("end", end);
    values.set ("attack", attack);
    values.set ("decay", decay);
    values.set ("sustain", sustain);
    values.set ("release", release);
    values.set ("linkGroup", linkGroup);
    values.set ("linkLauncher", linkLauncher);
    values.set ("chokeGroup", chokeGroup);
    return values;
}

//==============================================================================
int64_t SamplePad::duplicatePad (const juce::NamedValueSet& overrides)
{
    const auto item = getItem();
    if (item == nullptr)
        return -1;
    // These are the members' present values, including changes not yet saved. The track ids are
    // copied as they are, so without overrides for them the copy shares the original's tracks.
    auto values = getRowValues();
    // At least one of sampleGridId, columnNo and rowNo has to end up different from the original,
    // or the insert breaks the UNIQUE rule of the table.
    for (const auto& entry : overrides)
        values.set (entry.name, entry.value);
    return item->getDatabase().insertOrFail (tableName, values);
}

bool SamplePad::remove()
{
    return removeWith (true, true);
}

bool SamplePad::removeWith (bool removeTracks, bool deleteTrackFiles)
{
    const auto item = getItem();
    if (item == nullptr)
        return false;

    // Read while the pad still has its row; the clean-up below needs both ids afterwards.
    const int64_t trackIds[] = { getSampleTrackId(), getAudioSubstituteSampleTrackId() };
    // The qualified call picks the base version; a plain remove() would come back here through
    // SamplePad::remove and recurse without end. The row has to go before the searches below, or
    // the pad would find itself and its tracks would stay.
    if (! CollectionGenericElement::remove())
        return false;
    if (! removeTracks)
        return true;

    auto& database = item->getDatabase();
    // If two pads play track 5, removing the first leaves the track because the search finds the
    // second pad; removing the second one then takes the track with it.
    for (const auto trackId : trackIds)
    {
        // Negative ids stand for no track; 0 is looked up like any other id.
        if (trackId < 0)
            continue;
        juce::NamedValueSet asTrack, asSubstitute;
        pad_rows::setTerm (asTrack, "sampleTrackId", trackId);
        pad_rows::setTerm (asSubstitute, "audioSubstituteSampleTrackId", trackId);
        // A track another pad still plays, or keeps as its substitute, stays.
        if (! database.selectItems (tableName, asTrack).empty() || ! database.selectItems (tableName, asSubstitute).empty())
            continue;
        // By now the searches found no pad naming this track, so the cascade from sampleTracks has
        // no pads to delete.
        if (auto trackItem = database.getTrackItem (trackId))
            SampleTrack (trackItem).removeWith (deleteTrackFiles);
    }
    // True stands for the removed pad row; the outcome of the track removals does not enter into
    // it.
    return true;
}

//==============================================================================
int SamplePad::repeatIndexOf (float repeatValue)
{
    // Single precision on purpose: 0.3f × 10 rounds to exactly 3 and 0.9f × 10 to exactly
    // 9 in float, while the same products in double truncate to 3 and 8.
    const float scaled = repeatValue * 10.0f;
    // Written as a negation so that NaN ends up here too: a comparison like this is false for NaN,
    // and casting NaN to int is undefined. Negative values such as -1 give entry 0 as well.
    if (! (scaled >= 0.0f))
        return 0;
    // Limited before the cast, as a float beyond the range of int has no defined conversion.
    if (scaled >= static_cast<float> (repeatEntryCount - 1))
        return repeatEntryCount - 1;
    return static_cast<int> (scaled);
}

double SamplePad::repeatBeatsAt (int index)
{
    if (index < 0 || index >= repeatEntryCount)
        return pad_rows::repeatBeats[0];
    return pad_rows::repeatBeats[index];
}

juce::var SamplePad::toDescription() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    // The var returned below takes over this reference-counted object. The grid id and both track
    // ids are not part of the description.
    auto* description = new juce::DynamicObject();
    description->setProperty ("col", columnNo);
    description->setProperty ("line", rowNo);
    description->setProperty ("gain", gain);
    description->setProperty ("playMode", playModeId);
    description->setProperty ("quantize", quantize);
    description->setProperty ("reverse", reverse);
    description->setProperty ("pan", pan);
    description->setProperty ("pitch", pitch);
    // The repeat goes out in beats, not in its stored form: 0.5 gives index 5 and so 1.0. The
    // table holds powers of two and -1, so passing through float changes none of its entries.
    description->setProperty ("repeat", static_cast<double> (static_cast<float> (repeatBeatsAt (repeatIndexOf (repeat)))));
    description->setProperty ("timeStretch", timeStretch);
    description->setProperty ("tempoFollow", tempoFollow);
    description->setProperty ("speedFactor", speedFactor);
    description->setProperty ("muteAudio", muteAudio);
    description->setProperty ("mixerChannel", mixerChannel);
    description->setProperty ("replaySequenceQuantize", replaySequenceQuantize);
    description->setProperty ("generatorState", generatorState);
    description->setProperty ("start", start);
    description->setProperty ("end", end);
    description->setProperty ("attack", attack);
    description->setProperty ("decay", decay);
    description->setProperty ("sustain", sustain);
    description->setProperty ("release", release);
    description->setProperty ("linkGroup", linkGroup);
    description->setProperty ("linkLauncher", linkLauncher);
    description->setProperty ("chokeGroup", chokeGroup);
    return juce::var (description);
}

//==============================================================================
int64_t SamplePad::getSampleTrackId() const { return locked (sampleTrackId); }
int64_t SamplePad::getSampleGridId() const { return locked (sampleGridId); }
int SamplePad::getColumnNo() const { return locked (columnNo); }
int SamplePad::getRowNo() const { return locked (rowNo); }
double SamplePad::getGain() const { return locked (gain); }
int SamplePad::getPlayModeId() const { return locked (playModeId); }
double SamplePad::getQuantize() const { return locked (quantize); }
float SamplePad::getRepeat() const { return locked (repeat); }
int SamplePad::getReverse() const { return locked (reverse); }
double SamplePad::getPan() const { return locked (pan); }
double SamplePad::getPitch() const { return locked (pitch); }
int SamplePad::getTimeStretch() const { return locked (timeStretch); }
int SamplePad::getTempoFollow() const { return locked (tempoFollow); }
double SamplePad::getSpeedFactor() const { return locked (speedFactor); }
int SamplePad::getMuteAudio() const { return locked (muteAudio); }
int64_t SamplePad::getAudioSubstituteSampleTrackId() const { return locked (audioSubstituteSampleTrackId); }
// Can be read but not changed: there is no setter, and getRowValues leaves it out.
int SamplePad::getLegacyColorId() const { return locked (legacyColorId); }
int SamplePad::getMixerChannel() const { return locked (mixerChannel); }
double SamplePad::getReplaySequenceQuantize() const { return locked (replaySequenceQuantize); }
juce::String SamplePad::getGeneratorState() const { return locked (generatorState); }
double SamplePad::getStart() const { return locked (start); }
double SamplePad::getEnd() const { return locked (end); }
double SamplePad::getAttack() const { return locked (attack); }
double SamplePad::getDecay() const { return locked (decay); }
double SamplePad::getSustain() const { return locked (sustain); }
double SamplePad::getRelease() const { return locked (release); }
int SamplePad::getLinkGroup() const { return locked (linkGroup); }
int SamplePad::getLinkLauncher() const { return locked (linkLauncher); }
int SamplePad::getChokeGroup() const { return locked (chokeGroup); }

// Works on a copy of the text, so the parsing itself needs no lock. It is done anew on each call.
juce::var SamplePad::getGeneratorStateValue() const
{
    // The state comes from a pack file that may have travelled between machines.
    return core::GuardedJson::parse (getGeneratorState()).value;
}

bool SamplePad::setSampleTrackId (int64_t v, bool later) { return setColumn (sampleTrackId, v, "sampleTrackId", later); }
bool SamplePad::setSampleGridId (int64_t v, bool later) { return setColumn (sampleGridId, v, "sampleGridId", later); }
// Together with the grid id and the row number this has to stay unique; saving a pad onto an
// occupied cell breaks the table's rule.
bool SamplePad::setColumnNo (int v, bool later) { return setColumn (columnNo, v, "columnNo", later); }
bool SamplePad::setRowNo (int v, bool later) { return setColumn (rowNo, v, "rowNo", later); }
bool SamplePad::setGain (double v, bool later) { return setColumn (gain, v, "gain", later); }
bool SamplePad::setPlayModeId (int v, bool later) { return setColumn (playModeId, v, "playModeId", later); }
bool SamplePad::setQuantize (double v, bool later) { return setColumn (quantize, v, "quantize", later); }
// Takes the stored form, a tenth of the table index, and not beats: for 2 beats pass 0.6.
bool SamplePad::setRepeat (float v, bool later) { return setColumn (repeat, v, "repeat", later); }
bool SamplePad::setReverse (int v, bool later) { return setColumn (reverse, v, "reverse", later); }
bool SamplePad::setPan (double v, bool later) { return setColumn (pan, v, "pan", later); }
bool SamplePad::setPitch (double v, bool later) { return setColumn (pitch, v, "pitch", later); }
bool SamplePad::setTimeStretch (int v, bool later) { return setColumn (timeStretch, v, "timeStretch", later); }
bool SamplePad::setTempoFollow (int v, bool later) { return setColumn (tempoFollow, v, "tempoFollow", later); }
bool SamplePad::setSpeedFactor (double v, bool later) { return setColumn (speedFactor, v, "speedFactor", later); }
bool SamplePad::setMuteAudio (int v, bool later) { return setColumn (muteAudio, v, "muteAudio", later); }
bool SamplePad::setAudioSubstituteSampleTrackId (int64_t v, bool later)
{
    return setColumn (audioSubstituteSampleTrackId, v, "audioSubstituteSampleTrackId", later);
}
bool SamplePad::setMixerChannel (int v, bool later) { return setColumn (mixerChannel, v, "mixerChannel", later); }
bool SamplePad::setReplaySequenceQuantize (double v, bool later)
{
    return setColumn (replaySequenceQuantize, v, "replaySequenceQuantize", later);
}
// The text is not checked as JSON here; it is first parsed in getGeneratorStateValue.
bool SamplePad::setGeneratorState (const juce::String& v, bool later) { return setColumn (generatorState, v, "generatorState", later); }
bool SamplePad::setStart (double v, bool later) { return setColumn (start, v, "start", later); }
bool SamplePad::setEnd (double v, bool later) { return setColumn (end, v, "end", later); }
bool SamplePad::setAttack (double v, bool later) { return setColumn (attack, v, "attack", later); }
bool SamplePad::setDecay (double v, bool later) { return setColumn (decay, v, "decay", later); }
bool SamplePad::setSustain (double v, bool later) { return setColumn (sustain, v, "sustain", later); }
bool SamplePad::setRelease (double v, bool later) { return setColumn (release, v, "release", later); }
bool SamplePad::setLinkGroup (int v, bool later) { return setColumn (linkGroup, v, "linkGroup", later); }
bool SamplePad::setLinkLauncher (int v, bool later) { return setColumn (linkLauncher, v, "linkLauncher", later); }
bool SamplePad::setChokeGroup (int v, bool later) { return setColumn (chokeGroup, v, "chokeGroup", later); }

//==============================================================================
SqlStatements SamplePad::createStatements (const Edition&)
{
    return { { pad_rows::createWithForeignKeys(), {} } };
}

SqlStatements SamplePad::initialData (const Edition&)
{
    return {};
}

SqlStatements SamplePad::beforeMigration (const Edition&, int v)
{
    using pad_rows::alter;
    // The upper-bound tests add up, so an old file collects the columns of the later steps too:
    // version 8 gets thirteen statements, version 12 ten, version 14 nine and version 15 none.
    SqlStatements statements;
    if (v == 1)
        statements.push_back (alter (" ADD timeStretch integer DEFAULT(1) NOT NULL"));
    // SQLite adds a NOT NULL column to an existing table just when it has a default other than
    // NULL, so the defaults here cannot be dropped.
    if (v <= 5)
        for (const auto* piece : { " ADD tempoFollow integer DEFAULT(1) NOT NULL", " ADD speedFactor double DEFAULT(1) NOT NULL",
                                   " ADD muteAudio integer DEFAULT(0) NOT NULL" })
            statements.push_back (alter (piece));
    if (v <= 7)
        statements.push_back (alter (" ADD audioSubstituteSampleTrackId integer DEFAULT(-1)"));
    // sampleGridId comes without a default, so existing rows hold NULL. They need a grid id before
    // the rebuild in afterMigration, whose table declares the column NOT NULL.
    if (v <= 9)
        for (const auto* piece : { " ADD sampleGridId integer", " ADD mixerChannel integer", " ADD replaySequenceQuantize double DEFAULT(-1)" })
            statements.push_back (alter (piece));
    // Up to version 12 the rebuild creates this column anew and does not copy it; a version 13
    // file is not rebuilt and has it from here.
    if (v <= 13)
        statements.push_back (alter (" ADD generatorState text"));
    // The rebuild's column list names all of these, so they have to exist in older files before
    // afterMigration runs.
    if (v <= 14)
        for (const auto* piece : { " ADD start double DEFAULT(-1.0)", " ADD \"end\" double DEFAULT(-1.0)", " ADD attack double DEFAULT(-1.0)",
                                   " ADD decay double DEFAULT(-1.0)", " ADD sustain double DEFAULT(-1.0)",
                                   " ADD \"release\" double DEFAULT(-1.0)", " ADD linkGroup integer DEFAULT(0)",
                                   " ADD linkLauncher integer DEFAULT(0)", " ADD chokeGroup integer DEFAULT(0)" })
            statements.push_back (alter (piece));
    return statements;
}

SqlStatements SamplePad::afterMigration (const Edition&, int v)
{
    // Before version 10 the tracks are rebuilt later in the same list, which would leave
    // a foreign key pointing at their renamed old table: the pads are rebuilt without
    // foreign keys here and with them right after the tracks.
    if (v <= 9)
        return rebuildStatements (false);
    // Versions 10 to 12 are rebuilt straight into the form with foreign keys; from version 13 on
    // the table stays and just gains the columns of beforeMigration.
    if (v <= 12)
        return rebuildStatements (true);
    return {};
}

SqlStatements SamplePad::rebuildStatements (bool withForeignKeys)
{
    const juce::String table (tableName);
    // One list for both sides of the copy, so values are matched by name and each column has to
    // exist in the old and the new table. The id is included, so pads keep theirs.
    const juce::String columns (pad_rows::rebuildColumns);
    // The order is fixed: the rename frees the name, the new table takes it, and the old one goes
    // last because it holds the rows until they are copied. Columns left out of the list get their
    // defaults, so generatorState becomes NULL.
    return {
        { "ALTER TABLE " + table + " RENAME TO " + table + "_old;", {} },
        { withForeignKeys ? pad_rows::createWithForeignKeys() : pad_rows::createWithoutForeignKeys(), {} },
        { "INSERT INTO " + table + "(" + columns + ") SELECT " + columns + " FROM " + table + "_old;", {} },
        { "DROP TABLE " + table + "_old;", {} },
    };
}
} // namespace samples
