#pragma once

#include "skin/scripting/ScriptFunctionRegistry.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace sorvane
{
class GuiActionManager;

/** How the script dialogs are shown. Each member is called on the message thread while the
    calling script waits (except `showAssertion`, which must not block); an empty member
    answers as a cancelled dialog would. The default shows JUCE's alert windows and the
    native file chooser; tests put their own answers here. */
struct ScriptDialogPresenter
{
    /** Icons as the scripts name them: "NoIcon", "QuestionIcon", "WarningIcon", "InfoIcon". */
    enum Icon
    {
        noIcon = 0,
        questionIcon = 1,
        warningIcon = 2,
        infoIcon = 3
    };

    /** A message box with an info icon, the title "Alert" and one "OK" button. */
    std::function<void (const juce::String& message)> alert;
    /** An OK/Cancel box: true for OK. */
    std::function<bool (const juce::String& title, const juce::String& message, Icon icon)> yesNo;
    /** A window without icon holding a text editor named "NameEditor" that starts with
        `defaultText`, with "OK" (Return) and "Cancel" (Escape): the editor's text for OK,
        nothing for Cancel. */
    std::function<std::optional<juce::String> (const juce::String& title, const juce::String& message,
                                               const juce::String& defaultText)>
        prompt;
    /** An open-file chooser titled `title`, starting in `startFolder`, filtered by `patterns`
        (a JUCE wildcard list, empty for every file): the chosen file's full path, nothing
        when cancelled. */
    std::function<std::optional<juce::String> (const juce::String& title, const juce::File& startFolder,
                                               const juce::String& patterns)>
        chooseFile;
    /** A non-blocking message box with a warning icon. */
    std::function<void (const juce::String& title, const juce::String& message)> showAssertion;

    /** JUCE's alert windows and the native file chooser. */
    static ScriptDialogPresenter makeDefault();
};

/** What the script functions ask of the program, replaceable for tests. */
struct ScriptFunctionServices
{
    ScriptDialogPresenter dialogs = ScriptDialogPresenter::makeDefault();
    /** Whether a feature switch of that name is on; empty: the running program's switches
        (the process-wide record when no program runs). */
    std::function<bool (const juce::String& name)> hasFeature;
    /** Puts the file at `path` on the pad of `column` and `row` (1-based) for a drop on the
        grid; answers the empty text when it took the file, otherwise why not (the program's
        load error text). Empty: every file is refused with `fileRefusedText`. Called on the
        script's thread. */
    std::function<juce::String (int column, int row, const juce::String& path)> loadFileOnPad;
    /** The page answers the program's question `token` with its button `button` (from 1).
        Empty: the answer goes nowhere. Called on the script's thread. */
    std::function<void (const juce::String& token, int button)> answerProgramQuestion;
    /** The page shows the program a notice of its own (kind "error", "warning" or "info"),
        which the program logs and gives back to the page. Empty: the notice is written on
        the console as a warning. Called on the script's thread. */
    std::function<void (const juce::String& kind, const juce::String& title, const juce::String& text)> postNotice;

    /** What `loadFileOnPad` answers when no one takes files. */
    static constexpr const char* fileRefusedText = "Unspecified Error";
};

/** Replaces the services the script functions use (any thread; calls made afterwards see
    them). */
void setScriptFunctionServices (ScriptFunctionServices services);
/** Restores the default services. */
void resetScriptFunctionServices();

/** Makes every new context of `manager` get the global script functions: sets the manager's
    global function installer to `installScriptFunctionsOn`. Contexts made before keep what
    they had. Message thread, before the page that needs them is loaded.

    Every function of `getScriptFunctionTable` is listed in the registry and in `help()`,
    and every one is installed (put on the global object); `getInstalledScriptFunctionNames`
    says which are installed.

    Behaviour, in short (each function's comment in the source has the detail):
    - `log(a, b, ...)` writes the texts of its arguments joined by one blank at level 1;
      `assert(test)` writes "Assertion faillure:" and the call stack at level 4 and shows a
      box without waiting; `logStack([depth])` writes the call stack at level 1 (8 frames
      by default, 100 at most); `help([name])` lists the functions or shows one's texts.
    - `alert`, `yesNoAlert`, `prompt` and `fileChooser` show their dialog on the message
      thread while the script waits. While the message thread itself waits for a script (a
      synchronous run) they are refused with a console warning and answer as cancelled:
      undefined, false, the empty text and undefined.
    - `setTimeout(code, delayMs)` runs the text of `code` once after the delay (the timeout
      id; 1 for a delay of 0; -1 without a context); `clearTimeout(id)` stops it. */
void installScriptFunctions (GuiActionManager& manager);

/** Puts the installed functions on `global` and lists every function in the registry, in
    table order. Script thread, inside the isolate and a handle scope. */
void installScriptFunctionsOn (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global);

/** The names that `installScriptFunctionsOn` puts on the global object, in table order. */
juce::StringArray getInstalledScriptFunctionNames();

/** The folder where `getTempFilePath` makes its names: a folder of this process, readable
    and writable by its user only, in the system's temporary folder; made on first use. */
juce::File getScriptTempFolder();
} // namespace sorvane
