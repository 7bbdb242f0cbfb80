/*
 * Checks that a rename over an existing file replaces its whole content, and that a failed one
 * returns false and leaves the files alone. The tests work in a temporary folder, made before each
 * test and deleted with its content afterwards.
 */
#include "foundation/core/FileRename.h"

#include <gtest/gtest.h>

namespace
{
class FileRename : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

    juce::TemporaryFile folder;
};

TEST_F (FileRename, TheCompleteFileTakesTheTargetsPlaceWhole)
{
    // Longer than the new text, so that a tail left over from the old content would show.
    ASSERT_TRUE (file ("target").replaceWithText ("the earlier, longer text of the target"));
    ASSERT_TRUE (file ("complete").replaceWithText ("new"));
    EXPECT_TRUE (core::renameOver (file ("complete"), file ("target")));
    EXPECT_EQ (file ("target").loadFileAsString(), "new");
    EXPECT_FALSE (file ("complete").exists());
}

TEST_F (FileRename, AFailedRenameLeavesBothFilesAsTheyWere)
{
    ASSERT_TRUE (file ("target").replaceWithText ("kept"));
    EXPECT_FALSE (core::renameOver (file ("missing"), file ("target")));
    EXPECT_EQ (file ("target").loadFileAsString(), "kept");

    ASSERT_TRUE (file ("complete").replaceWithText ("new"));
    // The target's folder does not exist, so here the rename fails on the target's side and the
    // source must survive.
    EXPECT_FALSE (core::renameOver (file ("complete"), file ("no folder").getChildFile ("target")));
    EXPECT_EQ (file ("complete").loadFileAsString(), "new");
}
} // namespace
