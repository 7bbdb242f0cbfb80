#pragma once

#include "database/view/CellKey.h"
#include "skin/core/TemplatedText.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace samples
{
/** The rows of one folder for a files list of the skin, the file-system counterpart of the
    database view: first the folder's subfolders, then its files that pass the files
    filter, each group in the order the file system lists them, not recursive; hidden
    entries only when asked. The root text may carry "{{APP_...}}" placeholders, resolved
    when it is set; the root "%THIS_PC%" (the value of "{{APP_computerDrives}}") lists the
    starting points of the computer: the file system's root, the user's home folder and
    the music folder, each once, those that exist.

    Every value is text, read by row and column name ("id", "filePath", "fileName",
    "isFolder", "isAudioFile", "size", ...; `getValue`). A refresh lists the folder once,
    keeps that listing, takes the row count from it (when counting) and fills the cache
    with the common columns; every other column is worked out from the same listing when
    first asked for, so count, values and rows always describe one listing, whatever the
    folder does meanwhile. A folder that is missing or cannot be read has no rows.

    The "id" is the entry's inode number (st_ino), 0 when the entry cannot be read; the
    extension rule and the filter's patterns are those of `FileKinds`.

    Threads: message thread only. `triggerAsyncUpdate` (any thread, as JUCE allows) asks
    for a refresh of the values, without counting, that runs on the message thread.
        FilesView view;
        view.setup ("{{APP_userMusicDirectory}}", "*.wav;*.flac", {}, true, false);
        auto name = view.getValue (0, "fileName");
*/
class FilesView : public juce::AsyncUpdater
{
public:
    /** Told on the message thread; listeners are called most recently added first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A refresh that notifies has run: the rows may have changed. */
        virtual void filesViewContentChanged (FilesView* view) = 0;
    };

    /** The root text that stands for the computer's starting points. */
    static const juce::String thisPC;

    FilesView() = default;
    ~FilesView() override;
    FilesView (const FilesView&) = delete;
    FilesView& operator= (const FilesView&) = delete;

    /** Sets the root text and the filter, stores the sort request and the hidden-files
        flag, then refreshes (counting, notifying). */
    void setup (const juce::String& rootText, const juce::String& newFilesFilter, const juce::String& newSortColumn,
                bool ascending, bool newShowHiddenFiles);

    /** Sets the root text and resolves its "APP_" placeholders; with `refreshNow`,
        refreshes (counting, notifying). */
    void setRootFolder (const juce::String& rootText, bool refreshNow);
    /** The wildcard list of the files shown ("*.wav;*.aif", patterns split at ";" or ",");
        empty shows folders only. */
    void setFilesFilter (const juce::String& newFilesFilter, bool refreshNow);
    /** Stored for the lists that ask; the rows keep the file system's order. */
    void setSort (const juce::String& newSortColumn, bool ascending, bool refreshNow);

    /** Lists the root again and refills the cache; `count` takes the row count from the
        new listing (otherwise it is kept, and rows past the listing read empty);
        `notify` then tells the listeners. */
    void refresh (bool count, bool notify);

    int getRowCount() const;
    /** The text of a column in a row (see the class comment); empty for a row outside the
        listing and for a name that is no column. */
    juce::String getValue (int rowIndex, const juce::String& columnName);
    juce::String getFilePath (int rowIndex) { return getValue (rowIndex, "filePath"); }
    /** The root text after its placeholders were filled: a folder path or `thisPC`. */
    juce::String getRootFolder() const { return rootFolder.getText(); }
    juce::String getFilesFilter() const { return filesFilter; }
    bool getShowHiddenFiles() const { return showHiddenFiles; }
    juce::String getSortColumn() const { return sortColumn; }
    bool getSortAscending() const { return sortAscending; }

    /** Adds once (null is ignored) and tells it `filesViewContentChanged` at once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The database view's program functions, with any name beginning
        "APP_databaseSeparator" and with "APP_computerDrives". */
    static bool isAppFunction (const juce::String& name);
    /** As the database view's, plus "APP_computerDrives" = `thisPC`; false (and `values`
        untouched) for a name that has no value. */
    static bool resolveAppFunction (const juce::String& name, juce::NamedValueSet& values);

private:
    /** One listed entry, with the facts that every value is worked out from. */
    struct Row
    {
        juce::File file;
        bool isFolder = false;
        uint64_t id = 0;
        int64_t size = 0;
        int64_t modificationTime = 0;
        int64_t creationTime = 0;
    };

    void handleAsyncUpdate() override;
    std::vector<Row> listRows() const;
    std::vector<Row> listFolder (const juce::File& folder) const;
    static juce::String valueOf (const Row& row, const juce::String& columnName);

    juce::Array<Listener*> listeners;
    sorvane::TemplatedText rootFolder;
    juce::String filesFilter;
    juce::String sortColumn;
    bool sortAscending = true;
    juce::StringArray rootArguments;
    bool showHiddenFiles = false;
    int rowCount = 0;

    std::vector<Row> rows;
    std::unordered_map<CellKey, juce::String, CellKeyHash> cache;

    JUCE_LEAK_DETECTOR (FilesView)
};
} // namespace samples
