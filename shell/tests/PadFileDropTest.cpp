// A file dropped on a pad of the grid: only an existing local audio file reaches the pad,
// and it reaches it on the message thread; any other is refused with the load error's text.

#include "shell/PadFileDrop.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <vector>

namespace pad_file_drop_test
{
namespace drop = quelbrane_program::pad_file_drop;

/** A short mono WAV file of a sine. */
void writeWav (const juce::File& file)
{
    juce::AudioBuffer<float> sound (1, 4410);
    for (int i = 0; i < sound.getNumSamples(); ++i)
        sound.setSample (0, i, 0.5f * std::sin (0.06f * (float) i));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples()));
}

struct Load
{
    int column, row;
    juce::String path;
    bool onMessageThread;
    bool operator== (const Load& other) const
    {
        return std::tie (column, row, path, onMessageThread) == std::tie (other.column, other.row, other.path, other.onMessageThread);
    }
};

class PadFileDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeWav (audio);
        ASSERT_TRUE (temp.file ("notes.txt").replaceWithText ("not a sound"));
        ASSERT_TRUE (temp.file ("fake.wav").replaceWithText ("RIFF? no, only text"));
        ASSERT_TRUE (temp.file ("empty.wav").create());
        ASSERT_TRUE (temp.file ("folder.wav").createDirectory());
        // A MIDI file's first bytes: a sequence, which a pad may play but is not audio.
        const unsigned char midi[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96 };
        ASSERT_TRUE (temp.file ("tune.mid").replaceWithData (midi, sizeof (midi)));
    }

    /** Why the drop was refused (empty when taken); `loads` holds what the loader was
        asked, once the posted calls have run. */
    juce::String drop (int column, int row, const juce::String& path)
    {
        return drop::loadDroppedFile (column, row, path, [this] (int c, int r, const juce::File& file) {
            loads.push_back ({ c, r, file.getFullPathName(), juce::MessageManager::getInstance()->isThisTheMessageThread() });
        });
    }

    quelbrane_testing::TempFolder temp;
    const juce::File audio = temp.file ("kick one.wav");
    std::vector<Load> loads;
};

TEST_F (PadFileDrop, AnAudioFileGoesToItsPadOnTheMessageThread)
{
    juce::String refusal = "not asked";
    // Scripts run on a thread of their own: the pad still gets the file on the message thread.
    std::thread script ([&] { refusal = drop (4, 7, audio.getFullPathName()); });
    script.join();
    EXPECT_EQ (juce::String(), refusal);
    EXPECT_TRUE (loads.empty()) << "the pad is reached later, from the message thread";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! loads.empty(); }));
    EXPECT_EQ (loads, (std::vector<Load> { { 4, 7, audio.getFullPathName(), true } }));
}

TEST_F (PadFileDrop, AnythingButAnExistingLocalAudioFileIsRefusedWithTheLoadErrorsText)
{
    struct Refused
    {
        const char* name;
        juce::String path;
        const char* why;
    };
    const Refused refused[] = {
        { "a folder", temp.folder.getFullPathName(), "File not found" },
        { "a folder named like a sound", temp.file ("folder.wav").getFullPathName(), "File not found" },
        { "a missing file", temp.file ("gone.wav").getFullPathName(), "File not found" },
        { "a text file", temp.file ("notes.txt").getFullPathName(), "Unknown Format" },
        { "text named like a sound", temp.file ("fake.wav").getFullPathName(), "Unknown Format" },
        { "an empty file", temp.file ("empty.wav").getFullPathName(), "Invalid File" },
        { "a MIDI file", temp.file ("tune.mid").getFullPathName(), "Unknown Format" },
        { "a relative path", "kick one.wav", "File not found" },
        { "an address", "http://example.org/kick.wav", "File not found" },
        { "nothing", "", "File not found" },
    };
    for (const auto& [name, path, why] : refused)
    {
        EXPECT_EQ (juce::String (why), drop::whyNotDroppable (path)) << name;
        EXPECT_EQ (juce::String (why), drop (1, 1, path)) << name;
    }
    EXPECT_EQ (juce::String(), drop::whyNotDroppable (audio.getFullPathName()));
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (loads.empty()) << "no refused file reaches a pad";
}

TEST_F (PadFileDrop, OnlyThePadsOfTheGridTakeAFile)
{
    const std::pair<int, int> outside[] = { { 0, 1 }, { 1, 0 }, { 11, 1 }, { 1, 11 }, { -3, 5 } };
    for (const auto& [column, row] : outside)
        EXPECT_EQ ("Unspecified Error", drop (column, row, audio.getFullPathName())) << column << "-" << row;
    EXPECT_EQ ("Unspecified Error", drop::loadDroppedFile (1, 1, audio.getFullPathName(), {})) << "no loader";
    EXPECT_EQ (juce::String(), drop (10, 10, audio.getFullPathName()));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return loads.size() == 1; }));
    EXPECT_EQ (loads.front().column, 10);
    EXPECT_EQ (loads.front().row, 10);
}
} // namespace pad_file_drop_test
