/*
 * Checks what opening a damaged, mislabelled, missing or shrinking media file leads to. The
 * parameterised test writes a file with one kind of damage into a temporary folder, opens it
 * through openMediaReader and compares the result code, the message text and the presence of a
 * reader with a table row. If a reader comes back, the test wraps it in the streamed reader used
 * for pads and reads its first and last sample. Separate tests cover an empty path, a decoder that
 * throws std::bad_alloc, and a file that is emptied and deleted while a reader still holds it.
 * Noise comes from fixed seeds, so a failure repeats with the same bytes.
 */
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using namespace vorx;

namespace
{
// Each value has its own branch in the switch of the parameterised test. Failure messages print
// the value as its number, so a new entry in the middle shifts the numbers after it.
enum class Damage
{
    empty,
    garbled,
    headerOnly,
    wrongExtension,
    noAudio,
    missing,
    garbledAnyByte,
    claims2To40Bytes,
    claims2To62Bytes,
    claimsFourBillionSamples
};

// One row of the table. The extension has no dot, because it serves both as the file name's ending
// and as the kind passed to the writers.
struct BadInputCase
{
    const char* extension;
    Damage damage;
    MediaLoadResult expected;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInputCase. A garbled wav prints as "wav damage 1".
std::ostream& operator<< (std::ostream& os, const BadInputCase& c) { return os << c.extension << " damage " << static_cast<int> (c.damage); }

/** A well-formed file of the kind, the starting point of each damage. */
bool writeGood (const juce::File& file, const juce::String& kind, int seconds = 1)
{
    const auto tone = fixtures::makeTone (441.0, 0.5f, 44100.0, 44100 * seconds);
    if (kind == "mp3" || kind == "m4a")
    {
        // JUCE writes the tone as a WAV beside the target and ffmpeg encodes from that. The
        // intermediate file stays in the folder, so a test must not use the name good-source.wav
        // for anything else.
        const auto wav = file.getSiblingFile ("good-source.wav");
        return fixtures::writeWithJuce (wav, "wav", tone, 44100.0)
               && fixtures::encodeWithFfmpeg (wav, file, kind == "mp3" ? "-c:a libmp3lame" : "-c:a aac");
    }
    if (kind == "png")
    {
        juce::Image image (juce::Image::RGB, 8, 8, true);
        juce::FileOutputStream out (file);
        return juce::PNGImageFormat().writeImageToStream (image, out);
    }
    return fixtures::writeWithJuce (file, kind, tone, 44100.0);
}

/** Seeded noise over the whole byte range with MPEG audio frame headers (0xFF 0xFB ...)
    every 417 bytes, so decoders that hunt for sync words find plenty of them. */
juce::MemoryBlock garbageWithSyncWords()
{
    // The fixed seed gives the same noise on each run, so the table can state one expected result
    // for it.
    juce::Random random (42);
    juce::MemoryBlock noise (20000);
    auto* bytes = static_cast<unsigned char*> (noise.getData());
    for (size_t i = 0; i < noise.getSize(); ++i)
        bytes[i] = static_cast<unsigned char> (random.nextInt (256));
    // The bound keeps the four header bytes inside the block. With 20000 bytes the last header
    // starts at 47 * 417 = 19599, which makes 48 headers; the next would start at 20016.
    for (size_t i = 0; i + 4 <= noise.getSize(); i += 417)
    {
        bytes[i] = 0xFF, bytes[i + 1] = 0xFB, bytes[i + 2] = 0x90, bytes[i + 3] = 0x64;
    }
    return noise;
}

// The audio really present: 1024 frames of 4 bytes, or 4096 bytes. The test also uses it as the
// lowest length a reader may report for these files.
constexpr int lyingWavFrames = 1024;

/** A well-formed RF64 file of lyingWavFrames stereo 16-bit frames whose ds64 chunk claims
    dataBytes bytes of audio. */
bool writeRF64Claiming (const juce::File& file, juce::uint64 dataBytes)
{
    juce::MemoryOutputStream out;
    // Writes exactly four characters and no terminating zero, as chunk identifiers require.
    auto chunk = [&] (const char* id) { out.write (id, 4); };
    chunk ("RF64");
    // All bits set in the 32-bit size field tells an RF64 reader to take the real size from the
    // ds64 chunk. The data chunk below uses the same marker.
    out.writeInt (-1);
    chunk ("WAVE");
    chunk ("ds64");
    // The ds64 body is three 64-bit values and one 32-bit table length: 8 + 8 + 8 + 4 = 28.
    out.writeInt (28);
    // The RIFF size leaves out the first 8 bytes of the file. Besides the audio it covers WAVE
    // (4), ds64 (8 + 28), fmt (8 + 16) and the data header (8), which add up to 72. A change to
    // the chunks above or below must change this number too.
    out.writeInt64 (static_cast<juce::int64> (dataBytes + 72));
    out.writeInt64 (static_cast<juce::int64> (dataBytes));
    // A frame is two 16-bit channels, so 4 bytes. A claim of 2^40 bytes becomes 2^38 frames.
    out.writeInt64 (static_cast<juce::int64> (dataBytes / 4));
    out.writeInt (0);
    chunk ("fmt ");
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    chunk ("data");
    out.writeInt (-1);
    for (int i = 0; i < lyingWavFrames; ++i)
    {
        // About 100 frames per cycle, since 2 * pi / 0.0628 is close to 100. The peak of 8000 fits
        // a 16-bit sample.
        const auto v = static_cast<short> (8000.0 * std::sin (i * 0.0628));
        out.writeShort (v);
        out.writeShort (v);
    }
    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** A good FLAC file whose STREAMINFO claims 2^32 - 1 samples (JUCE keeps 32 bits of it). */
bool writeFlacClaimingFourBillionSamples (const juce::File& file)
{
    // The file must be valid first, so that the sample count is the only thing wrong with it.
    if (! writeGood (file, "flac"))
        return false;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 26)
        return false;
    // "fLaC", block header, then min/max block and frame sizes (10 bytes), then 64 bits of
    // rate, channels, bits and the 36-bit sample count, whose low 32 bits end the group.
    auto* info = static_cast<unsigned char*> (data.getData()) + 8 + 10;
    // Only the low four bits are set, because the upper half of this byte belongs to the
    // bits-per-sample field and must survive. Together with the next four bytes all 36 bits of the
    // count become ones, so its low 32 bits read 2^32 - 1. The last byte touched is at offset 25,
    // hence the check for 26 bytes above.
    info[3] |= 0x0f;
    info[4] = info[5] = info[6] = info[7] = 0xff;
    return file.replaceWithData (data.getData(), data.getSize());
}

// GoogleTest builds a new fixture for each row, so no row sees files or formats left by another.
// The formats have to be registered before the test body opens anything, which SetUp takes care
// of.
class BadInput : public ::testing::TestWithParam<BadInputCase>
{
protected:
    void SetUp() override { registerMediaFormats (formats); }
    fixtures::TempFolder temp;
    juce::AudioFormatManager formats;
};
} // namespace

// Makes the damaged file, opens it, and for a file that opens goes on to the pad's streamed
// reader. A failed ASSERT while the file is being made ends the row before the open, so a setup
// problem does not show up as a wrong result code.
TEST_P (BadInput, GivesItsResultCodeAndTextWithoutCrashingOrHanging)
{
    const auto& c = GetParam();
    // Without ffmpeg these rows are skipped whatever their damage, including the empty and missing
    // ones that need no encoder.
    if ((juce::String (c.extension) == "mp3" || juce::String (c.extension) == "m4a") && ! fixtures::ffmpegAvailable())
        GTEST_SKIP();
    auto file = temp.file (juce::String ("media.") + c.extension);
    juce::String path = file.getFullPathName();
    juce::Random random (42);

    switch (c.damage)
    {
        case Damage::empty:
            ASSERT_TRUE (file.create());
            break;
        case Damage::garbled:
        {
            juce::MemoryBlock noise (20000);
            // The mask keeps each byte between 0 and 127, so the 0xFF that opens an MPEG sync word
            // cannot occur. That is why the mp3 row expects unknownFormat here but noError for
            // garbledAnyByte.
            for (size_t i = 0; i < noise.getSize(); ++i)
                noise[i] = static_cast<char> (random.nextInt (256) & 0x7f); // no MPEG sync bytes: pure garbage
            ASSERT_TRUE (file.replaceWithData (noise.getData(), noise.getSize()));
            break;
        }
        case Damage::headerOnly:
        {
            ASSERT_TRUE (writeGood (file, c.extension));
            juce::MemoryBlock whole;
            ASSERT_TRUE (file.loadFileAsData (whole));
            // For a wav, 20 bytes are the 12-byte RIFF header and one 8-byte chunk header. The
            // signature is intact but no audio follows.
            ASSERT_TRUE (file.replaceWithData (whole.getData(), 20));
            break;
        }
        case Damage::wrongExtension:
        {
            // Good audio of another kind behind this extension.
            const auto other = temp.file ("other.wav");
            // The content is WAV whichever extension the row names. The table expects the m4a row
            // to open and the flac, ogg and aiff rows to be refused.
            ASSERT_TRUE (writeGood (other, "wav"));
            ASSERT_TRUE (other.moveFileTo (file));
            break;
        }
        case Damage::noAudio:
            // Two channels with zero samples give a proper header and nothing to play. The
            // expected result is therefore invalidFile and not unknownFormat.
            ASSERT_TRUE (fixtures::writeWithJuce (file, c.extension, juce::AudioBuffer<float> (2, 0), 44100.0));
            break;
        // Nothing is written, so the path leads to no file.
        case Damage::missing:
            break;
        case Damage::garbledAnyByte:
        {
            const auto noise = garbageWithSyncWords();
            ASSERT_TRUE (file.replaceWithData (noise.getData(), noise.getSize()));
            break;
        }
        case Damage::claims2To40Bytes:
            // The 1 has to be 64 bits wide before the shift, since shifting a 32-bit int by 40 is
            // undefined.
            ASSERT_TRUE (writeRF64Claiming (file, juce::uint64 { 1 } << 40));
            break;
        case Damage::claims2To62Bytes:
            ASSERT_TRUE (writeRF64Claiming (file, juce::uint64 { 1 } << 62));
            break;
        case Damage::claimsFourBillionSamples:
            ASSERT_TRUE (writeFlacClaimingFourBillionSamples (file));
            break;
    }

    auto opened = openMediaReader (path, formats);
    EXPECT_EQ (opened.result, c.expected) << c;
    EXPECT_EQ (getLoadErrorText (static_cast<int> (opened.result)), c.text);
    // The reader is null exactly when the result is an error, so callers can test either one.
    EXPECT_EQ (opened.reader == nullptr, c.expected != MediaLoadResult::noError);
    if (opened.reader == nullptr)
        return;

    // Whatever opens plays on a pad: the streamed reader over it sizes its memory and reads
    // the first and the last sample without throwing.
    if (c.damage == Damage::claims2To40Bytes || c.damage == Damage::claims2To62Bytes)
    {
        // The file is 80 bytes of headers and 4096 of audio, 4176 in all, so the length must lie
        // between 1024 and 4176 / 4 = 1044 frames. A reader that believed the header would report
        // 2^38 frames or more.
        EXPECT_GE (opened.reader->lengthInSamples, lyingWavFrames);
        EXPECT_LE (opened.reader->lengthInSamples, file.getSize() / 4);
    }
    // Read now, because release() below leaves opened.reader null.
    const auto length = opened.reader->lengthInSamples;
    std::unique_ptr<ExtendedStreamedAudioFormatReader> pad;
    ASSERT_NO_THROW (pad = std::make_unique<ExtendedStreamedAudioFormatReader> (opened.reader.release()));
    EXPECT_EQ (pad->lengthInSamples, length);
    EXPECT_NO_THROW (fixtures::readAll (*pad, 0, 1));
    EXPECT_NO_THROW (fixtures::readAll (*pad, length - 1, 1));
}

// Content that no decoder accepts expects unknownFormat; a recognised file with no usable audio or
// an impossible length expects invalidFile. The overstated wav sizes open, since the length is cut
// to what the file holds, while the overstated flac count is refused. Pair a damage only with an
// extension its helper can write: noAudio and headerOnly go through the writers, and the RF64 rows
// need wav.
INSTANTIATE_TEST_SUITE_P (
    Media, BadInput,
    ::testing::Values (BadInputCase { "wav", Damage::empty, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "aiff", Damage::empty, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "flac", Damage::empty, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "ogg", Damage::empty, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "mp3", Damage::empty, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "m4a", Damage::empty, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "png", Damage::empty, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "wav", Damage::garbled, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "aiff", Damage::garbled, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "flac", Damage::garbled, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "ogg", Damage::garbled, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "mp3", Damage::garbled, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "m4a", Damage::garbled, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "jpg", Damage::garbled, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "wav", Damage::headerOnly, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "aiff", Damage::headerOnly, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "flac", Damage::headerOnly, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "ogg", Damage::headerOnly, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "mp3", Damage::headerOnly, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "m4a", Damage::headerOnly, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "flac", Damage::wrongExtension, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "ogg", Damage::wrongExtension, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "aiff", Damage::wrongExtension, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "m4a", Damage::wrongExtension, MediaLoadResult::noError, "No Error" },
                       BadInputCase { "wav", Damage::noAudio, MediaLoadResult::invalidFile, "Invalid File" },
                       BadInputCase { "aiff", Damage::noAudio, MediaLoadResult::invalidFile, "Invalid File" },
                       BadInputCase { "wav", Damage::missing, MediaLoadResult::fileNotFound, "File not found" },
                       BadInputCase { "mp3", Damage::missing, MediaLoadResult::fileNotFound, "File not found" },
                       BadInputCase { "wav", Damage::garbledAnyByte, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "aiff", Damage::garbledAnyByte, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "flac", Damage::garbledAnyByte, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "ogg", Damage::garbledAnyByte, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "mp3", Damage::garbledAnyByte, MediaLoadResult::noError, "No Error" },
                       BadInputCase { "m4a", Damage::garbledAnyByte, MediaLoadResult::noError, "No Error" },
                       BadInputCase { "jpg", Damage::garbledAnyByte, MediaLoadResult::unknownFormat, "Unknown Format" },
                       BadInputCase { "wav", Damage::claims2To40Bytes, MediaLoadResult::noError, "No Error" },
                       BadInputCase { "wav", Damage::claims2To62Bytes, MediaLoadResult::noError, "No Error" },
                       BadInputCase { "flac", Damage::claimsFourBillionSamples, MediaLoadResult::invalidFile, "Invalid File" }));

// A plain TEST gets no BadInput fixture, so it registers the formats itself. An empty path gives
// invalidFile, unlike a path to a missing file, which gives fileNotFound.
TEST (BadInput, EmptyPathIsAnInvalidFile)
{
    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    EXPECT_EQ (openMediaReader ({}, formats).result, MediaLoadResult::invalidFile);
    EXPECT_EQ (getLoadErrorText (4), "Unspecified Error");
    EXPECT_EQ (getLoadErrorText (1), "File too big to be loaded into memory");
    // The function takes a plain int, so a number far outside the result codes must still give a
    // text.
    EXPECT_EQ (getLoadErrorText (99), "Unspecified Error");
}

namespace
{
/** A decoder that runs out of memory while it opens a file. */
class ExhaustedFormat : public juce::AudioFormat
{
public:
    ExhaustedFormat() : juce::AudioFormat ("Exhausted", ".exh") {}
    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        // The stream has to go before the throw, because the caller asked for it to be deleted on
        // failure and control does not come back here.
        if (deleteStreamIfOpeningFails)
            delete stream;
        throw std::bad_alloc();
    }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
};
} // namespace

TEST (BadInput, ADecoderOutOfMemoryIsALoadErrorNotAnException)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("media.exh");
    // The content does not matter, since the format throws before reading any of it.
    ASSERT_TRUE (file.replaceWithText ("anything"));
    juce::AudioFormatManager formats;
    // The manager takes ownership of the format. It is the only one registered, so no other
    // decoder can open the file instead.
    formats.registerFormat (new ExhaustedFormat(), false);
    // Declared outside the macro, whose statement runs in a block of its own, so the result can
    // still be checked afterwards.
    OpenedMedia opened;
    ASSERT_NO_THROW (opened = openMediaReader (file.getFullPathName(), formats));
    EXPECT_EQ (opened.result, MediaLoadResult::fileTooBig);
    EXPECT_EQ (opened.reader, nullptr);
}

struct VanishCase
{
    const char* extension;
};

class VanishingFile : public ::testing::TestWithParam<VanishCase>
{
};

// Opens a good ten-second file, reads its start, takes the file away and reads from the middle.
// The open reader must give zeros there, not stale or random samples.
TEST_P (VanishingFile, ReadsOfAFileCutShortWhileOpenEndInSilence)
{
    const juce::String kind = GetParam().extension;
    if ((kind == "mp3" || kind == "m4a") && ! fixtures::ffmpegAvailable())
        GTEST_SKIP();
    fixtures::TempFolder temp;
    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    const auto file = temp.file ("going." + kind);
    // Long enough that no decoder holds all of it in its own buffers.
    ASSERT_TRUE (writeGood (file, kind, 10));
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_EQ (opened.result, MediaLoadResult::noError);
    auto& reader = *opened.reader;
    // Proves that the reader delivers sound before the file goes, so the silence checked later
    // means something. The limit of 0.1 leaves room for what lossy encoding does to the tone.
    const auto head = fixtures::readAll (reader, 0, 4096);
    EXPECT_GT (head.getMagnitude (0, 0, 4096), 0.1f);

    // The file is emptied under the open reader, then removed.
    { juce::FileOutputStream wipe (file); wipe.setPosition (0); wipe.truncate(); }
    // Emptying comes before deleting because on POSIX systems a deleted file stays readable
    // through handles already open. The braces above close the writing stream before the delete.
    ASSERT_TRUE (file.deleteFile());
    // Half of ten seconds is about sample 220500, far from the 4096 samples already read, so data
    // decoded for the start cannot serve this read.
    const auto late = fixtures::readAll (reader, reader.lengthInSamples / 2, 8192);
    EXPECT_EQ (late.getMagnitude (0, 0, 8192), 0.0f);
    EXPECT_EQ (openMediaReader (file.getFullPathName(), formats).result, MediaLoadResult::fileNotFound);
}

INSTANTIATE_TEST_SUITE_P (Media, VanishingFile, ::testing::Values (VanishCase { "wav" }, VanishCase { "aiff" }, VanishCase { "flac" }, VanishCase { "ogg" }, VanishCase { "mp3" }, VanishCase { "m4a" }));
