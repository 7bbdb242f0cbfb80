#pragma once

#include "control/controlled/Controlled.h"
#include "engine/session/SessionPackLibrary.h"
#include "packs/CollectionDialogs.h"
#include "packs/ImportStateOutputs.h"
#include "packs/jobs/PackJobPool.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace samples
{
class Database;
}

namespace quelbrane_engine
{
class DeviceMapper;
class Session;

/** The pack library on the control bus: control family 29 ("Collection", instance 1). Its
    commands import files and folders (as jobs on its pool), open the recording, pack and
    new-pack panels, duplicate, reset and export packs, delete sample tracks, delete and
    rename packs, make a user pack from the loaded session, load one of a
    pack's sessions, and delete, preview and reveal the session's recordings and reveal sample
    tracks; "CommandProblem" tells what the last command that failed could not do.

    A command that would destroy something asks first through the CollectionDialogs given; a
    cancelled question changes nothing. Each change of the database is one transaction: a
    command that fails leaves the rows and their files as they were, writes a log line, sets
    "CommandProblem" and tells the dialogs. A folder is shown in the system's file browser only
    when it is the folder of an existing file that the database names (a recording's only
    inside "Recordings"), and only when its path holds none of the characters the desktop's
    opener would read as shell syntax.

    Made by the program's parts factory while the session is built, owned by the session,
    which unregisters it from the control centre before deleting it; it reaches the session
    through Session::getInstance when a command runs. The dialogs outlive it. At construction
    it makes the library folders of the collection's user folder and the pictures of packs and
    recordings without artwork (makeLibraryFolders).

    Threads: built, destroyed and every command carried out on the message thread. The
    command setters may be called on any thread (control centre, MIDI, script threads): off
    the message thread they post the command as a message and return at once. Answers to
    questions come back on the message thread; one that arrives after this object has gone
    does nothing. The problem text is read by the control getter on any thread, under a small
    lock.

    Paths: a control carries no origin, so the path text of "ImportFile" and
    "ImportAndLoadFile" (from a mapping, a skin, a script or a remote client alike) is never
    used: those controls open the program's own chooser and import what the performer picks
    there. The local user interface (a drop on the window, the menus) calls importFile and
    importAndLoadFile, which take the paths given. Exports always go to the file picked in
    the save dialog, and every delete asks first.

    As the session's SessionPackLibrary it opens the pack details for the session and puts
    the files of a finished import on the pad that received them (the session's placement,
    on the message thread). */
class Collection : public control::Controlled, public juce::MessageListener, public SessionPackLibrary
{
public:
    /** The control numbers of family 29, instance 1. */
    enum CollectionControl : int
    {
        importFileControl = 1,
        importAndLoadFileControl = 2,
        showRecordDetailsControl = 3,
        showPackDetailsControl = 4,
        showNewPackDialogControl = 5,
        deletePackControl = 6,
        duplicatePackControl = 7,
        resetPackControl = 8,
        exportPackControl = 9,
        deleteSampleTrackControl = 10,
        revealSampleTrackControl = 11,
        deleteSessionRecordingControl = 12,
        importRunningControl = ImportStateOutputs::importRunningControl,
        importStateControl = ImportStateOutputs::importStateControl,
        renamePackControl = 15,
        newPackFromSessionControl = 16,
        loadSampleSessionControl = 17,
        previewSessionRecordingControl = 18,
        revealSessionRecordingControl = 19,
        commandProblemControl = 20
    };

    static constexpr int familyByte = 29;
    /** The product id prefix of a duplicated pack. */
    static constexpr const char* duplicateProductIdPrefix = "com.tarnweld.user.";
    static constexpr int instanceByte = 1;
    /** Width and height of the picture written for packs and recordings without artwork. */
    static constexpr int fallbackThumbnailSize = 200;

    /** Registers the controls with the centre and the mapper, makes the library folders,
        and becomes the place where import contexts report and import jobs run. Message
        thread. */
    Collection (DeviceMapper& mapper, CollectionDialogs& dialogs);
    /** Removes the waiting jobs, asks the running ones to stop and waits until every one
        has ended (no job outlives the collection). Questions still open find no
        collection when they are answered. Message thread. */
    ~Collection() override;

    //==============================================================================
    // Import state and jobs (any thread)

    /** Stores and posts ImportRunning, then ImportState unless the stored text is not
        empty and equals `text`. */
    void setImportState (bool running, const juce::String& text) { importState->setImportState (running, text); }
    bool isImportRunning() const { return importState->isImportRunning(); }
    juce::String getImportState() const { return importState->getImportState(); }
    ImportStateOutputs& getImportStateOutputs() const noexcept { return *importState; }

    /** Hand a job to the collection's pool, which deletes it once it has finished (at
        once when the collection is going); the three behave the same. */
    bool addImportJob (PackJob* job) { return jobs.addJob (job); }
    bool addExportJob (PackJob* job) { return jobs.addJob (job); }
    bool addAnalysisJob (PackJob* job) { return jobs.addJob (job); }
    /** True while the pool holds a job, running or waiting. */
    bool hasPendingJobs() const { return jobs.hasPendingJobs(); }

    //==============================================================================
    // The commands (any thread; carried out on the message thread)

    /** Local user interface only: imports the paths ("|" between paths, not inside double
        quotes) as one job, refreshing files already in the library. */
    void importFile (const juce::String& paths);
    /** As importFile, and the pack the import produced is loaded once it is done. */
    void importAndLoadFile (const juce::String& paths);
    /** "ImportFile" and "ImportAndLoadFile" from the control chain: the text is not used;
        the program's chooser opens and what is picked there is imported. */
    void importFileFromControl (const juce::String& ignoredPaths);
    void importAndLoadFileFromControl (const juce::String& ignoredPaths);
    /** Opens the recording details panel ("Record") built from the text. */
    void showRecordDetails (const juce::String& text);
    /** Opens the pack details editor ("Pack") of the pack whose row id the text holds in
        decimal; extended while ctrl is held. Also the session's way to open it. */
    void showPackDetails (const juce::String& packIdText) override;
    /** Opens the new-pack editor ("New Pack"); extended while ctrl is held. */
    void showNewPackDialog();
    /** Copies the pack as a user pack named after it with " copy" (made unique), with a
        new product id and no reset file, in one transaction. */
    void duplicatePack (std::int32_t packId);
    /** Asks, then reads the pack again from its reset file(s), keeping its product id. */
    void resetPack (std::int32_t packId);
    /** Asks for the archive in a save dialog (with shift, ctrl or alt held first how to
        convert, clean up and which version), then exports the pack to it as a job. */
    void exportPack (std::int32_t packId);
    /** Asks, then removes the track row with its files. */
    void deleteSampleTrack (std::int32_t trackId);

    /** Asks whether to delete the pack, then what to do with its tracks: a pack installed
        with the program keeps its files ("Remove tracks from app", "Keep tracks"); any other
        can also delete them from disk. */
    void deletePack (std::int32_t packId);
    /** Shows the folder of the track's file; nothing for a live source (syphon://, device://). */
    void revealSampleTrack (std::int32_t trackId);
    /** Asks, then removes the recording: its row, artwork and recorded file. */
    void deleteSessionRecording (std::int32_t recordingId);
    /** A JSON object {"id": pack row id, "name": new name}: the pack takes the name, made
        unique among the packs (" (1)", " (2)"... appended). */
    void renamePack (const juce::String& json);
    /** Saves what is pending on the loaded rows, then copies the loaded session (grids, pads,
        columns) into a new user pack with the loaded pack's tempo, quantise and key, named
        after the text (the loaded pack's name followed by " copy" when empty), made unique,
        and loads it. */
    void newPackFromSession (const juce::String& name);
    /** Makes the session row the default of its pack and loads the pack. */
    void loadSampleSession (std::int32_t sessionId);
    /** Loads the recording's file on the preview pad and plays it once, from the start, as
        soon as it is loaded; a stop of the preview before then cancels the start. */
    void previewSessionRecording (std::int32_t recordingId);
    /** Shows the folder of the recording's file when it lies inside "Recordings". */
    void revealSessionRecording (std::int32_t recordingId);

    /** What the last failed command could not do; empty once a later command succeeded. Any thread. */
    juce::String getCommandProblem() const;

    //==============================================================================
    /** Makes "Samples/_downloads", "Samples/_artworks" and "Recordings/_artworks" in the user
        folder, and writes "_thumb.png" into each "_artworks" folder that lacks it: the
        compiled-in pack artwork scaled to 200 x 200. A folder or picture that cannot be made
        is logged and skipped. Answers how many pictures were written. */
    static int makeLibraryFolders (const juce::File& userFolder);

    /** Whether a path names a file the desktop's opener may be handed: absolute, without
        "." or ".." elements, control characters or any of " $ ` \\. */
    static bool isRevealablePath (const juce::String& path);

    // juce::MessageListener (message thread): a command posted from another thread.
    void handleMessage (const juce::Message& message) override;

    // SessionPackLibrary: the placement of files a job has already imported. importFile
    // answers the track row that names the file, -1 when none does.
    std::unique_ptr<SessionPackLibrary::ImportContext> beginImport() override;
    std::int64_t importFile (SessionPackLibrary::ImportContext& context, const juce::File& file) override;

    /** The files of a finished import for the pad at (column, row) of grid `group`: handed
        to the message thread, where the session places them from that pad on. Any thread. */
    void placeImportedFiles (const juce::StringArray& files, int group, int column, int row);

private:
    class CommandMessage;
    class PreviewStart;

    void registerControls (DeviceMapper& mapper);
    void runCommand (int number, std::int64_t id, const juce::String& text);
    void carryOut (int number, std::int64_t id, const juce::String& text, std::uint64_t stamp);

    /** The commands of the chooser's imports, carried on the same messages. */
    static constexpr int importChosenFilesCommand = -1;
    static constexpr int importAndLoadChosenFilesCommand = -2;

    void carryOutImport (const juce::String& paths, bool loadWhenDone);
    void carryOutChosenImport (bool loadWhenDone);
    void carryOutShowPackDetails (const juce::String& packIdText);
    void carryOutDuplicatePack (std::int64_t packId);
    void carryOutResetPack (std::int64_t packId);
    void reimportPack (std::int64_t packId);
    void carryOutExportPack (std::int64_t packId);
    /** How the export writes the pack: what the questions chose, else the defaults. */
    struct ExportChoices
    {
        juce::String audioEncoding;
        bool cleanupFileNames = false;
        int packVersion = 2;
    };
    void askExportFile (std::int64_t packId, std::shared_ptr<ExportChoices> choices);
    void startExport (std::int64_t packId, const juce::File& archive, const ExportChoices& choices);
    void carryOutDeleteSampleTrack (std::int64_t trackId);
    void removeTrack (std::int64_t trackId);
    void carryOutDeletePack (std::int64_t packId);
    void askAboutTracks (std::int64_t packId);
    void removePack (std::int64_t packId, bool removeTracks, bool deleteTrackFiles);
    void carryOutRevealSampleTrack (std::int64_t trackId);
    void carryOutDeleteSessionRecording (std::int64_t recordingId);
    void removeRecording (std::int64_t recordingId);
    void carryOutRenamePack (const juce::String& json);
    void carryOutNewPackFromSession (const juce::String& name);
    void carryOutLoadSampleSession (std::int64_t sessionId);
    void carryOutPreviewSessionRecording (std::int64_t recordingId, std::uint64_t stamp);
    void carryOutRevealSessionRecording (std::int64_t recordingId);
    /** Plays the preview pad's media once when it is that file, installed. */
    void startPreview (const juce::String& path);

    /** Asks; the answer reaches `then` only while this object lives. */
    void ask (CollectionDialogs::Question question, std::function<void (Collection&, int)> then);
    /** Reveals the folder of an existing file the database named; false with a problem told. */
    bool revealFile (const juce::String& command, const juce::String& path);
    /** Logs, stores and posts the problem and tells the dialogs. */
    void reportProblem (const juce::String& command, const juce::String& problem);
    /** A command did what it was asked: the problem text empties. */
    void commandSucceeded();
    void setCommandProblem (const juce::String& text);

    static samples::Database* getDatabase();

    CollectionDialogs& dialogs;
    // Shared with the import contexts' sink slot, so a context ending on another thread
    // while the collection goes still finds it.
    const std::shared_ptr<ImportStateOutputs> importState;
    // Made on the message thread before any command can be posted, so posting threads
    // only copy a reference that already exists.
    const juce::WeakReference<juce::MessageListener> postTarget { this };
    // Answers to questions hold it and find null once this object has gone (message thread).
    const std::shared_ptr<Collection*> liveSelf = std::make_shared<Collection*> (this);

    // The recording the preview pad loads, played once it is there (message thread).
    std::unique_ptr<PreviewStart> previewStart;

    mutable std::mutex problemLock;
    juce::String commandProblem; // under problemLock

    // Last, so it is the first member to go (the destructor has closed it already).
    PackJobPool jobs;

    JUCE_DECLARE_NON_COPYABLE (Collection)
};
} // namespace quelbrane_engine
