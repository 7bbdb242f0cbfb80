/*
 * Implements the script functions for console output, dialogs, environment queries and timers, and
 * puts the global functions on each new script context. The installer walks the function table,
 * asks bodyFor for a body and registers what it finds. A body reads its arguments through
 * ScriptCall, copies the shared services under servicesLock, and works on that copy with the lock
 * released. Work that belongs to the message thread goes through three helpers, which differ in
 * what they do when that thread is itself waiting for a script: refuse, post for later, or read in
 * place.
 */
#include "skin/scripting/ScriptFunctions.h"

#include "framework/program/FeatureSwitches.h"
#include "framework/program/Program.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptComponentObjects.h"
#include "skin/scripting/ScriptFunctionsData.h"
#include "skin/scripting/ScriptFunctionsTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <v8.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace sorvane
{
namespace
{
constexpr int scriptOutputLevel = 1;
constexpr int defaultLogStackDepth = 8;
// Besides being the upper limit, this is the depth logStack falls back to for a number it cannot
// use.
constexpr int maxLogStackDepth = 100;
constexpr int assertStackDepth = 10;

//==============================================================================
std::mutex servicesLock;

// Built on first use, so the default dialogs exist before anyone sets services. The reference is
// to the shared object itself: hold servicesLock for as long as it is used.
ScriptFunctionServices& storedServices()
{
    static ScriptFunctionServices services;
    return services;
}

// Returns a copy, so the lock is free again before a service runs. A dialog may stay open for
// minutes without blocking setScriptFunctionServices, and a replacement made meanwhile does not
// destroy the function being called.
ScriptFunctionServices currentServices()
{
    const std::lock_guard<std::mutex> guard (servicesLock);
    return storedServices();
}

// Null when no manager exists. Asking never creates one, so callers need an answer of their own
// for that case.
GuiActionManager* manager()
{
    return GuiActionManager::getInstanceWithoutCreating();
}

// Without a manager there is no console to write to, and the text is dropped.
void write (const juce::String& text, int level)
{
    if (auto* m = manager())
        m->report (text, level);
}

/** Runs `call` on the message thread and waits for it, bounded. While the message thread
    waits for a script nothing is run (it could not answer), and false comes back. */
bool runOnMessageThread (const std::function<void()>& call, const juce::String& what)
{
    // Already on the message thread: waiting for that same thread would never end, so the call is
    // made directly.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        call();
        return true;
    }
    auto* m = manager();
    return m != nullptr && m->invokeOnMessageThread (call, what);
}

/** Changes that the message thread owns (focus, modal state) and that need no answer: made
    there, waiting when it can answer; posted for after its wait when it cannot. */
void changeOnMessageThread (std::function<void()> change, const juce::String& what)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        change();
        return;
    }
    // The waiting state is tested first, so that a change which would be refused goes straight to
    // the queue. The change is moved from only in the last step, which keeps it whole for posting
    // when the invocation fails.
    auto* m = manager();
    if (m != nullptr && ! m->isMessageThreadWaiting() && m->invokeOnMessageThread (change, what))
        return;
    juce::MessageManager::callAsync (std::move (change));
}

/** Reads state that the message thread owns. While the message thread is parked in its wait
    for this script it changes nothing, so the state is read here. */
bool readOnMessageThread (const std::function<bool()>& read, const juce::String& what)
{
    auto* m = manager();
    if (juce::MessageManager::existsAndIsCurrentThread() || m == nullptr || m->isMessageThreadWaiting())
        return read();
    // The wait is bounded, so the lambda shares ownership of the answer and holds its own copy of
    // the reader: a run that comes late still writes to live memory. A read that could not be made
    // answers false, as a negative one does.
    auto answer = std::make_shared<std::atomic<bool>> (false);
    if (! m->invokeOnMessageThread ([answer, read] { answer->store (read()); }, what))
        return false;
    return answer->load();
}

//==============================================================================
// Console and diagnostics

void help (ScriptCall& call)
{
    // An explicit undefined counts as no name, so help() and help(undefined) both print the list.
    // Any other value is looked up by its text.
    const auto& registry = ScriptFunctionRegistry::getInstance();
    const auto lines = call.isUndefined (0) ? registry.getListingLines() : registry.getHelpLines (call.getText (0));
    for (const auto& line : lines)
        write (line, scriptOutputLevel);
}

// Arguments are converted from left to right before anything is written, so one call gives one
// console text: log("a", 1) writes "a 1", and log() writes an empty one.
void log (ScriptCall& call)
{
    juce::StringArray texts;
    for (int i = 0; i < call.getNumArguments(); ++i)
        texts.add (call.getText (i));
    write (texts.joinIntoString (" "), scriptOutputLevel);
}

// Accepts any arguments and reads none of them, so no toString of an argument runs.
void dbg (ScriptCall&)
{
}

juce::String callStackText (int frames)
{
    auto* m = manager();
    return m != nullptr ? m->getCallStackText (frames) : juce::String();
}

// A missing argument is falsy, so assert() without one fails. A failure is reported but not
// thrown: the script carries on after the call.
void assertTest (ScriptCall& call)
{
    if (call.getBool (0))
        return;
    const auto stack = callStackText (assertStackDepth);
    write ("Assertion faillure:\n" + stack, GuiActionManager::errorLevel);
    // The box opens after this call may have returned, hence the copies of the function and the
    // stack text in the lambda. Posting it also keeps a failing assertion from holding up the
    // script.
    if (auto show = currentServices().dialogs.showAssertion)
        juce::MessageManager::callAsync ([show, stack] { show ("Assertion faillure", stack); });
}

void logStack (ScriptCall& call)
{
    // The default of 8 holds only when the argument is left out. An explicit undefined is given,
    // becomes NaN and so selects 100, as do -1 and 250; 2.9 is cut to 2. The range test comes
    // before the cast because casting NaN or an oversized double to int is undefined behaviour.
    int depth = defaultLogStackDepth;
    if (call.isGiven (0))
    {
        const auto number = call.getNumber (0);
        depth = (std::isnan (number) || number < 0.0 || number > maxLogStackDepth) ? maxLogStackDepth
                                                                                   : static_cast<int> (number);
    }
    write (GuiActionManager::callStackHeader + callStackText (depth), scriptOutputLevel);
}

//==============================================================================
// Dialogs: shown on the message thread while this script waits.

void alert (ScriptCall& call)
{
    // The outcome of the hop is not looked at: the script gets undefined whether the box was
    // shown, refused or has no presenter.
    const auto message = call.getText (0);
    const auto show = currentServices().dialogs.alert;
    if (show)
        runOnMessageThread ([show, message] { show (message); }, "alert");
}

// The match is exact and case-sensitive. Other texts, including the "undefined" of an omitted
// argument, give a box without an icon.
ScriptDialogPresenter::Icon iconNamed (const juce::String& name)
{
    if (name == "NoIcon")
        return ScriptDialogPresenter::noIcon;
    if (name == "QuestionIcon")
        return ScriptDialogPresenter::questionIcon;
    if (name == "WarningIcon")
        return ScriptDialogPresenter::warningIcon;
    if (name == "InfoIcon")
        return ScriptDialogPresenter::infoIcon;
    return ScriptDialogPresenter::noIcon;
}

void yesNoAlert (ScriptCall& call)
{
    const auto title = call.getText (0), message = call.getText (1);
    const auto icon = iconNamed (call.getText (2));
    const auto show = currentServices().dialogs.yesNo;
    // Starts as false, so a missing presenter or a refused call reads as Cancel. It is shared with
    // the lambda because the wait for the message thread is bounded.
    auto chosen = std::make_shared<std::atomic<bool>> (false);
    if (show)
        runOnMessageThread ([show, chosen, title, message, icon] { chosen->store (show (title, message, icon)); },
                            "yesNoAlert");
    call.returnBool (chosen->load());
}

void prompt (ScriptCall& call)
{
    const auto title = call.getText (0), message = call.getText (1), defaultText = call.getText (2);
    const auto show = currentServices().dialogs.prompt;
    // Written on the message thread before the wait ends, read here after it.
    auto answer = std::make_shared<juce::String>();
    // Cancel, a refused call and OK on an empty editor all reach the script as the empty text; it
    // cannot tell them apart.
    if (show)
        runOnMessageThread (
            [show, answer, title, message, defaultText] {
                *answer = show (title, message, defaultText).value_or (juce::String());
            },
            "prompt");
    call.returnText (*answer);
}

/** The parent folder of `path` when the path is given and that folder exists; else home. */
juce::File startFolderFor (const juce::String& path)
{
    // The absolute-path test comes first because juce::File expects a full path. "/kits/a.wav"
    // starts in "/kits" when that folder exists; "a.wav" starts in the home folder.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
    {
        const auto parent = juce::File (path).getParentDirectory();
        if (parent.isDirectory())
            return parent;
    }
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void fileChooser (ScriptCall& call)
{
    const auto title = juce::translate (call.getText (0));
    // An omitted path or pattern list reads as empty: the home folder, every file.
    const auto path = call.isUndefined (1) ? juce::String() : call.getText (1);
    const auto patterns = call.isUndefined (2) ? juce::String() : call.getText (2);
    const auto choose = currentServices().dialogs.chooseFile;
    auto chosen = std::make_shared<std::optional<juce::String>>();
    // The start folder is worked out inside the lambda, so its disk check runs on the message
    // thread just before the chooser opens.
    if (choose)
        runOnMessageThread (
            [choose, chosen, title, path, patterns] { *chosen = choose (title, startFolderFor (path), patterns); },
            "fileChooser");
    // With nothing chosen no result is set and the script sees undefined, unlike prompt, which
    // answers with the empty text.
    if (chosen->has_value())
        call.returnText (**chosen);
}

//==============================================================================
// Environment

void getTempFilePath (ScriptCall& call)
{
    // Picks a name and leaves creating the file to the caller. The random stem contains no dot, so
    // setting the extension adds to it and replaces nothing: "wav" gives a name such as
    // temp_1a2b3c.wav. The loop draws again while the name is taken.
    const auto ending = call.getText (0);
    const auto folder = getScriptTempFolder();
    juce::File file;
    do
        file = folder.getChildFile ("temp_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()))
                   .withFileExtension (ending);
    while (file.exists());
    call.returnText (file.getFullPathName());
}

// The running program's own switches come before the process-wide record. hasFeature gets here
// only when no query service is set, so a service replaces both.
bool programHasFeature (const juce::String& name)
{
    if (auto* program = program::Program::getInstance())
        return program->getFeatureSwitches().isEnabled (name);
    return program::FeatureSwitches::getInstance().isEnabled (name);
}

void hasFeature (ScriptCall& call)
{
    const auto name = call.getText (0);
    const auto query = currentServices().hasFeature;
    call.returnBool (query ? query (name) : programHasFeature (name));
}

/** loadFileOnPad(column, row, path): the empty text when the program took the dropped
    file, otherwise why it did not. */
void loadFileOnPad (ScriptCall& call)
{
    const auto load = currentServices().loadFileOnPad;
    const auto column = call.getInt (0);
    const auto row = call.getInt (1);
    const auto path = call.getText (2);
    // Without a loader the refusal text is returned rather than the empty text, which a script
    // would take for success.
    call.returnText (load ? load (column, row, path) : juce::String (ScriptFunctionServices::fileRefusedText));
}

/** answerProgramQuestion(token, button): the page's answer to a question of the program. */
void answerProgramQuestion (ScriptCall& call)
{
    const auto token = call.getText (0);
    const auto button = call.getInt (1);
    if (const auto answer = currentServices().answerProgramQuestion)
        answer (token, button);
}

/** postNotice(kind, title, text): a notice of the page's own, shown and logged as the
    program's are. */
void postNotice (ScriptCall& call)
{
    const auto kind = call.getText (0);
    const auto title = call.getText (1);
    const auto text = call.getText (2);
    // The console fallback has no place for the kind: an "info" notice titled "Pad" with the text
    // "full" is written as "Notice: Pad: full" at warning level too.
    if (const auto post = currentServices().postNotice)
        post (kind, title, text);
    else
        write ("Notice: " + title + ": " + text, GuiActionManager::warningLevel);
}

void getMonitorCount (ScriptCall& call)
{
    auto* m = manager();
    if (m == nullptr)
    {
        // With no manager to ask, one monitor is assumed.
        call.returnNumber (1);
        return;
    }
    // JUCE keeps its display list current but tells no one of a change: the count is taken
    // again at each call, on the message thread that owns the list (the last count when it
    // cannot be asked).
    readOnMessageThread ([m] { m->displayConfigurationChanged(); return true; }, "getMonitorCount");
    call.returnNumber (m->getMonitorCount());
}

void giveAwayFocus (ScriptCall&)
{
    changeOnMessageThread ([] { juce::Component::unfocusAllComponents(); }, "giveAwayFocus");
}

void isModalComponentPresent (ScriptCall& call)
{
    // Index 0 is the frontmost modal component, so a null there means that none is modal. When the
    // message thread cannot be asked the answer is false.
    call.returnBool (readOnMessageThread ([] { return juce::Component::getCurrentlyModalComponent (0) != nullptr; },
                                          "isModalComponentPresent"));
}

void exitModalState (ScriptCall&)
{
    changeOnMessageThread (
        [] {
            // The modal component is looked up when the change runs, not when the script asks: a
            // posted change may run later, when another component is modal or none is. The -1
            // becomes the result of its modal state.
            if (auto* modal = juce::Component::getCurrentlyModalComponent (0))
                modal->exitModalState (-1);
        },
        "exitModalState");
}

void isCopyModifierKeyDown (ScriptCall& call)
{
    // Reads the modifier state JUCE last recorded from its events, not the keyboard itself.
    call.returnBool (readOnMessageThread ([] { return juce::ModifierKeys::currentModifiers.isCtrlDown(); },
                                          "isCopyModifierKeyDown"));
}

void setActiveTouchbar (ScriptCall& call)
{
    // There are no touch bars here: the name is read, as every argument is, and goes nowhere.
    call.getText (0);
}

void getActiveTouchbar (ScriptCall& call)
{
    // The empty text stands for "no touch bar active"; without a manager or a layout manager the
    // result stays undefined.
    auto* m = manager();
    if (m != nullptr && m->getLayoutManager() != nullptr)
        call.returnText ({});
}

//==============================================================================
// Timers

void setTimeout (ScriptCall& call)
{
    // The code is taken as text, so a function passed here arrives as its source and loses the
    // variables it closed over. The script receives the id that clearTimeout takes; without a
    // manager it receives undefined.
    auto* m = manager();
    if (m == nullptr)
        return;
    juce::String unusedResult;
    call.returnNumber (m->executeScript (call.getText (0), unusedResult, {}, call.getInt (1), false));
}

void clearTimeout (ScriptCall& call)
{
    // An omitted id converts to 0 and is passed on as such; judging whether an id is known is left
    // to the manager.
    if (auto* m = manager())
        m->clearTimeout (call.getInt (0));
}

//==============================================================================
struct InstalledFunction
{
    const char* name;
    ScriptFunction body;
};

// The order here has no effect on scripts, since installation follows the function table. A new
// function needs an entry in that table as well: a name found only here is never put on the global
// object.
const InstalledFunction installedFunctions[] = {
    { "help", &help },
    { "alert", &alert },
    { "yesNoAlert", &yesNoAlert },
    { "prompt", &prompt },
    { "log", &log },
    { "dbg", &dbg },
    { "getTempFilePath", &getTempFilePath },
    { "hasFeature", &hasFeature },
    { "loadFileOnPad", &loadFileOnPad },
    { "answerProgramQuestion", &answerProgramQuestion },
    { "postNotice", &postNotice },
    { "assert", &assertTest },
    { "logStack", &logStack },
    { "getMonitorCount", &getMonitorCount },
    { "giveAwayFocus", &giveAwayFocus },
    { "fileChooser", &fileChooser },
    { "setTimeout", &setTimeout },
    { "clearTimeout", &clearTimeout },
    { "isModalComponentPresent", &isModalComponentPresent },
    { "exitModalState", &exitModalState },
    { "isCopyModifierKeyDown", &isCopyModifierKeyDown },
    { "setActiveTouchbar", &setActiveTouchbar },
    { "getActiveTouchbar", &getActiveTouchbar },
};

// The sources are asked in a fixed order and the first match wins, so a name in the list above
// hides the same name further down. "setSettingValue", for example, is not listed above and comes
// from the data functions. Null means that no source has a body.
ScriptFunction bodyFor (const juce::String& name)
{
    for (const auto& function : installedFunctions)
        if (name == function.name)
            return function.body;
    if (auto body = findDataAndControlFunction (name))
        return body;
    if (auto body = component_objects::findComponentFunction (name))
        return body;
    return findTreeFunction (name);
}
} // namespace

//==============================================================================
ScriptDialogPresenter ScriptDialogPresenter::makeDefault()
{
    ScriptDialogPresenter presenter;
    presenter.alert = [] (const juce::String& message) {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Alert", message);
    };
    // The cast relies on Icon having the same numbers as juce::MessageBoxIconType (none 0,
    // question 1, warning 2, info 3). Keep the two in step when changing either.
    presenter.yesNo = [] (const juce::String& title, const juce::String& message, Icon icon) {
        return juce::AlertWindow::showOkCancelBox (static_cast<juce::MessageBoxIconType> (icon), title, message);
    };
    presenter.prompt = [] (const juce::String& title, const juce::String& message,
                           const juce::String& defaultText) -> std::optional<juce::String> {
        // The window lives on the stack for the length of its modal loop, so the text must be
        // fetched before returning. Only the exit value 1 of "OK" yields a text; 0 from "Cancel"
        // or any other value, such as the -1 of exitModalState, counts as cancelled.
        juce::AlertWindow window (title, message, juce::MessageBoxIconType::NoIcon);
        window.addTextEditor ("NameEditor", defaultText);
        window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        if (window.runModalLoop() == 1)
            return window.getTextEditorContents ("NameEditor");
        return std::nullopt;
    };
    presenter.chooseFile = [] (const juce::String& title, const juce::File& startFolder,
                               const juce::String& patterns) -> std::optional<juce::String> {
        // The two flags ask for the native chooser and keep file packages from being treated as
        // folders.
        juce::FileChooser chooser (title, startFolder, patterns, true, false);
        if (chooser.browseForFileToOpen())
            return chooser.getResult().getFullPathName();
        return std::nullopt;
    };
    presenter.showAssertion = [] (const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };
    return presenter;
}

// Takes the same lock as currentServices, so a reader sees either the old set or the new one,
// never a mixture. Calls already under way finish with the copy they took.
void setScriptFunctionServices (ScriptFunctionServices services)
{
    const std::lock_guard<std::mutex> guard (servicesLock);
    storedServices() = std::move (services);
}

void resetScriptFunctionServices()
{
    // An empty initialiser means the member defaults: JUCE's dialogs, and empty functions for the
    // rest, which select the built-in fallbacks.
    setScriptFunctionServices ({});
}

void installScriptFunctions (GuiActionManager& target)
{
    // The lambda captures nothing, so the manager keeps no reference to the target or to anything
    // else that could go out of scope before the next context is made.
    target.setGlobalFunctionInstaller ([] (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global) {
        installScriptFunctionsOn (isolate, global);
    });
}

void installScriptFunctionsOn (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global)
{
    // Both branches record the texts, so the registry fills in table order and help() also lists a
    // function that has no body.
    for (const auto& entry : getScriptFunctionTable())
    {
        if (auto body = bodyFor (entry.name))
            registerScriptFunction (isolate, global, body, entry.name, entry.signature, entry.help);
        else
            registerScriptFunctionTexts (entry.name, entry.signature, entry.help);
    }
}

// Worked out from the table and the body lookup rather than from what was registered, so it needs
// no context and gives the same names before the first one is made.
juce::StringArray getInstalledScriptFunctionNames()
{
    juce::StringArray names;
    for (const auto& entry : getScriptFunctionTable())
        if (bodyFor (entry.name) != nullptr)
            names.add (entry.name);
    return names;
}

juce::File getScriptTempFolder()
{
    // Names handed out in the shared temporary folder could be taken first by another user
    // (a link to one of this user's files): in a folder only this user may enter, they
    // cannot.
    static std::mutex lock;
    static juce::File folder;
    const std::lock_guard<std::mutex> guard (lock);
    // True on the first call, when the file is still empty, and again if the folder has been
    // deleted since; in both cases a new one is made. The static lock keeps two threads from
    // making one each.
    if (! folder.isDirectory())
    {
        const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("quelbrane-scripts-XXXXXX")
                                 .getFullPathName();
        // mkdtemp replaces the six X in place and needs a writable, terminated buffer. The block
        // is zeroed and one byte longer than the text, which supplies the terminator. The folder
        // it makes is open to its owner only.
        juce::HeapBlock<char> name (pattern.getNumBytesAsUTF8() + 1, true);
        std::memcpy (name.get(), pattern.toRawUTF8(), pattern.getNumBytesAsUTF8());
        if (::mkdtemp (name.get()) != nullptr)
            folder = juce::File (juce::String::fromUTF8 (name.get()));
        else
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    }
    return folder;
}
} // namespace sorvane
