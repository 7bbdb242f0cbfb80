#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace samples
{
class Database;

/** The one way the sample database deletes files named by its rows (reset files,
    artworks, recordings, track files): paths come from imported packs and older files,
    so nothing is deleted outside the folder the caller names.

    A file is deleted only when its path has no ".." part, its real location (every
    link in its folders resolved) lies inside the real location of the folder, and it is
    a regular file, not a link. Folder clean-up deletes only empty folders, never above
    the root given, and never follows a link. Files of removed rows go only once the
    removal has committed (`afterCommit`). Stateless; any thread.
        samples::FileDeletion::deleteFileInside (artwork, userFolder.getChildFile ("Samples"));
*/
class FileDeletion
{
public:
    /** True when the file was inside `folder` and is gone now. */
    static bool deleteFileInside (const juce::File& file, const juce::File& folder);
    /** The same for a path as stored (the ".." check sees the text as written). */
    static bool deleteFileInside (const juce::String& path, const juce::File& folder);
    /** True when the file would be deleted by `deleteFileInside`. */
    static bool isDeletableInside (const juce::String& path, const juce::File& folder);

    /** Deletes `folder` when it is empty, then each empty parent, stopping below `root`
        (which stays) or at the first folder that is not empty, not inside `root`, or a
        link. Returns the number of folders deleted. */
    static int deleteEmptyFoldersUpTo (const juce::File& folder, const juce::File& root);

    /** How a row's removal deletes the files the row named: `deletion` runs once the
        calling thread's transaction on `database` has committed, and never when it rolls
        back, so a removal that does not stick leaves its files with its rows. Without a
        transaction it runs at once. `deletion` captures what it needs by value: the row
        object may be gone when it runs.
            FileDeletion::afterCommit (db, [path, samples] { FileDeletion::deleteFileInside (path, samples); });
    */
    static void afterCommit (Database& database, std::function<void()> deletion);
};
} // namespace samples
