/*
 * Carries out commands on the sample library: importing, exporting, copying, renaming and deleting
 * packs, and loading, revealing or previewing what belongs to them. Public commands go through
 * runCommand(), which stamps them and has carryOut() run them on the message thread. A command
 * reads its row, may ask through the dialogs, and reads the row again after the answer. Callbacks
 * that may come late hold liveSelf, which the destructor sets to null. Failures go to
 * reportProblem() and finished commands to commandSucceeded(), which keep the CommandProblem
 * control up to date.
 */
#include "packs/Collection.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "database/core/Collection.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SampleSession.h"
#include "database/rows/SampleTrack.h"
#include "database/rows/SessionRecording.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadFileActions.h"
#include "engine/pads/PreviewPad.h"
#include "engine/session/DeviceMapper.h"
#include "engine/session/Session.h"
#include "engine/session/UserProductId.h"
#include "packs/exchange/PackExport.h"
#include "packs/jobs/ExportJobs.h"
#include "packs/jobs/ImportPathJob.h"
#include "foundation/core/GuardedJson.h"
#include "foundation/platform/SafeImageLoading.h"
#include "resources/Resources.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <utility>

namespace quelbrane_engine
{
namespace collection_commands
{
// The cast picks one constructor of var: std::int64_t can be a different type from juce::int64 of
// the same size, and the call would then be ambiguous.
juce::var rowIdVar (std::int64_t id)
{
    return juce::var (static_cast<juce::int64> (id));
}

juce::String idText (std::int64_t id)
{
    return juce::String (static_cast<juce::int64> (id));
}

/** A row id from a JSON value: a whole number, as peers write it; -1 for anything else. */
std::int64_t rowIdOf (const juce::var& value)
{
    // Integers pass unchanged, negative ones too, so callers test for an id below zero and not
    // just for -1.
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);
    if (value.isDouble())
    {
        const double number = value;
        // The limit lies below 2^53, up to which a double holds whole numbers exactly. 12.0 gives
        // 12, while 12.5, -3.0 and NaN fall through to -1.
        if (number >= 0.0 && number < 9.0e15 && number == std::floor (number))
            return static_cast<std::int64_t> (number);
    }
    return -1;
}

/** The picture written for packs and recordings without artwork, or a null image (said in
    the log) when the program was built without one. */
juce::Image fallbackThumbnail()
{
    const auto resource = resources::get ("images/pack-artwork.png");
    if (! resource.exists())
    {
        juce::Logger::writeToLog ("Collection: no fallback artwork written: the program holds no pack artwork picture");
        return {};
    }
    const auto picture = core::loadImage (resource.data, resource.size);
    if (! picture.isValid())
    {
        juce::Logger::writeToLog ("Collection: no fallback artwork written: the pack artwork picture could not be read");
        return {};
    }
    // Scaled to a square, whatever the proportions of the picture were.
    return picture.rescaled (Collection::fallbackThumbnailSize, Collection::fallbackThumbnailSize, juce::Graphics::mediumResamplingQuality);
}

/** Writes the picture beside its place and moves it there, so a failed write leaves no
    half file that would pass for the picture later. */
bool writePng (const juce::Image& image, const juce::File& target)
{
    // The temporary file sits in the target's own folder and is deleted with this object, so the
    // early returns below leave nothing behind.
    juce::TemporaryFile temporary (target);
    {
        // The inner block closes the stream before the file is moved over the target.
        juce::FileOutputStream stream (temporary.getFile(), 32768);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return false;
        // The last bytes may still be in the stream's buffer; a full disk can show only once they
        // are flushed, so the status is read after that.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace collection_commands

//==============================================================================
/** A command posted from another thread: its number and its argument, copied. */
class Collection::CommandMessage final : public juce::Message
{
public:
    CommandMessage (int commandNumber, std::int64_t rowId, juce::String argument, std::uint64_t requestStamp)
        : number (commandNumber), id (rowId), text (std::move (argument)), stamp (requestStamp)
    {
    }

    const int number;
    const std::int64_t id;
    const juce::String text;
    // Taken when the command was asked for, not when the message arrives; the preview compares it
    // with the stamps of stops.
    const std::uint64_t stamp;
};

//==============================================================================
/** Follows the preview pad while it loads one file. The pad's listeners hear of the load's
    end before the media is installed, so the start is handed to the next round of the
    message thread. A load of another file ends the wait; one that fails keeps it until the
    next preview or the collection's end. A stop of the preview (its play control set off)
    asked after the play and before the start cancels it: the performer stopped what had
    not begun yet. A stop asked before the play that only arrives now does not. Message
    thread. */
class Collection::PreviewStart final : public Pad::Listener, public PreviewPad::Listener
{
public:
    PreviewStart (PreviewPad& previewPad, juce::String mediaPath, std::uint64_t playStamp, std::function<void()> loaded)
        : pad (previewPad), path (std::move (mediaPath)), stamp (playStamp), onLoaded (std::move (loaded))
    {
        // There are two listener lists, Pad's and the preview pad's own. The qualified name and
        // the cast decide which list each registration goes to, and stopListening() undoes both in
        // the same way.
        pad.Pad::addListener (this);
        pad.addListener (static_cast<PreviewPad::Listener*> (this));
    }
    // This touches the pad while still listening, so forgetPad() must come first when the pad has
    // already been deleted.
    ~PreviewStart() override { stopListening(); }

    // The collection's destructor compares this address with the session's preview pad and does
    // not use the pad through it.
    PreviewPad& getPad() const noexcept { return pad; }

    /** Call when the pad is already gone: nothing is touched. */
    void forgetPad() noexcept { listening = false; }

    /** Whether the preview was stopped before its start. */
    bool isCancelled() const noexcept { return cancelled || pad.getLastStopStamp() > stamp; }

    // Called by the pad, and once directly by carryOutPreviewSessionRecording() to catch a load
    // that ended before the listener was there. Calls during the load, or after the wait is over,
    // do nothing.
    void mediaChanged (Pad&) override
    {
        if (! waiting || pad.isMediaLoading())
            return;
        // Both the path and the media must be right, as the pad may have been given another file
        // meanwhile. After a success the listeners stay on, so a stop can still cancel in the time
        // before startPreview() runs.
        const bool loaded = pad.getMediaPath() == path && pad.hasMedia();
        // Cleared before the callback, so onLoaded runs at most once for each object.
        waiting = false;
        if (loaded)
            onLoaded();
        else
            stopListening();
    }

    void freePlayChanged (PreviewPad&, bool freePlay) override
    {
        if (freePlay)
        {
            // Started: a later stop is the preview's own end, not a cancel.
            stopListening();
            return;
        }
        // The stamps tell which was asked first, whatever order the news arrives in. For a play
        // stamped 7, a stop stamped 5 is older and ignored, while a stop stamped 8 cancels the
        // start.
        if (pad.getLastStopStamp() < stamp)
            return;
        cancelled = true;
        waiting = false;
        stopListening();
    }

private:
    // Can be called repeatedly: the exchange lets only the first call reach the pad, and after
    // forgetPad() none does.
    void stopListening()
    {
        if (std::exchange (listening, false))
        {
            pad.Pad::removeListener (this);
            pad.removeListener (static_cast<PreviewPad::Listener*> (this));
        }
    }

    // Not owned; the session holds the pad and may delete it before this object.
    PreviewPad& pad;
    const juce::String path;
    const std::uint64_t stamp;
    const std::function<void()> onLoaded;
    // True until the load has ended or a stop has cancelled it.
    bool waiting = true;
    // True while both registrations are in place and the pad may be touched to remove them.
    bool listening = true;
    // Never set back: a new preview makes a new object. It is kept apart from waiting because
    // startPreview() must tell a stopped preview from a loaded one.
    bool cancelled = false;
};

//==============================================================================
Collection::Collection (DeviceMapper& mapper, CollectionDialogs& questionDialogs)
    : dialogs (questionDialogs), importState (std::make_shared<ImportStateOutputs> (familyByte, instanceByte))
{
    // The constructor and the destructor install and remove program-wide hooks (the state sink,
    // the pack writers and the file placement), so both belong to the message thread.
    JUCE_ASSERT_MESSAGE_THREAD
    registerControls (mapper);
    // The sink is shared with the import contexts, which report their state through it while jobs
    // run.
    quelbrane_engine::ImportContext::setStateSink (importState);
    // The export jobs write through the exchange side's writers while the library lives.
    quelbrane_engine::setPackFolderWriter (
        { [] (quelbrane_engine::ImportContext& context, const juce::File& folder, std::int64_t packId)
          { return quelbrane_engine::exportPackFiles (folder, packId, context); },
          [] (quelbrane_engine::ImportContext& context, const juce::File& folder, const juce::String& productId)
          { return quelbrane_engine::exportProductFiles (folder, productId, context); } });
    // Done after the sink and the writers are in place, which the jobs rely on.
    jobs.makeCurrent();
    // A finished import's files reach the session's pads through this collection. Jobs call
    // it on their threads; the destructor joins them all before it clears the placement,
    // so no call finds this object gone.
    setImportedFilesPlacement ([this] (const juce::StringArray& files, int group, int column, int row) {
        placeImportedFiles (files, group, column, row);
    });
    // Without a sample library, or with no user folder set, no folders are made; the library is
    // not created just for this.
    if (auto* samplesCollection = samples::Collection::getInstanceWithoutCreating())
        if (const auto userFolder = samplesCollection->getUserFolder(); userFolder != juce::File())
            makeLibraryFolders (userFolder);
}

Collection::~Collection()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The jobs' contexts report their end while the jobs stop, so the sink goes after them.
    jobs.close();
    // No job runs any more, so nothing can be calling the writers when they are taken away.
    quelbrane_engine::setPackFolderWriter ({});
    setImportedFilesPlacement (nullptr);
    quelbrane_engine::ImportContext::setStateSink (nullptr);
    *liveSelf = nullptr;
    // The session deletes its preview pad before its collection.
    auto* session = Session::getInstance();
    // previewStart is destroyed as a member after this body and would then unregister from its
    // pad. If the session is gone or now has another preview pad, the old one may be deleted, so
    // it is told to leave it alone. Only addresses are compared here.
    if (previewStart != nullptr && (session == nullptr || session->getPreviewPadPart() != &previewStart->getPad()))
        previewStart->forgetPad();
}

// Ties each control number to a method. The input methods pass the same numbers on to
// runCommand(), so one set of numbers serves the controls and the switch in carryOut(). A
// DeletePack control with the value 12 calls deletePack (12), which becomes the command
// deletePackControl with the id 12.
void Collection::registerControls (DeviceMapper& mapper)
{
    using control::In;
    using control::Out;
    setControlIdentity (control::ControlFamily (familyByte), control::ControlInstance (instanceByte), "Collection");
    const auto number = [] (int n) { return control::ControlNumber (static_cast<std::uint16_t> (n)); };
    // The order of the library's own table; the path controls are bound to the variants
    // that open the chooser (a control carries no origin).
    registerControl (new control::StringMethodInputControl<Collection> (*this, &Collection::importFileFromControl),
                     number (importFileControl), "ImportFile", "Import file or directory", In, false);
    registerControl (new control::StringMethodInputControl<Collection> (*this, &Collection::importAndLoadFileFromControl),
                     number (importAndLoadFileControl), "ImportAndLoadFile", "Import And Load file or directory", In, false);
    registerControl (new control::StringMethodInputControl<Collection> (*this, &Collection::showRecordDetails),
                     number (showRecordDetailsControl), "ShowRecordDetails", "Show Record Details", In, false);
    registerControl (new control::TriggerMethodInputControl<Collection> (*this, &Collection::showNewPackDialog),
                     number (showNewPackDialogControl), "ShowNewPackDialog", "Show New Pack Dialog", In, false);
    registerControl (new control::StringMethodInputControl<Collection> (*this, &Collection::showPackDetails),
                     number (showPackDetailsControl), "ShowPackDetails", "Show Pack Details", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::deletePack), number (deletePackControl),
                     "DeletePack", "Delete Pack", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::exportPack), number (exportPackControl),
                     "ExportPack", "Export Pack", In, false);
    // The control's name is spelt as peers and mappings already send it.
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::deleteSessionRecording),
                     number (deleteSessionRecordingControl), "DeleteSessionRecorging", "Delete Session Recorging", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::duplicatePack),
                     number (duplicatePackControl), "DuplicatePack", "Duplicate Pack", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::resetPack), number (resetPackControl),
                     "ResetPack", "Reset Pack", In, false);
    registerControl (new control::StringMethodOutputControl<Collection> (*this, &Collection::getImportState),
                     number (importStateControl), "ImportState", "Import State", Out, false);
    // Read from the import state and not from a command; like the text above it, it is an output
    // only.
    registerControl (new control::LogicMethodOutputControl<Collection> (*this, &Collection::isImportRunning),
                     number (importRunningControl), "ImportRunning", "Import is Running", Out, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::deleteSampleTrack),
                     number (deleteSampleTrackControl), "DeleteSampleTrack", "Delete Sample Track", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::revealSampleTrack),
                     number (revealSampleTrackControl), "RevealSampleTrack", "Reveal Sample Track", In, false);
    registerControl (new control::StringMethodInputControl<Collection> (*this, &Collection::renamePack), number (renamePackControl),
                     "RenamePack", "Rename Pack", In, false);
    registerControl (new control::StringMethodInputControl<Collection> (*this, &Collection::newPackFromSession),
                     number (newPackFromSessionControl), "NewPackFromSession", "New Pack From Session", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::loadSampleSession),
                     number (loadSampleSessionControl), "LoadSampleSession", "Load Sample Session", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::previewSessionRecording),
                     number (previewSessionRecordingControl), "PreviewSessionRecording", "Preview Session Recording", In, false);
    registerControl (new control::IntegerMethodInputControl<Collection> (*this, &Collection::revealSessionRecording),
                     number (revealSessionRecordingControl), "RevealSessionRecording", "Reveal Session Recording", In, false);
    // Peers read the last problem here; setCommandProblem() also posts changes under the same
    // number.
    registerControl (new control::StringMethodOutputControl<Collection> (*this, &Collection::getCommandProblem),
                     number (commandProblemControl), "CommandProblem", "Command Problem", Out, false);
    // The centre is used only when it exists already, as in setCommandProblem().
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    mapper.addControlled (*this, familyByte, instanceByte);
}

//==============================================================================
void Collection::importFile (const juce::String& paths) { runCommand (importFileControl, -1, paths); }
void Collection::importAndLoadFile (const juce::String& paths) { runCommand (importAndLoadFileControl, -1, paths); }
// The text sent with the control is dropped: the files come from the chooser instead. The two
// command numbers used here belong to no control registered above.
void Collection::importFileFromControl (const juce::String&) { runCommand (importChosenFilesCommand, -1, {}); }
void Collection::importAndLoadFileFromControl (const juce::String&) { runCommand (importAndLoadChosenFilesCommand, -1, {}); }
void Collection::showRecordDetails (const juce::String& text) { runCommand (showRecordDetailsControl, -1, text); }
void Collection::showPackDetails (const juce::String& packIdText) { runCommand (showPackDetailsControl, -1, packIdText); }
void Collection::showNewPackDialog() { runCommand (showNewPackDialogControl, -1, {}); }
// Commands about one row carry its id and an empty text; those that work from a text carry -1 as
// the id. The 32-bit ids of the controls are widened to the 64 bits of the database here.
void Collection::duplicatePack (std::int32_t packId) { runCommand (duplicatePackControl, packId, {}); }
void Collection::resetPack (std::int32_t packId) { runCommand (resetPackControl, packId, {}); }
void Collection::exportPack (std::int32_t packId) { runCommand (exportPackControl, packId, {}); }
void Collection::deleteSampleTrack (std::int32_t trackId) { runCommand (deleteSampleTrackControl, trackId, {}); }
void Collection::deletePack (std::int32_t packId) { runCommand (deletePackControl, packId, {}); }
void Collection::revealSampleTrack (std::int32_t trackId) { runCommand (revealSampleTrackControl, trackId, {}); }
void Collection::deleteSessionRecording (std::int32_t recordingId) { runCommand (deleteSessionRecordingControl, recordingId, {}); }
void Collection::renamePack (const juce::String& json) { runCommand (renamePackControl, -1, json); }
void Collection::newPackFromSession (const juce::String& name) { runCommand (newPackFromSessionControl, -1, name); }
void Collection::loadSampleSession (std::int32_t sessionId) { runCommand (loadSampleSessionControl, sessionId, {}); }
void Collection::previewSessionRecording (std::int32_t recordingId) { runCommand (previewSessionRecordingControl, recordingId, {}); }
void Collection::revealSessionRecording (std::int32_t recordingId) { runCommand (revealSessionRecordingControl, recordingId, {}); }

// On the message thread the command is carried out before this returns, apart from what waits for
// an answer or a job. From another thread it returns at once, and the outcome shows only in the
// CommandProblem control and the dialogs.
void Collection::runCommand (int number, std::int64_t id, const juce::String& text)
{
    // Dialogs, the database's row objects and the session belong to the message thread: a
    // control, MIDI or script thread only hands the command over and never waits for it.
    // The centre and the mapper keep those threads out of this object once its teardown
    // begins; a message still queued then finds its weak reference cleared.
    // Stamped here, so a preview's stop asked after this command is known as later even
    // when the stop's own relay reaches the message thread first.
    const auto stamp = PreviewPad::takeRequestStamp();
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        carryOut (number, id, text, stamp);
        return;
    }
    // The queue takes ownership of the message and deletes it once it is handled.
    postMessage (new CommandMessage (number, id, text, stamp));
}

void Collection::handleMessage (const juce::Message& message)
{
    // Messages of any other type are ignored.
    if (const auto* command = dynamic_cast<const CommandMessage*> (&message))
        carryOut (command->number, command->id, command->text, command->stamp);
}

// The one place where a number becomes an action. Each command uses the id or the text it needs;
// the stamp matters only to the preview.
void Collection::carryOut (int number, std::int64_t id, const juce::String& text, std::uint64_t stamp)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (number)
    {
        case importFileControl: carryOutImport (text, false); break;
        case importAndLoadFileControl: carryOutImport (text, true); break;
        case importChosenFilesCommand: carryOutChosenImport (false); break;
        case importAndLoadChosenFilesCommand: carryOutChosenImport (true); break;
        case showRecordDetailsControl: dialogs.showRecordDetails (text); break;
        case showPackDetailsControl: carryOutShowPackDetails (text); break;
        // The held keys are read now, on the message thread, and not when the command was sent
        // from elsewhere.
        case showNewPackDialogControl: dialogs.showNewPackEditor (dialogs.getHeldKeys().ctrl); break;
        case duplicatePackControl: carryOutDuplicatePack (id); break;
        case resetPackControl: carryOutResetPack (id); break;
        case exportPackControl: carryOutExportPack (id); break;
        case deleteSampleTrackControl: carryOutDeleteSampleTrack (id); break;
        case deletePackControl: carryOutDeletePack (id); break;
        case revealSampleTrackControl: carryOutRevealSampleTrack (id); break;
        case deleteSessionRecordingControl: carryOutDeleteSessionRecording (id); break;
        case renamePackControl: carryOutRenamePack (text); break;
        case newPackFromSessionControl: carryOutNewPackFromSession (text); break;
        case loadSampleSessionControl: carryOutLoadSampleSession (id); break;
        case previewSessionRecordingControl: carryOutPreviewSessionRecording (id, stamp); break;
        case revealSessionRecordingControl: carryOutRevealSessionRecording (id); break;
        // An unknown number is ignored and leaves the last problem as it was.
        default: break;
    }
}

//==============================================================================
void Collection::carryOutImport (const juce::String& paths, bool loadWhenDone)
{
    // Nothing to import is not an error: the problem text stays and no dialog appears.
    if (paths.trim().isEmpty())
        return;
    bool started = false;
    {
        // The local context sets the running state at once; its end here clears it until
        // the job's copy reports its first step.
        quelbrane_engine::ImportContext context;
        context.refreshExisting = true;
        context.loadWhenDone = loadWhenDone;
        started = startImportPathJob (paths, context);
    }
    // The local context has ended by now. A started job counts as success here; how the import
    // itself goes is told by the import state, not by this command.
    if (! started)
    {
        reportProblem ("Import", "The import could not be started.");
        return;
    }
    commandSucceeded();
}

void Collection::carryOutChosenImport (bool loadWhenDone)
{
    // The chooser may answer long after this call, when the collection is gone; the callback
    // therefore holds the shared liveSelf and not this.
    dialogs.chooseFilesToImport ([target = liveSelf, loadWhenDone] (const juce::StringArray& paths) {
        JUCE_ASSERT_MESSAGE_THREAD
        auto* self = *target;
        // An empty list is a cancelled chooser and changes nothing.
        if (self == nullptr || paths.isEmpty())
            return;
        // A path holding "|" would be split as two: it is quoted, as the splitter reads it.
        juce::StringArray parts;
        // With the files /a/x|y.wav and /b/z.wav only the first is quoted, and the bar between the
        // two is then the only one that splits.
        for (const auto& path : paths)
            parts.add (path.containsChar ('|') ? path.quoted() : path);
        // From here on it is the same import as one asked for with paths.
        self->carryOutImport (parts.joinIntoString ("|"), loadWhenDone);
    });
}

void Collection::carryOutShowPackDetails (const juce::String& packIdText)
{
    // The id stays a text and is not checked here; the dialog side gets it as it came.
    dialogs.showPackDetails (dialogs.getHeldKeys().ctrl, packIdText);
}

//==============================================================================
void Collection::carryOutDuplicatePack (std::int64_t packId)
{
    // A missing database ends as a missing row. Once the item is there, db is known to be valid as
    // well, which the lines below and the other commands rely on.
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Duplicate pack", "There is no pack " + collection_commands::idText (packId) + ".");
        return;
    }
    samples::SamplePack pack (item);
    std::int64_t copyId = -1;
    juce::String failure;
    {
        // The name and the product id are chosen inside the transaction that takes them.
        samples::Database::Transaction transaction (*db);
        if (transaction.isOpen())
        {
            const auto newName = db->makeUniqueName (samples::SamplePack::tableName, pack.getName() + " copy");
            // These values replace the ones copied from the original. The empty resetFile matters
            // to reimportPack(), which then finds nothing to read again for the copy, and the new
            // product id keeps the copy apart from its original.
            copyId = newName.isEmpty() ? -1
                                       : pack.duplicate ({ { "name", newName },
                                                           { "isUser", true },
                                                           { "resetFile", juce::String() },
                                                           { "productId", makeUserProductId (*db, newName, duplicateProductIdPrefix) } });
            // A failed copy and a failed commit look the same afterwards: the id goes back to -1,
            // and a transaction without a commit is rolled back at the end of the block.
            if (copyId < 0 || ! transaction.commit())
                copyId = -1;
        }
        // The error is fetched inside the block, before the rollback runs.
        if (copyId < 0)
            failure = db->reportError ("Duplicate pack");
    }
    // Reported outside the block, so no transaction is open while the problem dialog is shown.
    if (copyId < 0)
    {
        reportProblem ("Duplicate pack", "The pack " + pack.getName() + " could not be copied: " + failure);
        return;
    }
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutResetPack (std::int64_t packId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Reset pack", "There is no pack " + collection_commands::idText (packId) + ".");
        return;
    }
    const samples::SamplePack pack (item);
    // Buttons count from 0 in the order given, so 0 is OK. With any other answer nothing happens
    // and the last problem text stays.
    ask ({ "Reset pack ?", "Are you sure you want to reset this sample pack? (" + pack.getName() + ")", { "OK", "Cancel" } },
         [packId] (Collection& self, int button) {
             if (button == 0)
                 self.reimportPack (packId);
         });
}

// Takes only the id and reads the pack again, since the question may have been open while the pack
// was changed or deleted.
void Collection::reimportPack (std::int64_t packId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Reset pack", "The pack " + collection_commands::idText (packId) + " is gone.");
        return;
    }
    const samples::SamplePack pack (item);
    const auto resetFiles = pack.getResetFiles();
    // A pack made here (a duplicate, a new pack) has nothing to be read again from.
    if (resetFiles.isEmpty())
    {
        commandSucceeded();
        return;
    }
    bool started = false;
    {
        quelbrane_engine::ImportContext context;
        context.refreshExisting = true;
        // The product id goes along so that the import works for the same product the pack belongs
        // to.
        context.productId = pack.getProductId();
        // The files are joined with the same bar that carryOutChosenImport() uses. An entry may
        // carry its own quotes, which askAboutTracks() takes off when it needs the plain path.
        started = startImportPathJob (resetFiles.joinIntoString ("|"), context);
    }
    // As with an import, success means that the job has started, not that the pack has been read.
    if (! started)
    {
        reportProblem ("Reset pack", "The pack could not be read again: the import could not be started.");
        return;
    }
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutExportPack (std::int64_t packId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Export pack", "There is no pack " + collection_commands::idText (packId) + ".");
        return;
    }
    // The context is made only once the archive is picked: a question or a save dialog left
    // open must not hold the import state on.
    auto choices = std::make_shared<ExportChoices>();
    // Holding Shift, Ctrl or Alt brings up three questions first; without them the export goes
    // straight to the save dialog with the default choices.
    const auto keys = dialogs.getHeldKeys();
    if (! (keys.shift || keys.ctrl || keys.alt))
    {
        askExportFile (packId, choices);
        return;
    }
    using Icon = CollectionDialogs::Question::Icon;
    // Each question is asked from the answer to the one before, so this method returns while the
    // first is still open. The choices are shared between the callbacks and outlive this call.
    ask ({ "Convert", "Convert AUDIO samples ?", { "Keep original", "Encode to OGG", "Encode to FLAC" }, Icon::question },
         [packId, choices] (Collection& self, int convert) {
             // Button 0 leaves the encoding empty and keeps the original audio, 1 gives ogg and 2
             // gives flac.
             choices->audioEncoding = convert == 0 ? "" : (convert == 1 ? "ogg" : "flac");
             self.ask ({ "Cleanup ?", "Cleanup filenames ?", { "OK", "Cancel" }, Icon::question },
                       [packId, choices] (Collection& self2, int cleanup) {
                           choices->cleanupFileNames = cleanup == 0;
                           self2.ask ({ "Pack Version ?", "Export Pack to version 1 ?", { "OK", "Cancel" }, Icon::question },
                                      [packId, choices] (Collection& self3, int version) {
                                          // Cancel does not stop the export: the version keeps its
                                          // default and the save dialog follows either way.
                                          if (version == 0)
                                              choices->packVersion = 1;
                                          self3.askExportFile (packId, choices);
                                      });
                       });
         });
}

// Reached with or without the questions, and the pack may have gone while they were open, so it is
// looked up again.
void Collection::askExportFile (std::int64_t packId, std::shared_ptr<ExportChoices> choices)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Export pack", "The pack " + collection_commands::idText (packId) + " is gone.");
        return;
    }
    const samples::SamplePack pack (item);
    // The edition decides the file type, which both the proposed name and the dialog's filter use.
    const auto extension = juce::String (db->getEdition().video ? ".qbxv" : ".qbxl");
    // Characters that a file name cannot hold are removed: a name like Bass/Drum would be proposed
    // as BassDrum.qbxl in an edition without video.
    const auto proposed = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (juce::File::createLegalFileName (pack.getNameWithoutGridSize()) + extension);
    // The save dialog answers later. An empty file means it was cancelled, and the command then
    // ends without a problem or a success.
    dialogs.chooseFileToSave ("Please choose save path", proposed, "*" + extension,
                              [target = liveSelf, packId, choices] (const juce::File& archive) {
                                  JUCE_ASSERT_MESSAGE_THREAD
                                  if (auto* self = *target; self != nullptr && archive != juce::File())
                                      self->startExport (packId, archive, *choices);
                              });
}

// The last step, and the only one that makes a context. The id is looked up once more because the
// save dialog may have been open for long.
void Collection::startExport (std::int64_t packId, const juce::File& archive, const ExportChoices& choices)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Export pack", "The pack " + collection_commands::idText (packId) + " is gone.");
        return;
    }
    const samples::SamplePack pack (item);
    const auto productId = pack.getProductId();
    bool started = false;
    {
        quelbrane_engine::ImportContext context;
        // The choices must be in the context before the job is started with it.
        context.audioEncoding = choices.audioEncoding;
        context.cleanupFileNames = choices.cleanupFileNames;
        context.packVersion = choices.packVersion;
        // A pack with a product id is exported through that id as a product; one without it is
        // exported by its row id.
        started = productId.isNotEmpty() ? startExportProductJob (archive, productId, context)
                                         : startExportPackJob (archive, packId, context);
    }
    // The block above has ended the local context before anything is reported.
    if (! started)
    {
        reportProblem ("Export pack", "The export could not be started.");
        return;
    }
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutDeleteSampleTrack (std::int64_t trackId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getTrackItem (trackId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Delete track", "There is no track " + collection_commands::idText (trackId) + ".");
        return;
    }
    // Only the name is needed here, for the question; the callback takes the id and not this
    // object.
    const samples::SampleTrack track (item);
    ask ({ "Delete sample track", "Are you sure you want to delete this sample track? (" + track.getName() + ")", { "OK", "Cancel" } },
         [trackId] (Collection& self, int button) {
             if (button == 0)
                 self.removeTrack (trackId);
         });
}

// Runs after the question was answered with OK. The track may have been removed by then, which is
// reported as gone and not as unknown.
void Collection::removeTrack (std::int64_t trackId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getTrackItem (trackId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Delete track", "The track " + collection_commands::idText (trackId) + " is gone.");
        return;
    }
    samples::SampleTrack track (item);
    // The row goes first; its files only once it is gone.
    if (! track.removeWith (true))
    {
        reportProblem ("Delete track", "The track " + track.getName() + " could not be deleted: " + db->reportError ("Delete track"));
        return;
    }
    commandSucceeded();
}

//==============================================================================
std::unique_ptr<SessionPackLibrary::ImportContext> Collection::beginImport()
{
    // Only a stand-alone token: importFile() below ignores it, because the job has done the import
    // already.
    return std::make_unique<SessionPackLibrary::ImportContext>();
}

std::int64_t Collection::importFile (SessionPackLibrary::ImportContext&, const juce::File& file)
{
    // The job imported the file already: the placement only needs its row.
    auto* db = getDatabase();
    if (db == nullptr)
        return -1;
    // Searched by the full path as the row stores it, so the file must be named in the same way as
    // when it was imported.
    const auto rows = db->selectItems (samples::SampleTrack::tableName, { { "filePath", file.getFullPathName() } });
    // With several rows for one path the first is taken; -1 tells the caller that the library does
    // not have the file.
    return rows.empty() || rows.front() == nullptr ? -1 : rows.front()->getId();
}

// The placement set in the constructor, called from job threads. It returns before anything is
// placed, and the file list is copied into the posted call.
void Collection::placeImportedFiles (const juce::StringArray& files, int group, int column, int row)
{
    if (files.isEmpty())
        return;
    // Pads belong to the message thread; the job's thread only hands the list over.
    juce::MessageManager::callAsync ([target = liveSelf, files, group, column, row] {
        // Both are looked up when the call runs: the collection or the session may have ended
        // since it was posted, and the files then stay in the library without a pad.
        auto* self = *target;
        auto* session = Session::getInstance();
        if (self != nullptr && session != nullptr)
            session->importFilesToGrid (*self, files, group, column, row, true);
    });
}

//==============================================================================
void Collection::carryOutDeletePack (std::int64_t packId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Delete pack", "There is no pack " + collection_commands::idText (packId) + ".");
        return;
    }
    const samples::SamplePack pack (item);
    // The first of two questions. OK deletes nothing yet; it leads on to what should happen to the
    // tracks.
    ask ({ "Delete pack", "Are you sure you want to delete this sample pack? (" + pack.getName() + ")", { "OK", "Cancel" } },
         [packId] (Collection& self, int button) {
             if (button == 0)
                 self.askAboutTracks (packId);
         });
}

void Collection::askAboutTracks (std::int64_t packId)
{
    // The pack is read again: it may have changed or gone while the question was open.
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Delete pack", "The pack " + collection_commands::idText (packId) + " is gone.");
        return;
    }
    const samples::SamplePack pack (item);
    const auto resetFiles = pack.getResetFiles();
    const auto& samplesCollection = samples::Collection::getInstance();
    // The folder for the current program version only, so packs from the folder of another version
    // do not count as installed with this one.
    const auto defaultPacksFolder = samplesCollection.getUserFolder()
                                        .getChildFile ("Samples")
                                        .getChildFile ("_default packs")
                                        .getChildFile (samplesCollection.getEdition().programVersion);
    // Only the first reset file is looked at. Its quotes come off first, and the test for an
    // absolute path comes before the File is made, which expects one. A pack without reset files
    // counts as the user's own.
    const bool installedWithProgram = ! resetFiles.isEmpty() && juce::File::isAbsolutePath (resetFiles[0].unquoted())
                                      && juce::File (resetFiles[0].unquoted()).isAChildOf (defaultPacksFolder);

    if (installedWithProgram)
    {
        // The program's own packs keep their files: they are installed again with it.
        ask ({ "Delete tracks", "Remove track files ?", { "Remove tracks from app", "Keep tracks" } },
             [packId] (Collection& self, int button) { self.removePack (packId, button == 0, false); });
        return;
    }
    // Button 0 passes true and false (rows go, files stay), 1 passes true twice (both go), and 2
    // passes false twice (tracks stay). For the installed packs above, the last value is false for
    // both buttons.
    ask ({ "Delete tracks", "Remove track files ?", { "Remove tracks from app only", "Delete tracks from disk", "Keep tracks" } },
         [packId] (Collection& self, int button) { self.removePack (packId, button == 0 || button == 1, button == 1); });
}

// The last step of the deletion, after both questions. The two flags are passed on to the pack's
// own removal, which handles its sessions and tracks.
void Collection::removePack (std::int64_t packId, bool removeTracks, bool deleteTrackFiles)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Delete pack", "The pack " + collection_commands::idText (packId) + " is gone.");
        return;
    }
    samples::SamplePack pack (item);
    bool failed = false;
    juce::String failure;
    {
        // One transaction around the whole removal: when the pack row itself cannot go, the
        // sessions and tracks removed before it come back, and no file is deleted (file
        // deletions wait for the outermost commit).
        samples::Database::Transaction transaction (*db);
        // The order matters: each part runs only if the one before it worked, so a removal that
        // failed is never committed.
        if (! transaction.isOpen() || ! pack.removeWith (removeTracks, deleteTrackFiles) || ! transaction.commit())
        {
            failed = true;
            // Fetched before the block ends and the rollback runs.
            failure = db->reportError ("Delete pack");
        }
    }
    // The transaction has ended here, so it is not held open behind the dialog.
    if (failed)
    {
        reportProblem ("Delete pack", "The pack " + pack.getName() + " could not be deleted: " + failure);
        return;
    }
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutRevealSampleTrack (std::int64_t trackId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getTrackItem (trackId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Reveal track", "There is no track " + collection_commands::idText (trackId) + ".");
        return;
    }
    const samples::SampleTrack track (item);
    const auto path = track.getFile();
    // Live sources have no file to show.
    if (path.startsWith ("syphon://") || path.startsWith ("device://"))
        return;
    // revealFile() reports its own problems, so only the success is left to say here.
    if (revealFile ("Reveal track", path))
        commandSucceeded();
}

void Collection::carryOutRevealSessionRecording (std::int64_t recordingId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getRecordingItem (recordingId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Reveal recording", "There is no recording " + collection_commands::idText (recordingId) + ".");
        return;
    }
    const samples::SessionRecording recording (item);
    const auto path = recording.getFilePath();
    // The element check comes first, so the folder test works on a path that cannot climb out.
    // With the folder /r, /r/a.wav passes, /r/../b.wav fails the first test and /other/a.wav the
    // second.
    if (! isRevealablePath (path) || ! juce::File (path).isAChildOf (samples::SessionRecording::getRecordingsFolder()))
    {
        reportProblem ("Reveal recording", "The recording's file lies outside the recordings folder: " + path);
        return;
    }
    if (revealFile ("Reveal recording", path))
        commandSucceeded();
}

// Returns true once the file has been handed over, not once it is visible. On false the problem
// has been reported already, so callers must not report it again.
bool Collection::revealFile (const juce::String& command, const juce::String& path)
{
    if (! isRevealablePath (path))
    {
        reportProblem (command, "This file cannot be shown: " + path);
        return false;
    }
    const juce::File file (path);
    // A folder fails this test as well as a missing file.
    if (! file.existsAsFile())
    {
        reportProblem (command, "The file is gone: " + path);
        return false;
    }
    PadFileActions::getCurrent().reveal (file);
    return true;
}

bool Collection::isRevealablePath (const juce::String& path)
{
    // "." and ".." could lead out of the folder checked; the rest is what the desktop's
    // opener may be handed.
    if (! juce::File::isAbsolutePath (path))
        return false;
    // Whole elements are compared, so a name like a..b is accepted. No quote characters are given,
    // so a quote in a name cannot hide a slash from the split.
    for (const auto& element : juce::StringArray::fromTokens (path, "/", {}))
        if (element == "." || element == "..")
            return false;
    return PadFileActions::canHandToDesktop (juce::File (path), false);
}

//==============================================================================
void Collection::carryOutDeleteSessionRecording (std::int64_t recordingId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getRecordingItem (recordingId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Delete recording", "There is no recording " + collection_commands::idText (recordingId) + ".");
        return;
    }
    const samples::SessionRecording recording (item);
    // The callback keeps the id and not the row object, which ends with this call.
    ask ({ "Delete recording ?", "Are you sure you want to delete this recording?(" + recording.getName() + ")", { "OK", "Cancel" } },
         [recordingId] (Collection& self, int button) {
             if (button == 0)
                 self.removeRecording (recordingId);
         });
}

// Runs after OK and reads the row again, as the recording may have been removed while the question
// was open.
void Collection::removeRecording (std::int64_t recordingId)
{
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getRecordingItem (recordingId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Delete recording", "The recording " + collection_commands::idText (recordingId) + " is gone.");
        return;
    }
    samples::SessionRecording recording (item);
    bool failed = false;
    juce::String failure;
    {
        // The files go only after the commit (the row's own removal arranges that); a
        // transaction left uncommitted rolls back and drops them.
        samples::Database::Transaction transaction (*db);
        // Stops at the first part that fails, so the commit is reached only after a complete
        // removal.
        if (! transaction.isOpen() || ! recording.remove() || ! transaction.commit())
        {
            failed = true;
            failure = db->reportError ("Delete recording");
        }
    }
    // Told after the block, when the rollback is over and the row is back.
    if (failed)
    {
        reportProblem ("Delete recording", "The recording " + recording.getName() + " could not be deleted: " + failure);
        return;
    }
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutRenamePack (const juce::String& json)
{
    // The text comes from a skin, a script or a remote peer.
    const auto request = core::GuardedJson::parse (json).value;
    // For example {"id": 12, "name": " Kit "} gives the pack 12 and the name Kit. Anything that is
    // no object, or whose id is no whole number, ends as -1.
    const auto packId = request.getDynamicObject() != nullptr && ! request.isArray() ? collection_commands::rowIdOf (request["id"]) : -1;
    const auto newName = request.getDynamicObject() != nullptr ? request["name"].toString().trim() : juce::String();
    // A name sent as a number would turn into a text without complaint, so its type is tested as
    // well. A name of blanks only is empty after the trim.
    if (packId < 0 || ! request["name"].isString() || newName.isEmpty())
    {
        reportProblem ("Rename pack", "The request is not an object with a pack id and a name.");
        return;
    }
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getPackItem (packId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Rename pack", "There is no pack " + collection_commands::idText (packId) + ".");
        return;
    }
    samples::SamplePack pack (item);
    // Nothing to write. Going on would look for a unique name while this pack itself still holds
    // the wanted one.
    if (pack.getName() == newName)
    {
        commandSucceeded();
        return;
    }
    bool failed = false;
    juce::String failure;
    {
        samples::Database::Transaction transaction (*db);
        // Chosen inside the transaction, so no other writer takes the name meanwhile.
        const auto uniqueName = transaction.isOpen() ? db->makeUniqueName (samples::SamplePack::tableName, newName) : juce::String();
        // An empty name means that no transaction was opened or that no free name was found. The
        // save is done here at once, so it falls within the transaction and goes with it.
        if (uniqueName.isEmpty() || ! pack.setName (uniqueName, false) || ! pack.saveNow() || ! transaction.commit())
        {
            failed = true;
            failure = db->reportError ("Rename pack");
        }
    }
    if (failed)
    {
        // A failed save left the row as it was; the object is dropped with its change.
        reportProblem ("Rename pack", "The pack could not be renamed: " + failure);
        return;
    }
    // The stored name can differ from the one asked for when that was already taken; this still
    // counts as success.
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutNewPackFromSession (const juce::String& name)
{
    auto* session = Session::getInstance();
    auto* db = getDatabase();
    // Each lookup depends on the one before, so a valid sessionItem below proves that the session,
    // the database and the pack are all there, and one test is enough.
    const auto packItem = session != nullptr && db != nullptr ? db->getPackItem (session->getLoadedPackId()) : nullptr;
    const auto sessionItem = packItem != nullptr ? db->getItem (samples::SampleSession::tableName, session->getLoadedSessionId()) : nullptr;
    if (sessionItem == nullptr)
    {
        reportProblem ("New pack", "No pack session is loaded.");
        return;
    }
    // What the performer changed last may still wait for its delayed save.
    if (! session->flushPendingSaves())
    {
        reportProblem ("New pack", "The loaded session could not be saved first: " + db->reportError ("New pack"));
        return;
    }

    const samples::SamplePack source (packItem);
    samples::SampleSession sourceSession (sessionItem);
    // A blank name falls back to the source: a pack called Kit gives Kit copy, which may still be
    // changed below to make it unique.
    const auto baseName = name.trim().isNotEmpty() ? name.trim() : source.getName() + " copy";

    std::int64_t newPackId = -1;
    juce::String failure;
    {
        samples::Database::Transaction transaction (*db);
        if (transaction.isOpen())
        {
            const auto uniqueName = db->makeUniqueName (samples::SamplePack::tableName, baseName);
            // The date is in whole seconds: 1,700,000,000,900 milliseconds become 1,700,000,000.
            // The musical settings come from the source pack, the name and the product id are new.
            juce::NamedValueSet values { { "name", uniqueName },
                                         { "dateAdded", collection_commands::rowIdVar (juce::Time::currentTimeMillis() / 1000) },
                                         { "version", 1.0 },
                                         { "bpm", source.getBpm() },
                                         { "quantize", source.getQuantize() },
                                         { "drumQuantize", source.getDrumQuantize() },
                                         { "isUser", true },
                                         { "productId", makeUserProductId (*db, uniqueName, quelbrane_engine::Session::userProductIdPrefix) } };
            // A source without a key leaves the column out, so no reference to a key that does not
            // exist is written.
            if (source.getKeyId() > 0)
                values.set ("keyId", collection_commands::rowIdVar (source.getKeyId()));
            // The pack row has to exist first, because the copied session refers to it by its id.
            newPackId = db->insertOrFail (samples::SamplePack::tableName, values);
            // The copy brings the session's grids, pads and column rows; a part that fails
            // rolls this transaction back whole.
            const auto newSessionId = newPackId >= 0 ? sourceSession.duplicate ({ { "samplePackId", collection_commands::rowIdVar (newPackId) },
                                                                                  { "isDefault", true } })
                                                     : -1;
            // Without its session the new pack would be of no use, so either both are committed or
            // neither is.
            if (newSessionId < 0 || ! transaction.commit())
                newPackId = -1;
        }
        // One test covers a transaction that never opened, a failed insert, a failed copy and a
        // failed commit.
        if (newPackId < 0)
            failure = db->reportError ("New pack");
    }
    if (newPackId < 0)
    {
        reportProblem ("New pack", "The pack could not be made: " + failure);
        return;
    }
    // Loaded only after the commit, so the session never gets the id of a pack that is rolled
    // back.
    session->loadSamplePack (newPackId);
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutLoadSampleSession (std::int64_t sessionId)
{
    auto* session = Session::getInstance();
    auto* db = getDatabase();
    const auto sessionItem = db != nullptr ? db->getItem (samples::SampleSession::tableName, sessionId) : nullptr;
    // The pack comes from the session's own row. A missing or odd value gives -1, and the session
    // is then reported as having no pack.
    const auto packId = sessionItem != nullptr ? collection_commands::rowIdOf (sessionItem->getValue ("samplePackId")) : -1;
    const auto packItem = packId >= 0 ? db->getPackItem (packId) : nullptr;
    if (session == nullptr || packItem == nullptr)
    {
        reportProblem ("Load session", "There is no session " + collection_commands::idText (sessionId) + " of a pack.");
        return;
    }
    samples::SamplePack pack (packItem);
    const samples::SampleSession chosen (sessionItem);
    // loadSamplePack() is told only the pack, so the chosen session is made its default first. The
    // choice is therefore stored and also holds for later loads.
    if (! pack.setDefaultSession (chosen))
    {
        reportProblem ("Load session", "The session could not be made the pack's default: " + db->reportError ("Load session"));
        return;
    }
    session->loadSamplePack (packId);
    commandSucceeded();
}

//==============================================================================
void Collection::carryOutPreviewSessionRecording (std::int64_t recordingId, std::uint64_t stamp)
{
    // Only starts the load and returns; the playing begins in startPreview() once the media is
    // there.
    auto* db = getDatabase();
    const auto item = db != nullptr ? db->getRecordingItem (recordingId) : nullptr;
    if (item == nullptr)
    {
        reportProblem ("Play recording", "There is no recording " + collection_commands::idText (recordingId) + ".");
        return;
    }
    const samples::SessionRecording recording (item);
    const auto path = recording.getFilePath();
    // Whether the path is absolute is tested first, since a File should not be made from a
    // relative one.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
    {
        reportProblem ("Play recording", "The file is gone: " + path);
        return;
    }
    auto* session = Session::getInstance();
    // Null when there is no session, no preview pad, or a part of another type.
    auto* preview = session != nullptr ? dynamic_cast<PreviewPad*> (session->getPreviewPadPart()) : nullptr;
    if (preview == nullptr)
    {
        reportProblem ("Play recording", "The program has no preview player.");
        return;
    }
    // The earlier start is dropped before the load, so it does not hear the news of this file. The
    // new one is made after loadMedia(), so it does not take what that call changes for a stop,
    // and the direct call below makes up for an end of the load it may have missed.
    previewStart.reset();
    preview->loadMedia (path);
    // Carries the stamp of the command, so that stops are measured against the moment the play was
    // asked for. The callback only posts startPreview() and does not play from inside the pad's
    // notification.
    previewStart = std::make_unique<PreviewStart> (*preview, path, stamp, [target = liveSelf, path] {
        juce::MessageManager::callAsync ([target, path] {
            if (auto* self = *target)
                self->startPreview (path);
        });
    });
    // A file already in memory may be in place at once.
    previewStart->mediaChanged (*preview);
    // The load has been asked for; a file that turns out to be unreadable does not show up here.
    commandSucceeded();
}

// Runs one round of the message thread after the load ended, and everything may have changed
// since: the session, the pad, its file or the wish to play. Each is checked again, and if one
// does not fit, nothing is played and nothing reported.
void Collection::startPreview (const juce::String& path)
{
    // Loading clears free play, and installing the media stops the pad: play starts only
    // once the media is in the processor.
    auto* session = Session::getInstance();
    auto* preview = session != nullptr ? dynamic_cast<PreviewPad*> (session->getPreviewPadPart()) : nullptr;
    auto* processor = preview != nullptr ? preview->getAudioProcessor() : nullptr;
    // A stop clicked while the file loaded holds.
    if (previewStart == nullptr || previewStart->isCancelled())
        return;
    // The path is compared once more because another preview may have been asked for between the
    // post and this call. Setting free play also ends the listening of previewStart through
    // freePlayChanged().
    if (processor != nullptr && processor->getMediaSource() != nullptr && preview->getMediaPath() == path)
        preview->setFreePlay (true);
}

//==============================================================================
void Collection::ask (CollectionDialogs::Question question, std::function<void (Collection&, int)> then)
{
    // The next step gets the collection as an argument once it is known to be alive. Callers
    // should use that argument and capture only ids or shared data, never this.
    dialogs.ask (question, [target = liveSelf, then = std::move (then)] (int button) {
        JUCE_ASSERT_MESSAGE_THREAD
        if (auto* self = *target)
            then (*self, button);
    });
}

void Collection::reportProblem (const juce::String& command, const juce::String& problem)
{
    // A problem goes to three places: the log, the control that peers can read, and the user's
    // dialog. The control is set before the dialog is called.
    juce::Logger::writeToLog ("Collection: " + command + ": " + problem);
    setCommandProblem (problem);
    dialogs.tellProblem (command, problem);
}

void Collection::commandSucceeded()
{
    // An empty text stands for no problem, so a success wipes out the failure of an earlier
    // command.
    setCommandProblem ({});
}

// Stores the text for getCommandProblem() and sends it to the control centre.
void Collection::setCommandProblem (const juce::String& text)
{
    {
        const std::lock_guard<std::mutex> lock (problemLock);
        // Successes in a row are sent only once. The same problem twice is sent twice, so that a
        // repeated failure is noticed.
        if (commandProblem == text && text.isEmpty())
            return;
        commandProblem = text;
    }
    // Sent after the lock is released: the mutex is not recursive, and whoever reacts by reading
    // the problem would otherwise wait for it forever.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->postControlState (control::ControlState (control::ControlAddress (control::ControlFamily (familyByte),
                                                                                  control::ControlInstance (instanceByte),
                                                                                  control::ControlSubIndex (0),
                                                                                  control::ControlNumber (commandProblemControl)),
                                                         control::ControlValue::string (text)));
}

juce::String Collection::getCommandProblem() const
{
    // Returns a copy made under the lock, since controls may be read on other threads than the one
    // that sets the text.
    const std::lock_guard<std::mutex> lock (problemLock);
    return commandProblem;
}

// Null when there is no library or it has no open database. The commands treat this like a row
// that is not there, and the library is never created from here.
samples::Database* Collection::getDatabase()
{
    auto* samplesCollection = samples::Collection::getInstanceWithoutCreating();
    return samplesCollection != nullptr ? samplesCollection->getDatabase() : nullptr;
}

//==============================================================================
int Collection::makeLibraryFolders (const juce::File& userFolder)
{
    // Returns how many fallback pictures were written, from 0 to 2. The folders are made first,
    // because the pictures go into two of them.
    const auto samplesFolder = userFolder.getChildFile ("Samples");
    const auto recordingsFolder = userFolder.getChildFile ("Recordings");
    // A folder that cannot be made is only logged, and the others are still tried.
    for (const auto& folder : { samplesFolder.getChildFile ("_downloads"), samplesFolder.getChildFile ("_artworks"),
                                recordingsFolder.getChildFile ("_artworks") })
        if (const auto made = folder.createDirectory(); made.failed())
            juce::Logger::writeToLog ("Collection: folder " + folder.getFullPathName() + " not made: " + made.getErrorMessage());

    int written = 0;
    juce::Image thumbnail;
    // The downloads folder gets no picture, only the two for artwork.
    for (const auto& folder : { samplesFolder.getChildFile ("_artworks"), recordingsFolder.getChildFile ("_artworks") })
    {
        const auto target = folder.getChildFile ("_thumb.png");
        // A picture already there is never replaced, and a folder that could not be made is passed
        // over.
        if (target.existsAsFile() || ! folder.isDirectory())
            continue;
        // The picture is decoded only when the first one is missing and then used for both
        // folders. A first start writes 2; a later one finds both and returns 0 without decoding
        // anything. If the picture cannot be had, trying the second folder would not help, so the
        // loop ends.
        if (! thumbnail.isValid() && ! (thumbnail = collection_commands::fallbackThumbnail()).isValid())
            return written;
        if (collection_commands::writePng (thumbnail, target))
            ++written;
        else
            juce::Logger::writeToLog ("Collection: fallback artwork " + target.getFullPathName() + " not written");
    }
    return written;
}
} // namespace quelbrane_engine
