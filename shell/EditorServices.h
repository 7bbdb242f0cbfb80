#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quelbrane_program
{
/** The pack library as the main editor reaches it: imports of pack and sample files, the
    question whether any import or export still runs, and the pack store's end. One call of
    `importPaths` is one import context: a job for each path in order, the paths to leave
    out, and the ignored files reported once at the end.

    The pack library plugs in here; until it does, the program's own answer imports nothing.
    Message thread. */
class PackImports
{
public:
    struct Options
    {
        /** The context's first option flag, which the collection's own import commands set too. */
        bool asCollectionImport = false;
        /** The second: each folder's "default.qbxl", "default.qbxv" and "default.json" are looked for. */
        bool readFolderDefaults = false;
        /** The imported pack is loaded once its job is done. */
        bool loadWhenDone = false;
    };

    virtual ~PackImports() = default;

    /** False when an import could not be done or started: the caller does not count the
        paths as imported. */
    virtual bool importPaths (const juce::Array<juce::File>& paths, const Options& options,
                              const juce::Array<juce::File>& leaveOut) = 0;
    virtual bool hasRunningJobs() const = 0;
    /** The pack store, when it exists, cancels its download and is deleted. */
    virtual void deleteStore() = 0;
    /** Whether pack and sample files (".qbxl", ".qbxv", ".zip") are imported; when not,
        nobody is asked about one. */
    virtual bool importsPackFiles() const { return true; }
};

/** Every question, alert, chooser and outside application the main editor opens: one seam
    so that tests answer them and nothing modal blocks a test. The program's own answers
    (`createStandardDialogs`) use JUCE's alert windows and file chooser with the program's
    look-and-feel. Message thread. */
class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;

    /** A modal OK/Cancel box with the information icon; true on OK. */
    virtual bool askOkCancel (const juce::String& title, const juce::String& message) = 0;
    /** A box with the question icon and the buttons "Yes" and "No" (texts already
        translated); `answered` is called on the message thread, true for "Yes". */
    virtual void askYesNoAsync (const juce::String& title, const juce::String& message, const juce::String& yes,
                                const juce::String& no, std::function<void (bool)> answered) = 0;
    /** The modal, always-on-top quit question with the warning icon: "Yes" (Return) and
        "No" (Escape); true for "Yes". */
    virtual bool askQuit (const juce::String& title, const juce::String& message, const juce::String& yes,
                          const juce::String& no) = 0;
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;
    /** Like a warning, with the information icon. */
    virtual void showInformation (const juce::String& title, const juce::String& message) = 0;
    /** A modal chooser of several files to open; empty when cancelled. */
    virtual juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::String& pattern) = 0;
    virtual void revealInFileBrowser (const juce::File& file) = 0;
    virtual void openInBrowser (const juce::URL& address) = 0;
};

std::unique_ptr<EditorDialogs> createStandardDialogs();

/** Makes the preferences window, and shows one of its pages by name ("Video",
    "Recording"). The window broadcasts a change as it goes away. The program's own
    (`createProgramPreferencesWindows`) makes a `PreferencesWindow`. Message thread. */
class PreferencesWindows
{
public:
    virtual ~PreferencesWindows() = default;

    /** Owned by the caller; null when there is no preferences window. */
    virtual std::unique_ptr<juce::TopLevelWindow> create() = 0;
    virtual void showPage (juce::TopLevelWindow& window, const juce::String& pageName) = 0;
    /** What the window broadcasts its going away with; null when it does not. */
    virtual juce::ChangeBroadcaster* getBroadcaster (juce::TopLevelWindow& window) = 0;
};
} // namespace quelbrane_program
