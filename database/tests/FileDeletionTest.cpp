/*
 * Checks which files and folders FileDeletion removes for a given root folder. The fixture builds
 * a root with files in it and a sibling folder outside it, all in a temporary folder. The tests
 * compare the returned result and then look at the disk, since a refused path must also leave its
 * target in place.
 */
#include "database/core/FileDeletion.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using samples::FileDeletion;

class FileDeletionTest : public ::testing::Test
{
protected:
    // The checks are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. Creating deepInside also creates its parent folder pack.
    FileDeletionTest()
    {
        EXPECT_TRUE (root.createDirectory());
        EXPECT_TRUE (outside.createDirectory());
        EXPECT_TRUE (inside.replaceWithText ("inside"));
        EXPECT_TRUE (deepInside.create());
        EXPECT_TRUE (outsideFile.replaceWithText ("outside"));
    }

    // Members are initialised in the order they are declared, so temp has to come before the paths
    // made from it, and root and outside before their children.
    quelbrane_testing::TempFolder temp;
    const juce::File root = temp.file ("Samples");
    const juce::File outside = temp.file ("Elsewhere");
    const juce::File inside = root.getChildFile ("a.wav");
    const juce::File deepInside = root.getChildFile ("pack").getChildFile ("b.wav");
    const juce::File outsideFile = outside.getChildFile ("c.wav");
};

TEST_F (FileDeletionTest, OnlyRegularFilesInsideTheFolderAreDeleted)
{
    // The link is created at the path in the argument and points to the file the call is made on.
    ASSERT_TRUE (outsideFile.createSymbolicLink (root.getChildFile ("linkOut.wav"), true));
    ASSERT_TRUE (inside.createSymbolicLink (root.getChildFile ("linkIn.wav"), true));
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("folderLink"), true));

    const auto rootPath = root.getFullPathName();
    // The order matters: the two paths that are deleted come last, so a.wav still exists when
    // linkIn.wav and pack/../a.wav are refused. The latter leads to a file inside the root and is
    // refused all the same. "SamplesExtra" begins with the root's path as text, so comparing
    // prefixes without a separator would let it in.
    const struct
    {
        juce::String path;
        bool deleted;
    } cases[] = {
        { rootPath + "/../Elsewhere/c.wav", false },
        { rootPath + "/pack/../a.wav", false },
        { outsideFile.getFullPathName(), false },
        { rootPath + "/linkOut.wav", false },
        { rootPath + "/linkIn.wav", false },
        { rootPath + "/folderLink/c.wav", false },
        { rootPath + "/pack", false },
        { rootPath, false },
        { rootPath + "/missing.wav", false },
        { "a.wav", false },
        { "", false },
        { rootPath + "Extra/a.wav", false },
        { deepInside.getFullPathName(), true },
        { inside.getFullPathName(), true },
    };
    // The sibling file has to exist, or its refusal would prove no more than the one of
    // missing.wav.
    ASSERT_TRUE (temp.file ("SamplesExtra").createDirectory());
    ASSERT_TRUE (temp.file ("SamplesExtra").getChildFile ("a.wav").replaceWithText ("sibling"));

    for (const auto& c : cases)
        EXPECT_EQ (FileDeletion::deleteFileInside (c.path, root), c.deleted) << c.path;

    EXPECT_TRUE (outsideFile.existsAsFile());
    EXPECT_TRUE (temp.file ("SamplesExtra").getChildFile ("a.wav").existsAsFile());
    // The folder stays although its only file is gone: deleting a file does not clean up its
    // folder.
    EXPECT_TRUE (root.getChildFile ("pack").isDirectory());
    EXPECT_FALSE (inside.exists());
    EXPECT_FALSE (deepInside.exists());
}

TEST_F (FileDeletionTest, AFileReachedThroughALinkedRootIsInsideIt)
{
    const auto linkedRoot = temp.file ("LinkedSamples");
    ASSERT_TRUE (root.createSymbolicLink (linkedRoot, true));
    // Here the root is the link and the file's path is the real one; the next call has it the
    // other way round. Both sides must be resolved before they are compared. This call only asks,
    // so the file is still there to delete.
    EXPECT_TRUE (FileDeletion::isDeletableInside (inside.getFullPathName(), linkedRoot));
    EXPECT_TRUE (FileDeletion::deleteFileInside (linkedRoot.getChildFile ("a.wav"), root));
    EXPECT_FALSE (inside.exists());
}

TEST_F (FileDeletionTest, EmptyFoldersAreDeletedUpToTheRoot)
{
    const auto a = root.getChildFile ("x").getChildFile ("y").getChildFile ("z");
    ASSERT_TRUE (a.createDirectory());
    ASSERT_TRUE (root.getChildFile ("x").getChildFile ("keep.txt").replaceWithText ("keep"));

    // z and y are empty in turn and make 2; x still holds keep.txt, which ends the climb.
    EXPECT_EQ (FileDeletion::deleteEmptyFoldersUpTo (a, root), 2);
    EXPECT_FALSE (root.getChildFile ("x").getChildFile ("y").exists());
    EXPECT_TRUE (root.getChildFile ("x").isDirectory());

    ASSERT_TRUE (deepInside.deleteFile());
    EXPECT_EQ (FileDeletion::deleteEmptyFoldersUpTo (root.getChildFile ("pack"), root), 1);
    EXPECT_TRUE (root.isDirectory());
    // The root itself is not a candidate, even as the starting folder.
    EXPECT_EQ (FileDeletion::deleteEmptyFoldersUpTo (root, root), 0);
}

TEST_F (FileDeletionTest, FolderCleanUpNeverLeavesTheRootOrFollowsALink)
{
    const auto emptyOutside = outside.getChildFile ("empty");
    ASSERT_TRUE (emptyOutside.createDirectory());
    // The folder is empty, so only its place outside the root can be the reason for the 0.
    EXPECT_EQ (FileDeletion::deleteEmptyFoldersUpTo (emptyOutside, root), 0);
    EXPECT_TRUE (emptyOutside.isDirectory());

    const auto link = root.getChildFile ("toEmpty");
    ASSERT_TRUE (emptyOutside.createSymbolicLink (link, true));
    // The link lies inside the root and leads to an empty folder, yet both the link and its target
    // must remain.
    EXPECT_EQ (FileDeletion::deleteEmptyFoldersUpTo (link, root), 0);
    EXPECT_TRUE (emptyOutside.isDirectory());
    EXPECT_TRUE (link.isSymbolicLink());

    EXPECT_EQ (FileDeletion::deleteEmptyFoldersUpTo (juce::File (root.getFullPathName() + "/../Elsewhere/empty"), root), 0);
    EXPECT_TRUE (emptyOutside.isDirectory());
}
} // namespace
