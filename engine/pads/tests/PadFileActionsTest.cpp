/*
 * Checks which paths canHandToDesktop lets through to the desktop's opener. A table of paths runs
 * through one parameterised test, which asks about each path with the flag false and then true and
 * expects the same answer both times. A separate test makes a real file on disk to show where the
 * two answers part, once that file is executable.
 */
#include "engine/pads/PadFileActions.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::PadFileActions;

struct HandOverCase
{
    const char* name;
    const char* path;
    // One expected answer serves both values of the flag, so a path whose answer depends on the
    // flag cannot be a row of the table.
    bool handed;
};

class PadFileHandOver : public ::testing::TestWithParam<HandOverCase>
{
};

// A pack from outside names its own folders and files: none of their names may turn the
// desktop opener's shell command into another command.
TEST_P (PadFileHandOver, OnlyPlainAbsolutePathsReachTheDesktopsOpener)
{
    const auto& c = GetParam();
    EXPECT_EQ (PadFileActions::canHandToDesktop (juce::File (c.path), false), c.handed) << c.path;
    EXPECT_EQ (PadFileActions::canHandToDesktop (juce::File (c.path), true), c.handed) << c.path;
}

INSTANTIATE_TEST_SUITE_P (
    Table, PadFileHandOver,
    ::testing::Values (HandOverCase { "plain", "/home/dj/Music/Kick 01.wav", true },
                       HandOverCase { "accents", "/home/dj/Musique/caf\xc3\xa9 & th\xc3\xa9's loop.wav", true },
                       HandOverCase { "substitution", "/home/dj/Music/$(touch owned).wav", false },
                       HandOverCase { "backquotes", "/home/dj/Music/`id`/loop.wav", false },
                       HandOverCase { "quote", "/home/dj/Music/a\" ; rm -rf ~ ; \"b.wav", false },
                       HandOverCase { "backslash", "/home/dj/Music/a\\\"b.wav", false },
                       HandOverCase { "newline", "/home/dj/Music/a\nb.wav", false },
                       HandOverCase { "delete", "/home/dj/Music/a\x7f.wav", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PadFileHandOver, AnExecutableFileIsShownButNeverOpened)
{
    const auto folder = juce::File::createTempFile ("pad-open");
    // createTempFile only picks an unused name, so the folder has to be made before a file can go
    // in it.
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("loop.wav");
    ASSERT_TRUE (file.replaceWithText ("#!/bin/sh\necho run\n"));
    EXPECT_TRUE (PadFileActions::canHandToDesktop (file, true)) << "a media file opens";
    // The text is a shell script from the start and was accepted above; only the permission
    // changes here, so it is the permission that turns the answer.
    ASSERT_TRUE (file.setExecutePermission (true));
    EXPECT_FALSE (PadFileActions::canHandToDesktop (file, true)) << "the opener would run it";
    EXPECT_TRUE (PadFileActions::canHandToDesktop (file, false)) << "its folder may still be shown";
    folder.deleteRecursively();
}
} // namespace
