// The grid in the running program: the keys of the keyboard layout marked on the pads,
// following a change of layout, and a dropped file loaded on the pad it was dropped on and
// drawn there by the states the control centre delivers.

#include "control/centre/ControlCenter.h"
#include "control/controllers/KeyboardControllerList.h"
#include "engine/pads/Pad.h"
#include "engine/session/Session.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "shell/KeyboardStartup.h"
#include "shell/PadFileDrop.h"
#include "shell/PadKeyLabels.h"
#include "shell/tests/ProgramTestSupport.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace grid_in_program_test
{
juce::String keyShownOn (int column, int row)
{
    auto* key = dynamic_cast<sorvane::LayoutComponent*> (
        sorvane::LayoutManager::getInstance().getComponent ("pad-" + juce::String (column) + "-" + juce::String (row) + "-key", false));
    return key != nullptr ? key->getText() : juce::String ("(no key element)");
}

/** Whether the key's mark is drawn on its plate. */
bool plateShownOn (int column, int row)
{
    return sorvane::LayoutManager::getInstance().hasClass ("pad-" + juce::String (column) + "-" + juce::String (row) + "-key",
                                                           quelbrane_program::PadKeyLabels::keyLookWithKey);
}

/** The colour in the middle of the pad's upper half, as the window shows it. */
juce::Colour faceOf (juce::Component& pad)
{
    auto* top = pad.getTopLevelComponent();
    const auto picture = top->createComponentSnapshot (top->getLocalBounds());
    const auto p = top->getLocalPoint (&pad, juce::Point<int> (pad.getWidth() * 3 / 4, pad.getHeight() / 5));
    return picture.getPixelAt (p.x, p.y);
}

struct KeyCase
{
    int column, row;
    const char* qwerty;
    const char* azerty;
};

// The layouts' four rows of eight; columns 9 and 10 and the rows below have no key.
const KeyCase keyCases[] = {
    { 1, 1, "1", "&" }, { 8, 1, "8", "!" }, { 1, 2, "Q", "A" }, { 2, 2, "W", "Z" }, { 1, 3, "A", "Q" },
    { 8, 3, "K", "K" }, { 1, 4, "Z", "W" }, { 7, 4, "M", "," }, { 8, 4, ",", ";" }, { 9, 1, "", "" },
    { 10, 4, "", "" },  { 1, 5, "", "" },   { 5, 10, "", "" },
};

class GridInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (application.start());
        ASSERT_NE (program.getKeyboard(), nullptr);
        ASSERT_TRUE (sorvane::LayoutManager::getInstance().isPageLoaded());
    }

    void TearDown() override { EXPECT_EQ (application.stop(), 0); }

    void chooseLayout (int position)
    {
        program.getKeyboard()->getMapping().setController (control::KeyboardControllerList::getInstance().getController (position));
    }

    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program { temp.folder };
    program_testing::InProcessApplication application { program };
};

TEST_F (GridInProgram, PadsShowTheKeysOfTheLayoutAndFollowALayoutChange)
{
    for (const auto& c : keyCases)
    {
        EXPECT_EQ (keyShownOn (c.column, c.row), juce::String (juce::CharPointer_UTF8 (c.qwerty))) << c.column << "-" << c.row;
        EXPECT_EQ (plateShownOn (c.column, c.row), *c.qwerty != 0) << c.column << "-" << c.row;
    }

    chooseLayout (1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return keyShownOn (1, 1) == "&"; })) << keyShownOn (1, 1);
    for (const auto& c : keyCases)
        EXPECT_EQ (keyShownOn (c.column, c.row), juce::String (juce::CharPointer_UTF8 (c.azerty))) << c.column << "-" << c.row;

    chooseLayout (0);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([] { return keyShownOn (1, 2) == "Q"; })) << keyShownOn (1, 2);
}

TEST_F (GridInProgram, AKeyLeftWithoutAPadLosesItsMark)
{
    auto& keys = program.getKeyboard()->getMapping().getKeyboardMappings();
    const auto address = quelbrane_program::PadKeyLabels::padStateAddress (3, 1);
    ASSERT_EQ (quelbrane_program::PadKeyLabels::keyTextFor (keys, 3, 1), "3");
    keys.removeEventFor (address, 0);
    keys.notifyMappingsChanged();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([] { return keyShownOn (3, 1).isEmpty(); })) << keyShownOn (3, 1);
    EXPECT_FALSE (plateShownOn (3, 1));
    EXPECT_TRUE (plateShownOn (4, 1));
    EXPECT_EQ (keyShownOn (4, 1), "4");
}

// A drop in the running program: the check and the session's loader the script hook joins
// put the file on the session's pad it was dropped on.
TEST_F (GridInProgram, AFileDroppedOnAnEmptyPadLoadsItOnThatPad)
{
    // The starter pack loads first and fills the grid; a drop before it lands would be
    // replaced by the pack's own pad. Two of its pads are unloaded, as the user unloads
    // them, to make room.
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return session->getPad (1, 8)->getMediaName().isNotEmpty(); }, 10000));
    session->getPad (1, 7)->unloadKeepingPack();
    session->getPad (1, 8)->unloadKeepingPack();

    auto& layout = sorvane::LayoutManager::getInstance();
    auto* pad = layout.getComponent ("pad-2-8", false);
    ASSERT_NE (pad, nullptr);
    for (const auto* id : { "pad-2-8", "pad-2-9" })
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return faceOf (*layout.getComponent (id, false)) == juce::Colour (0xff222a38); }))
            << id << " empty";
    ASSERT_TRUE (session->getPad (1, 7)->getMediaName().isEmpty());

    const auto sound = temp.folder.getChildFile ("Warm Chord.wav");
    {
        juce::AudioBuffer<float> samples (1, 22050);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample (0, i, 0.4f * std::sin (0.05f * (float) i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (sound), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }
    ASSERT_EQ (juce::String(), quelbrane_program::pad_file_drop::loadDroppedFile (2, 8, sound.getFullPathName(),
                                                                                  &quelbrane_program::pad_file_drop::loadOnSessionPad));
    auto* sessionPad = session->getPad (1, 7);
    ASSERT_NE (sessionPad, nullptr);
    // The pad names its media by the file it took.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return sessionPad->getMediaName() == sound.getFullPathName(); }, 10000))
        << sessionPad->getMediaName();
    EXPECT_TRUE (session->getPad (1, 8)->getMediaName().isEmpty()) << "only the pad dropped on";

    // Its state comes back through the control centre: the grid's pad is lit as loaded, in
    // its column's colour; the pad below stays an empty tile.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return faceOf (*pad) == juce::Colour (0xff8e6cf0); })) << faceOf (*pad).toDisplayString (true);
    EXPECT_EQ (faceOf (*layout.getComponent ("pad-2-9", false)), juce::Colour (0xff222a38));
}
} // namespace grid_in_program_test
