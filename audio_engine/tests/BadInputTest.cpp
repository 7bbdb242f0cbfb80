#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

using namespace vorx;

namespace
{
enum class Damage
{
    empty,
    garbled,
    headerOnly,
    wrongExtension,
    noAudio,
    missing
};

struct BadInputCase
{
    const char* extension;
    Damage damage;
    MediaLoadResult expected;
    const char* text;
};

std::ostream& operator<< (std::ostream& os, const BadInputCase& c) { return os << c.extension << " damage " << static_cast<int> (c.damage); }

/** A well-formed file of the kind, the starting point of each damage. */
bool writeGood (const juce::File& file, const juce::String& kind, int seconds = 1)
{
    const auto tone = fixtures::makeTone (441.0, 0.5f, 44100.0, 44100 * seconds);
    if (kind == "mp3" || kind == "m4a")
    {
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

class BadInput : public ::testing::TestWithParam<BadInputCase>
{
protected:
    void SetUp() override { registerMediaFormats (formats); }
    fixtures::TempFolder temp;
    juce::AudioFormatManager formats;
};
} // namespace

TEST_P (BadInput, GivesItsResultCodeAndTextWithoutCrashingOrHanging)
{
    const auto& c = GetParam();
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
            ASSERT_TRUE (file.replaceWithData (whole.getData(), 20));
            break;
        }
        case Damage::wrongExtension:
        {
            // Good audio of another kind behind this extension.
            const auto other = temp.file ("other.wav");
            ASSERT_TRUE (writeGood (other, "wav"));
            ASSERT_TRUE (other.moveFileTo (file));
            break;
        }
        case Damage::noAudio:
            ASSERT_TRUE (fixtures::writeWithJuce (file, c.extension, juce::AudioBuffer<float> (2, 0), 44100.0));
            break;
        case Damage::missing:
            break;
    }

    auto opened = openMediaReader (path, formats);
    EXPECT_EQ (opened.result, c.expected) << c;
    EXPECT_EQ (getLoadErrorText (static_cast<int> (opened.result)), c.text);
    EXPECT_EQ (opened.reader == nullptr, c.expected != MediaLoadResult::noError);
}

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
                       BadInputCase { "mp3", Damage::missing, MediaLoadResult::fileNotFound, "File not found" }));

TEST (BadInput, EmptyPathIsAnInvalidFile)
{
    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    EXPECT_EQ (openMediaReader ({}, formats).result, MediaLoadResult::invalidFile);
    EXPECT_EQ (getLoadErrorText (4), "Unspecified Error");
    EXPECT_EQ (getLoadErrorText (1), "File too big to be loaded into memory");
    EXPECT_EQ (getLoadErrorText (99), "Unspecified Error");
}

struct VanishCase
{
    const char* extension;
};

class VanishingFile : public ::testing::TestWithParam<VanishCase>
{
};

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
    const auto head = fixtures::readAll (reader, 0, 4096);
    EXPECT_GT (head.getMagnitude (0, 0, 4096), 0.1f);

    // The file is emptied under the open reader, then removed.
    { juce::FileOutputStream wipe (file); wipe.setPosition (0); wipe.truncate(); }
    ASSERT_TRUE (file.deleteFile());
    const auto late = fixtures::readAll (reader, reader.lengthInSamples / 2, 8192);
    EXPECT_EQ (late.getMagnitude (0, 0, 8192), 0.0f);
    EXPECT_EQ (openMediaReader (file.getFullPathName(), formats).result, MediaLoadResult::fileNotFound);
}

INSTANTIATE_TEST_SUITE_P (Media, VanishingFile, ::testing::Values (VanishCase { "wav" }, VanishCase { "aiff" }, VanishCase { "flac" }, VanishCase { "ogg" }, VanishCase { "mp3" }, VanishCase { "m4a" }));
