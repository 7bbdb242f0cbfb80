/*
 * Maps controller ids to files in one folder per kind and creates, loads and deletes the
 * controllers stored there. setRootFolder has to succeed first: until then getFolder returns an
 * empty file and loadControllers adds nothing. Creation draws an id, builds the controller on the
 * file named after it and then stores the id in the document. Folder table and id state are
 * guarded by separate mutexes.
 */
#include "control/controllers/ControllerFactory.h"

#include "control/controllers/ControllerKind.h"
#include "control/controllers/ControllerList.h"

#include <algorithm>

namespace control
{
namespace controllerfactory
{
constexpr const char* documentWildcard = "*.mappings;*.mappings.xml";

juce::String fileNameFor (uint32_t id)
{
    return juce::String (id) + ".mappings";
}
} // namespace controllerfactory

using namespace controllerfactory;

ControllerFactory::ControllerFactory()
{
    idSource.setSeedRandomly();
}

bool ControllerFactory::setRootFolder (const juce::File& root)
{
    const auto controllers = root.getChildFile ("Controllers");
    const auto keyboardFolder = controllers.getChildFile ("Keyboard");
    const auto midiFolder = controllers.getChildFile ("Midi");

    // Both folders are attempted before the result is judged, and the table changes only when both
    // exist, so it never holds one new and one old binding. The disk work is done before the lock
    // is taken.
    const bool keyboardMade = keyboardFolder.createDirectory().wasOk();
    const bool midiMade = midiFolder.createDirectory().wasOk();

    if (! (keyboardMade && midiMade))
        return false;

    const std::lock_guard<std::mutex> lock (foldersLock);
    folders[ControllerKind::keyboard] = keyboardFolder;
    folders[ControllerKind::midi] = midiFolder;
    return true;
}

juce::File ControllerFactory::getFolder (int kind) const
{
    const std::lock_guard<std::mutex> lock (foldersLock);
    const auto found = folders.find (kind);
    return found != folders.end() ? found->second : juce::File();
}

juce::File ControllerFactory::getControllerFile (int kind, uint32_t id) const
{
    const auto folder = getFolder (kind);
    return folder == juce::File() ? juce::File() : folder.getChildFile (fileNameFor (id));
}

uint32_t ControllerFactory::newControllerId()
{
    // Copying the folders lets the first lock go before the second is taken, so the two cannot
    // deadlock and the file checks below do not block getFolder.
    std::vector<juce::File> boundFolders;
    {
        const std::lock_guard<std::mutex> lock (foldersLock);
        for (const auto& [kind, folder] : folders)
            boundFolders.push_back (folder);
    }

    // One generator for the process rather than one seeded per call with the time:
    // calls within one millisecond would draw the same id, and the second
    // controller's file would overwrite the first's.
    const std::lock_guard<std::mutex> lock (idsLock);
    for (;;)
    {
        // The cast maps negative numbers to the upper half of the unsigned range: -1 becomes
        // 4294967295.
        const auto id = (uint32_t) idSource.nextInt();
        if (! isIdTaken (id, boundFolders))
        {
            // Recorded under the same lock as the check, so two threads cannot both find an id
            // free and take it.
            issuedIds.insert (id);
            return id;
        }
    }
}

void ControllerFactory::setIdSeed (int64_t seed)
{
    const std::lock_guard<std::mutex> lock (idsLock);
    idSource.setSeed (seed);
}

bool ControllerFactory::isIdTaken (uint32_t id, const std::vector<juce::File>& boundFolders) const
{
    // The set covers controllers whose file has not been written yet, which the disk check below
    // cannot see.
    if (issuedIds.count (id) != 0)
        return true;

    for (const auto& folder : boundFolders)
    {
        // Every bound folder is searched, whatever the kind. For id 7 the names tried are
        // "7.mappings" and "7.mappings.xml", as only the last extension is replaced.
        const auto file = folder.getChildFile (fileNameFor (id));
        if (file.exists() || file.withFileExtension ("mappings.xml").exists())
            return true;
    }
    return false;
}

core::Ref<CustomController> ControllerFactory::createController (int kind)
{
    const auto id = newControllerId();
    core::Ref<CustomController> controller (new CustomController (getControllerFile (kind, id), kind, false));
    controller->getDocument().setId (id);
    return controller;
}

core::Ref<CustomController> ControllerFactory::createController (int kind, const ControllerInfo& info,
                                                                 const juce::XmlElement* mappings)
{
    auto controller = createController (kind);
    auto& document = controller->getDocument();
    // setInfo also starts the delayed save. After a successful saveNow the changed flag is clear
    // and the timer finds nothing to do; after a failed one the flag stays set and the timer tries
    // again.
    document.setInfo (info);
    if (mappings != nullptr)
        document.setMappings (*mappings);
    document.saveNow (false);
    return controller;
}

void ControllerFactory::loadControllers (int kind, ControllerList& list)
{
    const auto folder = getFolder (kind);
    if (folder == juce::File())
        return;

    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, documentWildcard, juce::File::findFiles))
        files.add (entry.getFile());
    // Directory order differs between file systems; renumbering must not.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        // Natural order compares digit runs as numbers, so "9.mappings" comes before
        // "10.mappings".
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });

    for (const auto& file : files)
    {
        core::Ref<CustomController> controller (new CustomController (file, ControllerKind::none, true));
        auto& document = controller->getDocument();
        // load runs only when the header names the wanted kind. A file of another kind is skipped
        // silently unless its document reports a refusal.
        if (document.getKind() == kind && document.load())
            list.add (controller, false, true, false);
        else if (document.getRefusal().isNotEmpty())
            juce::Logger::writeToLog ("Controller document left out (" + document.getRefusal() + "): " + file.getFullPathName());
    }
}

core::Ref<BuiltinController> ControllerFactory::createBuiltinController (const void* text, size_t size)
{
    return core::Ref<BuiltinController> (new BuiltinController (text, size));
}

bool ControllerFactory::deleteController (Controller& controller)
{
    auto* custom = dynamic_cast<CustomController*> (&controller);
    if (custom == nullptr)
        return false;

    auto& document = custom->getDocument();
    // A file that was never written counts as deleted, since JUCE's deleteFile succeeds on a
    // missing path.
    if (! document.getFile().deleteFile())
        return false;

    // Done only after the deletion worked; otherwise a waiting save could write the file again.
    document.forgetFile();
    return true;
}
} // namespace control
