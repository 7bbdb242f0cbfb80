/*
 * Fills a test database with one richly set pack and writes its description files into a folder,
 * with helpers for comparing them with stored ones. addGoldenPack has to run first: it recreates
 * the database, adds the effects, then the pack, its tracks, sessions, columns, grids and pads,
 * and returns the pack's id. writeDescriptionFiles takes that id and produces the files of one
 * format version. goldenFolder, filesBelow and bytesOf find the stored files and give names and
 * contents in a form that can be compared directly. Changing a value in the rows changes what is
 * written, so the stored files must change with it.
 */
#pragma once

#include "database/rows/SamplePack.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"
#include "packs/exchange/DescriptionJson.h"
#include "packs/exchange/PackDescriptionWriting.h"

#include <juce_graphics/juce_graphics.h>

namespace pack_exchange_testing
{
/** The rows of the pack the golden description files were written from, in a database of
    the video and drumming editions: every description key with a value other than its
    default. Two sessions (4 x 4 and 8 x 6); the first has a main and a drumming grid and a
    pad whose substitute shares its stem, the second a pad whose track the drumming grid
    also uses and a substitute whose stem is taken. */
class GoldenPackFixture : public rows_testing::SampleRowsFixture
{
protected:
    static samples::Edition goldenEdition()
    {
        // Starts from the fixture's ordinary edition and turns on the two features whose rows the
        // pack needs.
        auto e = edition();
        e.video = true;
        e.drummingGrid = true;
        return e;
    }

    /** A small picture as PNG bytes. */
    static juce::MemoryBlock pictureBytes (juce::Colour colour)
    {
        // The pixels are filled with one colour, so the same colour gives the same picture on each
        // call.
        juce::Image image (juce::Image::RGB, 4, 2, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        // The block is a copy of the stream's data and outlives the stream.
        return out.getMemoryBlock();
    }

    /** The effects the program seeds, so names found again are stored as they are. */
    void addEffects()
    {
        // A negative id means the name was not found, so names already there are left alone and a
        // second call adds no duplicates.
        for (const auto* name : { "Delay", "Low Phaser", "Flangus", "Jet-Up", "Metalizer", "Basic Slicer", "Fast Gate",
                                  "Crush", "Bliss", "Low-Pass", "Hi-Pass", "Infinite Delay", "Big Bright Hall",
                                  "Freezer", "Reactor" })
            if (db().findId ("effects", { { "name", name } }) < 0)
                db().insertOrFail ("effects", { { "name", name } });
    }

    // Gives a negative id for a name that is not in the table, and the rows below would store it
    // as it is. Names used here must therefore be in the list of addEffects.
    int64_t effect (const char* name) { return db().findId ("effects", { { "name", name } }); }

    // Rows are added from parent to child, because each child stores the id that inserting its
    // parent returned: pack, session, grid, pad. Tracks come before the pads that play them.
    int64_t addGoldenPack()
    {
        // The effects, styles, keys and authors looked up below have to belong to this new
        // database, so nothing may be added before it.
        recreate (goldenEdition());
        addEffects();
        using rows_testing::id64;

        const auto pack = db().insertOrFail (
            "samplePacks",
            { { "name", "Golden: Pack" }, { "shortDescription", "Short \"quoted\"" },
              { "longDescription", juce::String::fromUTF8 ("Long\ttext \xe2\x80\x94 two\r\nlines") },
              { "authorId", id64 (collection().getAuthorId ("Ann Author")) }, { "copyright", "(c) 2026 Ann" },
              { "aboutUrl", "https://example.com/about" }, { "authorUrl", "https://example.com/ann" },
              { "videoPreviewUrl", "https://example.com/video" }, { "audioPreviewUrl", "https://example.com/audio" },
              { "version", 1.5 }, { "keyId", id64 (collection().getKeyId ("F#m")) }, { "bpm", 124.5 },
              { "quantize", 2.0 }, { "isUser", 1 }, { "artworkId", "9001" }, { "productId", "com.example.golden" },
              { "drumQuantize", 0.25 } });
        // The artwork's path is asked of the stored pack row, so the picture can be saved only
        // after the insert. Its folder is created first, as it may not exist yet.
        const auto artwork = samples::SamplePack (db().getPackItem (pack)).getArtworkFile (false);
        artwork.getParentDirectory().createDirectory();
        const auto picture = pictureBytes (juce::Colours::orange);
        artwork.replaceWithData (picture.getData(), picture.getSize());

        // The file names are chosen to come close to each other. clip.mp4 and clip.wav share a
        // stem, and my.loop.wav and my.take.wav are alike up to their first dot. Kick and clip
        // carry the full set of values, the other three little more than a name and a media type.
        const auto kick = addTrack ("/media/golden/Kick 01.wav", trackValues ("Kick 01", 1));
        const auto clip = addTrack ("/media/golden/clip.mp4", trackValues ("Clip", 2));
        const auto clipAudio = addTrack ("/media/golden/clip.wav", { { "name", "Clip audio" }, { "mediaTypeId", 1 } });
        const auto loop = addTrack ("/media/golden/my.loop.wav", { { "name", "My loop" }, { "mediaTypeId", 1 }, { "bpm", 90.0 } });
        const auto take = addTrack ("/media/golden/my.take.wav", { { "name", "My take" }, { "mediaTypeId", 1 } });

        // The smaller session is the default one and sets both its sound effect and its video
        // effect. The X and Y values differ, so swapping them would show in the files.
        const auto small = db().insertOrFail (
            "sampleSessions",
            { { "samplePackId", id64 (pack) }, { "isDefault", 1 }, { "rowCount", 4 }, { "columnCount", 4 },
              { "effectId", id64 (effect ("Crush")) }, { "effectXParam", 0.25 }, { "effectYParam", 0.75 },
              { "effectLockParam", 1 }, { "videoEffectName", "Kaleido" }, { "videoEffectLockParam", 1 },
              { "videoEffectXParam", 0.125 }, { "videoEffectYParam", 0.875 } });
        db().insertOrFail ("samplePackColumns",
                           { { "sampleSessionId", id64 (small) }, { "columnNo", 0 }, { "level", 0.8 },
                             { "effectXParam", 0.375 }, { "effectYParam", 0.625 }, { "effectId", id64 (effect ("Bliss")) },
                             { "effectLockParam", 1 }, { "filter", 0.25 }, { "eqBass", 0.75 }, { "eqMid", 0.1 },
                             { "eqTreb", 1.0 }, { "colorId", 3 } });
        // Column 1 sets nothing but its effect, so a column resting on defaults is written beside
        // the fully set column 0.
        db().insertOrFail ("samplePackColumns", { { "sampleSessionId", id64 (small) }, { "columnNo", 1 },
                                                  { "effectId", id64 (effect ("Low Phaser")) } });
        const auto mainGrid = db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (small) }, { "gridType", 0 } });
        // This pad takes the full set from padValues. The next one sets just a substitute and a
        // repeat, and so covers the defaults.
        addPad (kick, mainGrid, 0, 0, padValues());
        addPad (clip, mainGrid, 1, 0, { { "audioSubstituteSampleTrackId", id64 (clipAudio) }, { "repeat", 0.6 } });
        const auto drums = db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (small) }, { "gridType", 1 } });
        addPad (loop, drums, 0, 0, { { "gain", 0.5 } });

        // The larger session leaves out isDefault and the effect parameters, which covers the
        // defaults of a session.
        const auto large = db().insertOrFail (
            "sampleSessions", { { "samplePackId", id64 (pack) }, { "rowCount", 6 }, { "columnCount", 8 },
                                { "effectId", id64 (effect ("Flangus")) } });
        db().insertOrFail ("samplePackColumns", { { "sampleSessionId", id64 (large) }, { "columnNo", 0 },
                                                  { "effectId", id64 (effect ("Delay")) }, { "colorId", 5 } });
        const auto largeGrid = db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (large) }, { "gridType", 0 } });
        // The kick is used a second time, now without pad values, so one track is reached from two
        // sessions.
        addPad (kick, largeGrid, 0, 0);
        addPad (loop, largeGrid, 1, 2, { { "audioSubstituteSampleTrackId", id64 (take) } });
        return pack;
    }

    /** The description files of one version of a pack, written as the export writes
        them: the pack's files, then each sample description once (a substitute's each
        time a pad names it). */
    void writeDescriptionFiles (int version, int64_t packId, const juce::File& folder)
    {
        using namespace quelbrane_engine;
        // The order matters here: names is built without being told the pack, the makers receive
        // both, and getPadSamples is read after they have run. The same names object must serve
        // both steps, so that the descriptions get the names the pack's files refer to.
        const samples::SamplePack pack (db().getPackItem (packId));
        ImportContext context;
        context.packVersion = version;
        PackSampleNames names (db(), folder.getChildFile ("samples"), context);
        // Any version other than 2 gives the files of version 1.
        const auto files = version == 2 ? makeVersion2Files (pack, names) : makeVersion1Files (pack, names);
        for (const auto& file : files)
            ASSERT_TRUE (writeDescriptionFile (folder.getChildFile (file.fileName), file.object)) << file.fileName;

        for (const auto& pad : names.getPadSamples())
        {
            // An id of -1 means the pad has no substitute. There is no check for an existing file
            // here, so a substitute named by two pads is written twice, the later write replacing
            // the earlier.
            if (pad.substituteTrackId != -1)
            {
                ASSERT_TRUE (writeSampleDescription (samples::SampleTrack (db().getTrackItem (pad.substituteTrackId)),
                                                     pad.substituteDescriptionFile, pad.substituteName, pack.isUser()));
            }
            // The file's existence serves as the mark that a track is done. If two pads name the
            // same description, the second finds it and skips it. The folder must therefore start
            // empty, or an older file would be kept in place of a new one. A failed ASSERT_TRUE
            // leaves this method but not the calling test.
            if (pad.trackId != -1 && ! pad.descriptionFile.exists())
            {
                ASSERT_TRUE (writeSampleDescription (samples::SampleTrack (db().getTrackItem (pad.trackId)),
                                                     pad.descriptionFile, pad.name, pack.isUser()));
            }
        }
    }

private:
    juce::NamedValueSet trackValues (const char* name, int mediaType)
    {
        using rows_testing::id64;
        // The style and key ids are looked up at call time, so this needs the recreated database.
        // The media type also picks the artwork id, 7001 for type 1 and 7002 for others, which
        // keeps the two full tracks apart.
        return { { "name", name },
                 { "duration", 1.25 },
                 { "bpm", 128.0 },
                 { "typeId", 3 },
                 { "beats", 4 },
                 { "styleId", id64 (collection().getStyleId ("House")) },
                 { "instrumentId", 12 },
                 { "keyId", id64 (collection().getKeyId ("Am")) },
                 { "start", 0.125 },
                 { "end", 0.875 },
                 { "attack", 0.01 },
                 { "decay", 0.2 },
                 { "sustain", 0.7 },
                 { "release", 0.3 },
                 { "mediaTypeId", mediaType },
                 { "artworkId", mediaType == 1 ? "7001" : "7002" },
                 { "partialStart", 0.25 },
                 { "partialLength", 0.5 },
                 { "videoWidth", 640 },
                 { "videoHeight", 480 },
                 { "videoContrast", 0.25 },
                 { "videoBrightness", 0.75 },
                 { "videoSaturation", 0.625 },
                 { "videoKeyEnabled", 1 },
                 { "videoKeyColor", 65280 },
                 { "videoKeyParam1", 0.125 },
                 { "videoKeyParam2", 0.375 },
                 { "videoCategoryId", 5 },
                 { "videoScale", 0.875 },
                 { "videoXPosition", 0.25 },
                 { "videoYPosition", 0.75 },
                 { "videoHue", 0.1 },
                 { "isUser", 1 } };
    }

    static juce::NamedValueSet padValues()
    {
        // generatorState is itself JSON kept as a text, so its quotes have to be escaped once more
        // when it is written. The switches timeStretch and tempoFollow are set to 0 explicitly.
        return { { "gain", 0.8 },
                 { "playModeId", 2 },
                 { "quantize", 0.5 },
                 { "repeat", 0.3 },
                 { "reverse", 1 },
                 { "pan", 0.1 },
                 { "pitch", -2.0 },
                 { "timeStretch", 0 },
                 { "tempoFollow", 0 },
                 { "speedFactor", 1.5 },
                 { "muteAudio", 1 },
                 { "mixerChannel", 3 },
                 { "replaySequenceQuantize", 4.0 },
                 { "generatorState", "{\"hue\": 0.5}" },
                 { "start", 0.125 },
                 { "end", 0.75 },
                 { "attack", 0.0625 },
                 { "decay", 0.25 },
                 { "sustain", 0.5 },
                 { "release", 0.375 },
                 { "linkGroup", 1 },
                 { "linkLauncher", 2 },
                 { "chokeGroup", 3 } };
    }
};

/** The folder of the golden description files of one version. */
inline juce::File goldenFolder (int version)
{
    // The path starts from this header's own place in the source tree, so the sources must still
    // be there when the tests run. Version 2 gives data/version2 beside the header.
    return juce::File (__FILE__).getSiblingFile ("data").getChildFile ("version" + juce::String (version));
}

/** Every file below a folder, by its path relative to the folder, sorted. */
inline juce::StringArray filesBelow (const juce::File& folder)
{
    // Relative paths let a temporary folder be compared with a stored one.
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (folder));
    // Folder listings come in no fixed order, so the names are sorted, with upper and lower case
    // kept apart.
    names.sort (false);
    return names;
}

// A file that cannot be read gives an empty block and no error, so compare the lists of names
// before the contents.
inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace pack_exchange_testing
