#pragma once

#include "control/controllers/Controller.h"
#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace control
{
class ControllerList;

/** Makes controllers and knows where the user's controller documents live:
    one folder per controller kind (0 keyboard, 1 MIDI) under the program's
    data folder, one "<id>.mappings" file per controller.

    New controller ids are drawn at random and are never one this factory has
    handed out before in this process, nor one whose file exists in a
    controller folder, so no new controller can take over another's file.

    A process-wide service (core::Singleton): created on first use (the
    program's start-up sets its root folder) and deleted with JUCE's other
    shut-down objects when the program ends. The folder table and the id
    source have a lock each (never held together), so folders and ids may be
    asked for on any thread; controllers and their documents are made and used
    on the message thread. */
class ControllerFactory : public core::Singleton<ControllerFactory>
{
public:
    /** Creates root/"Controllers"/"Keyboard" and root/"Controllers"/"Midi";
        only when both exist afterwards are kind 0 and kind 1 bound to them
        (true). On failure the bindings stay as they were (false). */
    bool setRootFolder (const juce::File& root);

    /** The folder bound to the kind; an empty file when none is bound. */
    juce::File getFolder (int kind) const;

    /** The kind's folder's child "<id>.mappings" (id in unsigned decimal); an
        empty file when no folder is bound to the kind. */
    juce::File getControllerFile (int kind, uint32_t id) const;

    /** A random id not handed out before by this factory and not naming a file
        ("<id>.mappings" or "<id>.mappings.xml") in any controller folder. */
    uint32_t newControllerId();

    /** A new user controller of the kind with a fresh id, on its file (not
        written yet). */
    core::Ref<CustomController> createController (int kind);
    /** The same, with the info and, when given, a copy of the mappings; the
        document is written at once. */
    core::Ref<CustomController> createController (int kind, const ControllerInfo& info, const juce::XmlElement* mappings);

    /** Adds to the list every document of the kind in the kind's folder
        ("*.mappings" and "*.mappings.xml", in file-name order) that loads in
        full, each with hidden false, save-if-renumbered true and no grouping.
        Each file's kind is read first; only files of the kind are read fully.
        A file that is refused (unreadable, damaged, hostile) is left out and
        the reason is written to JUCE's log with the file's path. */
    void loadControllers (int kind, ControllerList& list);

    /** A built-in controller read from document text compiled into the program. */
    core::Ref<BuiltinController> createBuiltinController (const void* text, size_t size);

    /** Deletes a user controller's file; the document then has no file and no
        pending change. False for built-in controllers and when the file could
        not be deleted. */
    bool deleteController (Controller& controller);

    /** Makes the id sequence repeatable (tests); ids already handed out stay taken. */
    void setIdSeed (int64_t seed);

private:
    friend class core::Singleton<ControllerFactory>;
    ControllerFactory();

    bool isIdTaken (uint32_t id, const std::vector<juce::File>& boundFolders) const;

    mutable std::mutex foldersLock;
    std::map<int, juce::File> folders;

    std::mutex idsLock;
    juce::Random idSource;
    std::set<uint32_t> issuedIds;
};
} // namespace control
