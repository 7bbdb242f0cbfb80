/*
 * Lists one folder, or the computer's starting points, as rows of text values. The setters store
 * the root, filter, sort request and hidden flag; refresh then replaces the row list, refills the
 * value cache and calls the listeners. Both listing functions copy each entry's facts into a Row,
 * and getValue answers from the cache or works the text out from that Row without going back to
 * the disk. The row count is kept apart from the rows, since a refresh may leave it as it was.
 */
#include "database/browser/FilesView.h"

#include "database/browser/FileKinds.h"
#include "database/view/DatabaseView.h"

#include <sys/stat.h>

namespace samples
{
namespace files_view
{
// The columns every refresh fills for every row: what a row template usually shows.
const char* const prefilledColumns[] = { "id",          "filePath", "fileName",         "isFolder",    "isVideoFile",
                                         "isAudioFile", "size",     "modificationTime", "creationTime" };

struct KindColumn
{
    const char* name;
    // A reference, so building the table reads no string: the FileKinds texts are defined
    // elsewhere and might not be constructed yet when this table is.
    const juce::String& list;
};

const KindColumn kindColumns[] = { { "isVideoFile", FileKinds::video },
                                   { "isAudioFile", FileKinds::audio },
                                   { "isLiveFile", FileKinds::live },
                                   { "isPictureFile", FileKinds::picture },
                                   { "isSequenceFile", FileKinds::sequence } };

// The inode number stands for the file index other systems give: it tells two names of
// one file from two files. 0 when the entry cannot be read (a dangling link).
uint64_t fileIdentity (const juce::File& file)
{
    // stat follows symbolic links, so a link gets the number of its target, and a link whose
    // target is gone makes the call fail and gives 0.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<uint64_t> (info.st_ino) : 0;
}

juce::String flag (bool value)
{
    return value ? "1" : "0";
}
} // namespace files_view

const juce::String FilesView::thisPC { "%THIS_PC%" };

FilesView::~FilesView()
{
    // An update still queued would otherwise outlive the members that handleAsyncUpdate works on.
    cancelPendingUpdate();
}

//==============================================================================
void FilesView::setup (const juce::String& rootText, const juce::String& newFilesFilter,
                       const juce::String& newSortColumn, bool ascending, bool newShowHiddenFiles)
{
    // Each setter is told not to refresh, so the folder is read once, at the end, with all the new
    // settings in place.
    setRootFolder (rootText, false);
    setFilesFilter (newFilesFilter, false);
    showHiddenFiles = newShowHiddenFiles;
    setSort (newSortColumn, ascending, false);
    refresh (true, true);
}

void FilesView::setRootFolder (const juce::String& rootText, bool refreshNow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    rootFolder.setText (rootText);
    // The names are collected before the text is filled in. A name that gets no value is left out
    // of the arguments; while the text stays unresolved, listRows returns no rows. For example,
    // "{{APP_computerDrives}}" becomes "%THIS_PC%", which listRows recognises.
    rootArguments = rootFolder.getArgumentNames();

    juce::NamedValueSet values;
    for (const auto& name : rootArguments)
        resolveAppFunction (name, values);
    juce::StringPairArray arguments;
    for (const auto& value : values)
        arguments.set (value.name.toString(), value.value.toString());
    rootFolder.setArguments (arguments);

    if (refreshNow)
        refresh (true, true);
}

void FilesView::setFilesFilter (const juce::String& newFilesFilter, bool refreshNow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    filesFilter = newFilesFilter;
    if (refreshNow)
        refresh (true, true);
}

void FilesView::setSort (const juce::String& newSortColumn, bool ascending, bool refreshNow)
{
    JUCE_ASSERT_MESSAGE_THREAD
    sortColumn = newSortColumn;
    // Nothing in the listing reads the sort settings, so a refresh from here brings the same order
    // again.
    sortAscending = ascending;
    if (refreshNow)
        refresh (true, true);
}

//==============================================================================
void FilesView::refresh (bool count, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // One listing serves the count and every value, so they cannot disagree when the
    // folder changes meanwhile.
    rows = listRows();
    // Without counting, the old number stays: if 10 rows were counted and the folder now has 7,
    // getRowCount still says 10 and getValue returns empty text for rows 7 to 9.
    if (count)
        rowCount = static_cast<int> (rows.size());

    // Keys hold only a row index and a column name, so an old entry would pass for the value of
    // whatever file now has that index. With nine prefilled columns, 100 rows reserve room for 900
    // values.
    cache.clear();
    cache.reserve (rows.size() * std::size (files_view::prefilledColumns));
    for (size_t i = 0; i < rows.size(); ++i)
        for (const auto* column : files_view::prefilledColumns)
            cache.emplace (CellKey { static_cast<int> (i), column }, valueOf (rows[i], column));

    if (notify)
    {
        // Most recently added first; a listener may remove itself or others during the call.
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners.getUnchecked (i)->filesViewContentChanged (this);
    }
}

void FilesView::handleAsyncUpdate()
{
    refresh (false, true);
}

std::vector<FilesView::Row> FilesView::listRows() const
{
    // The special root must be tested first, because "%THIS_PC%" is not an absolute path and would
    // be turned away below.
    const auto& root = rootFolder.getText();
    if (root == thisPC)
    {
        juce::Array<juce::File> places;
        juce::File::findFileSystemRoots (places);
        places.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        places.add (juce::File::getSpecialLocation (juce::File::userMusicDirectory));

        std::vector<Row> found;
        // Places are compared by path text, so one that coincides with an earlier place is
        // dropped. Neither the files filter nor the hidden flag applies to these rows.
        juce::StringArray seen;
        for (const auto& place : places)
        {
            if (! place.isDirectory() || seen.contains (place.getFullPathName()))
                continue;
            seen.add (place.getFullPathName());
            found.push_back ({ place, true, files_view::fileIdentity (place), place.getSize(),
                               place.getLastModificationTime().toMilliseconds(),
                               place.getCreationTime().toMilliseconds() });
        }
        return found;
    }

    // A placeholder left unfilled or a relative path names no folder of this computer.
    if (! rootFolder.isResolved() || ! juce::File::isAbsolutePath (root))
        return {};
    const juce::File folder (root);
    return folder.isDirectory() ? listFolder (folder) : std::vector<Row>();
}

std::vector<FilesView::Row> FilesView::listFolder (const juce::File& folder) const
{
    std::vector<Row> folders, files;
    // The iterator is given "*" and the filter is applied by hand in the loop, so that folders
    // stay whatever their names: with "*.wav", "Drums" and "kick.wav" are kept and "notes.txt" is
    // not.
    const int whatToList = juce::File::findFilesAndDirectories | (showHiddenFiles ? 0 : juce::File::ignoreHiddenFiles);
    // A folder that cannot be read lists nothing: the iterator simply ends.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToList))
    {
        const auto& file = entry.getFile();
        if (! entry.isDirectory() && ! FileKinds::nameMatchesList (file.getFileName(), filesFilter))
            continue;
        (entry.isDirectory() ? folders : files)
            .push_back ({ file, entry.isDirectory(), files_view::fileIdentity (file), entry.getFileSize(),
                          entry.getModificationTime().toMilliseconds(), entry.getCreationTime().toMilliseconds() });
    }
    // Appending keeps the order within each group: b.wav, Drums, a.wav becomes Drums, b.wav,
    // a.wav.
    folders.insert (folders.end(), std::make_move_iterator (files.begin()), std::make_move_iterator (files.end()));
    return folders;
}

//==============================================================================
int FilesView::getRowCount() const
{
    return rowCount;
}

juce::String FilesView::getValue (int rowIndex, const juce::String& columnName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (rowIndex < 0 || static_cast<size_t> (rowIndex) >= rows.size())
        return {};
    // The bounds test above uses the listing, not rowCount, which may be larger. A miss is stored
    // too, even the empty text of an unknown column, until the next refresh clears it.
    CellKey key { rowIndex, columnName };
    if (const auto found = cache.find (key); found != cache.end())
        return found->second;
    auto value = valueOf (rows[static_cast<size_t> (rowIndex)], columnName);
    cache.emplace (std::move (key), value);
    return value;
}

// Depends on the Row alone, so a column first asked for long after the refresh still agrees with
// the prefilled ones. Times are milliseconds since 1970, written as decimal text.
juce::String FilesView::valueOf (const Row& row, const juce::String& columnName)
{
    if (columnName == "id")
        return juce::String (row.id);
    if (columnName == "filePath")
        return row.file.getFullPathName();
    if (columnName == "fileName")
        return row.file.getFileName();
    if (columnName == "isFolder")
        return files_view::flag (row.isFolder);
    if (columnName == "size")
        return juce::String (row.size);
    if (columnName == "modificationTime")
        return juce::String (row.modificationTime);
    if (columnName == "creationTime")
        return juce::String (row.creationTime);
    // A folder named "loops.wav" gives "0" for every kind. A name that matches no column falls
    // through to empty text, which differs from "0".
    for (const auto& kind : files_view::kindColumns)
        if (columnName == kind.name)
            return files_view::flag (! row.isFolder && FileKinds::listHasExtension (kind.list, row.file.getFileExtension()));
    return {};
}

//==============================================================================
void FilesView::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener == nullptr)
        return;
    // A listener that is already registered is not added twice but is still called, so it can read
    // the current rows without waiting for a refresh.
    listeners.addIfNotAlreadyThere (listener);
    listener->filesViewContentChanged (this);
}

void FilesView::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
bool FilesView::isAppFunction (const juce::String& name)
{
    // Separator names match by their beginning, whatever follows; the drives name must match
    // whole.
    return name.startsWith ("APP_databaseSeparator") || name == "APP_computerDrives" || DatabaseView::isAppFunction (name);
}

bool FilesView::resolveAppFunction (const juce::String& name, juce::NamedValueSet& values)
{
    if (name == "APP_computerDrives")
    {
        values.set (juce::Identifier (name), thisPC);
        return true;
    }
    return DatabaseView::resolveAppFunction (name, values);
}
} // namespace samples
