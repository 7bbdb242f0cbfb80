#pragma once

#include "foundation/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvane
{
class DeveloperConsoleComponent;
class DeveloperConsoleToolbarItemFactory;
class CustomToolbarTextEditor;

/** One line for the console: its text and its level (see DeveloperConsole::Level). */
struct DeveloperConsoleLine
{
    juce::String text;
    int level = 0;
};

/** The process-wide sink for the skin engine's and the skin scripts' diagnostic lines:
    skin warnings and errors, script errors, script log output, debugger notices.

        DeveloperConsole::getInstance().addMessage ("Using unknown style class: big", DeveloperConsole::warning);

    Any thread may add a line: it is queued under the console's lock and shown by the
    message thread, which alone makes and touches the console's component. So the console
    itself may be first asked for on any thread (the script thread often logs first), and
    lines from one thread keep their order. A line added on the message thread is shown at
    once, after every line queued before it.

    Memory and time are bounded: the log keeps the newest `maxKeptLines` lines and at most
    `maxKeptCharacters` characters (the oldest go first), and so does the queue of lines not
    yet shown; a line longer than `maxLineLength` is cut; a run of more than
    `maxWordLength` characters without white space is broken onto the next row (the log
    view lays long words out slowly); a long backlog is shown in slices of
    `maxRunsPerDelivery` runs of one level, so a line added on the message thread shows at
    once unless such a backlog is still being worked through.

    With auto-show on (the initial state; the layout manager switches it off), each line that
    arrives shows the console in the developer window, and an error brings it to the front
    with keyboard focus. With it off, lines are collected without the window opening.

    Lifetime: created on first use (`getInstance`), deleted by `deleteInstance` or at JUCE's
    shutdown, on the message thread. It owns the console component, made on the message
    thread when first needed. */
class DeveloperConsole : public core::Singleton<DeveloperConsole>,
                         private juce::AsyncUpdater
{
public:
    enum Level
    {
        consoleEcho = 0,
        scriptOutput = 1,
        debuggerNotice = 2,
        warning = 3,
        error = 4
    };

    static constexpr int maxKeptLines = 1000;
    static constexpr int maxKeptCharacters = 128 * 1024;
    static constexpr int maxLineLength = 16 * 1024;
    static constexpr int maxWordLength = 200;
    /** Lines of one level in a row go into the log together; a delivery shows at most this
        many such runs and leaves the rest to the next, so the message loop runs between. */
    static constexpr int maxRunsPerDelivery = 32;

    /** The text colour of a level, none for a level outside 0 ... 4 (such a line takes the
        log's current colour, the default text colour). */
    static std::optional<juce::Colour> getLevelColour (int level);
    /** The log's text colour between lines: light grey. */
    static juce::Colour getDefaultTextColour();

    ~DeveloperConsole() override;

    //==============================================================================
    // Any thread.

    /** Appends one line. The flag is accepted for callers that pass it and ignored. */
    void addMessage (const juce::String& text, int level, bool flag = false);

    void setAutoShow (bool shouldShow) noexcept { autoShow.store (shouldShow, std::memory_order_relaxed); }
    bool isAutoShow() const noexcept { return autoShow.load (std::memory_order_relaxed); }

    //==============================================================================
    // Message thread.

    /** The console component, made on first call. */
    DeveloperConsoleComponent& getComponent();
    DeveloperConsoleComponent* getComponentIfMade() const noexcept { return component.get(); }

    /** Shows or hides the developer window with the console as its content; hiding does
        not make a window that does not exist yet. */
    void showInDeveloperWindow (bool show);

    /** What "Reload Skin" runs after the log has been cleared (or kept): the program reloads
        the current skin with styles, scripts and layout, on its current page. */
    void setReloadSkinHook (std::function<void()> hook);
    void runReloadSkinHook();

    /** Shows the lines queued so far, up to `maxRunsPerDelivery` runs (the asynchronous
        update then shows the rest). */
    void deliverPendingLines();

private:
    friend class core::Singleton<DeveloperConsole>;
    DeveloperConsole();

    void handleAsyncUpdate() override;
    void showAfterLines (const std::deque<DeveloperConsoleLine>& lines);

    // Filled by any thread under pendingLock, emptied by the message thread under it; the
    // message thread then works on its own copy, so no other thread waits on the log.
    std::mutex pendingLock;
    std::deque<DeveloperConsoleLine> pending;
    int64_t pendingCharacters = 0;

    std::atomic<bool> autoShow { true };

    // Message thread only.
    std::unique_ptr<DeveloperConsoleComponent> component;
    std::function<void()> reloadSkinHook;
    bool delivering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeveloperConsole)
};

/** The console's face: a toolbar (Clear, Reload Skin, Keep Log, Search) over a read-only
    log whose lines are coloured by level, and a command line under the log.

    Command line: Return runs the line synchronously in the skin's script context (the
    script manager's `executeScript` under the name "native:console"); the log shows
    "> " + the line and, when the script gives a value, "< " + that value. A line that
    fails gives no "< " line: the script manager reports the error itself. Without a
    script manager, or before a page has made a script context, only the line is echoed.
    Up and Down browse the last `commandHistoryCapacity` lines. While the line runs the
    message thread waits for it (as long as the script manager's bound allows), and the
    script functions that would need the message thread are refused meanwhile.

    The "Attach Debugger" button, which the toolbar's item factory makes when asked for
    but offers in neither of its item sets, switches the script debugger on or off with
    its toggle state.

    Search: each edit of the search field highlights the first occurrence of its text in
    the log; Return highlights the next one after the last highlight. A text not found
    leaves an empty highlight at the end of the log, where Return then stays until the
    search text is edited again.

    Owned by DeveloperConsole; message thread only. */
class DeveloperConsoleComponent : public juce::Component,
                                  public juce::TextEditor::Listener,
                                  public juce::Button::Listener
{
public:
    static constexpr int toolbarHeight = 30;
    static constexpr int commandLineHeight = 30;
    static constexpr float fontHeight = 14.0f;
    static constexpr int commandHistoryCapacity = 50;
    /** The script name's suffix for lines of the command line. */
    static constexpr const char* commandLineScriptName = "console";

    explicit DeveloperConsoleComponent (DeveloperConsole& owner);
    ~DeveloperConsoleComponent() override;

    void clearLog();
    juce::String getLogText() const { return logView.getText(); }
    int getNumLines() const noexcept { return (int) lineLengths.size(); }

    bool isKeepingLog() const noexcept { return keepLog; }

    /** The character range of the last search highlight. */
    juce::Range<int> getLastFoundRange() const noexcept { return lastFoundRange; }
    /** The search field's text at the last search. */
    juce::String getLastSearchText() const { return lastSearchText; }

    /** Puts a component in the strip under the log in place of the command line; the
        console owns it and, when it is a text editor, runs its lines as the command line. */
    void setCommandLine (std::unique_ptr<juce::Component> commandLine);
    juce::Component* getCommandLine() const noexcept { return commandLine.get(); }

    juce::TextEditor& getLogView() noexcept { return logView; }
    juce::Toolbar& getToolbar() noexcept { return toolbar; }
    /** The search field's editor, null when the toolbar does not show the field. */
    juce::TextEditor* getSearchField();

    void paint (juce::Graphics&) override;
    void resized() override;
    void userTriedToCloseWindow() override;

    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    friend class DeveloperConsole;

    /** Appends the lines in their level's colours, then drops the oldest lines beyond the
        console's limits. The console has prepared the texts (line ends, cuts, breaks), so
        their lengths are what the log view holds. */
    void appendLines (const std::deque<DeveloperConsoleLine>& lines);
    void insertRun (const juce::String& text, int level);
    void dropOldestLines();
    /** Echoes the line, runs it and echoes its value. */
    void runCommandLine (const juce::String& line);
    void highlight (juce::Range<int> range, const juce::String& searchText);
    void findFirst (const juce::String& searchText);
    void findNext (const juce::String& searchText);

    DeveloperConsole& owner;
    bool keepLog = false;
    std::unique_ptr<DeveloperConsoleToolbarItemFactory> itemFactory;
    juce::Toolbar toolbar;
    juce::TextEditor logView;
    std::unique_ptr<juce::Component> commandLine;
    juce::String lastSearchText;
    juce::Range<int> lastFoundRange;

    // The length of each line in the log, newline included, oldest first: what to cut
    // from the front when the log is over its limits.
    std::deque<int> lineLengths;
    int64_t keptCharacters = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeveloperConsoleComponent)
};
} // namespace sorvane
