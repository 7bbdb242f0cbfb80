#include "skin/scripting/DeveloperConsole.h"

#include "skin/scripting/DeveloperConsoleToolbar.h"
#include "skin/scripting/DeveloperWindow.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/TextEditorWithHistory.h"

#include <algorithm>

namespace sorvane
{
namespace developer_console
{
/** The text with a line break after every maxWordLength characters without white space:
    the log view wraps a long word by laying out all of its rest again for each row, so one
    minified document would otherwise stall every later line for seconds. */
juce::String breakLongWords (const juce::String& text)
{
    int run = 0;
    bool needed = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        run = p.isWhitespace() ? 0 : run + 1;
        if (run > DeveloperConsole::maxWordLength)
        {
            needed = true;
            break;
        }
    }
    if (! needed)
        return text;

    juce::String broken;
    broken.preallocateBytes (text.getNumBytesAsUTF8() + (size_t) (text.length() / DeveloperConsole::maxWordLength + 1));
    run = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (p.isWhitespace())
            run = 0;
        else if (++run > DeveloperConsole::maxWordLength)
        {
            broken += '\n';
            run = 1;
        }
        broken += *p;
    }
    return broken;
}

/** What the log will hold for the text: the editor turns CRLF into LF, and the line lengths
    the console keeps must be the editor's. Long texts are cut so one line cannot take the
    log's whole budget. */
juce::String prepareLineText (const juce::String& text)
{
    auto prepared = text.replace ("\r\n", "\n");
    const int length = prepared.length();
    if (length > DeveloperConsole::maxLineLength)
        prepared = prepared.substring (0, DeveloperConsole::maxLineLength) + " [" + juce::String (length - DeveloperConsole::maxLineLength) + " characters cut]";
    return breakLongWords (prepared);
}
} // namespace developer_console

//==============================================================================
std::optional<juce::Colour> DeveloperConsole::getLevelColour (int level)
{
    switch (level)
    {
        case consoleEcho: return juce::Colours::white;
        case scriptOutput: return juce::Colours::lightgreen;
        case debuggerNotice: return juce::Colours::lightblue;
        case warning: return juce::Colours::orange;
        case error: return juce::Colours::red;
        default: return std::nullopt;
    }
}

juce::Colour DeveloperConsole::getDefaultTextColour()
{
    return juce::Colours::lightgrey;
}

DeveloperConsole::DeveloperConsole() = default;

DeveloperConsole::~DeveloperConsole()
{
    cancelPendingUpdate();
}

void DeveloperConsole::addMessage (const juce::String& text, int level, bool)
{
    auto line = DeveloperConsoleLine { developer_console::prepareLineText (text), level };
    const int length = line.text.length() + 1;
    {
        // Any thread (script thread, state thread, message thread) against the message
        // thread's deliverPendingLines: both hold pendingLock only to touch the queue.
        const std::lock_guard<std::mutex> lock (pendingLock);
        // The log would drop the oldest lines anyway once the newer ones arrive.
        while (! pending.empty() && ((int) pending.size() >= maxKeptLines || pendingCharacters + length > maxKeptCharacters))
        {
            pendingCharacters -= pending.front().text.length() + 1;
            pending.pop_front();
        }
        pendingCharacters += length;
        pending.push_back (std::move (line));
    }

    if (juce::MessageManager::existsAndIsCurrentThread() && ! delivering)
        deliverPendingLines();
    else
        triggerAsyncUpdate();
}

void DeveloperConsole::handleAsyncUpdate()
{
    deliverPendingLines();
}

void DeveloperConsole::deliverPendingLines()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A line logged while lines are being shown (by a hook or a window) waits for the next
    // delivery, which its addMessage has asked for.
    if (delivering)
        return;
    const juce::ScopedValueSetter<bool> deliveringNow (delivering, true);

    std::deque<DeveloperConsoleLine> lines;
    bool more = false;
    {
        const std::lock_guard<std::mutex> lock (pendingLock);
        int runs = 0;
        while (! pending.empty())
        {
            auto& next = pending.front();
            if ((lines.empty() || next.level != lines.back().level) && ++runs > maxRunsPerDelivery)
                break;
            pendingCharacters -= next.text.length() + 1;
            lines.push_back (std::move (next));
            pending.pop_front();
        }
        more = ! pending.empty();
    }

    if (! lines.empty())
    {
        getComponent().appendLines (lines);
        showAfterLines (lines);
    }
    if (more)
        triggerAsyncUpdate();
}

void DeveloperConsole::showAfterLines (const std::deque<DeveloperConsoleLine>& lines)
{
    if (! isAutoShow() || component == nullptr)
        return;

    if (! component->isOnDesktop())
        showInDeveloperWindow (true);

    const bool anError = std::any_of (lines.begin(), lines.end(), [] (const auto& line) { return line.level == error; });
    if (anError)
        component->toFront (true);
}

DeveloperConsoleComponent& DeveloperConsole::getComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (component == nullptr)
        component = std::make_unique<DeveloperConsoleComponent> (*this);
    return *component;
}

void DeveloperConsole::showInDeveloperWindow (bool show)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (show)
        DeveloperWindow::getInstance().showComponent (true, &getComponent());
    else if (auto* window = DeveloperWindow::getInstanceWithoutCreating())
        window->showComponent (false, component.get());
}

void DeveloperConsole::setReloadSkinHook (std::function<void()> hook)
{
    JUCE_ASSERT_MESSAGE_THREAD
    reloadSkinHook = std::move (hook);
}

void DeveloperConsole::runReloadSkinHook()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (reloadSkinHook)
        reloadSkinHook();
}

//==============================================================================
DeveloperConsoleComponent::DeveloperConsoleComponent (DeveloperConsole& ownerToUse)
    : owner (ownerToUse),
      itemFactory (std::make_unique<DeveloperConsoleToolbarItemFactory> (*this))
{
    setName ("DeveloperConsole");
    setComponentID ("DeveloperConsole");

    // The Windows console face is not on every system; the platform's own monospaced face is.
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), fontHeight, juce::Font::plain);

    toolbar.addDefaultItems (*itemFactory);

    logView.setMultiLine (true, true);
    logView.setCaretVisible (false);
    logView.setReadOnly (true);
    logView.setFont (font);
    logView.setInterceptsMouseClicks (true, true);
    logView.setWantsKeyboardFocus (true);
    logView.setBroughtToFrontOnMouseClick (true);
    logView.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    logView.setColour (juce::TextEditor::outlineColourId, juce::Colours::black);
    // Set before any line, so that a line of an unknown level is grey from the first one.
    logView.setColour (juce::TextEditor::textColourId, DeveloperConsole::getDefaultTextColour());

    addAndMakeVisible (toolbar);
    addAndMakeVisible (logView);

    auto history = std::make_unique<TextEditorWithHistory> (commandHistoryCapacity);
    history->setMultiLine (false, true);
    history->setFont (font);
    history->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff555555));
    history->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    history->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    history->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setCommandLine (std::move (history));

    setOpaque (true);
    setBounds (50, 50, 500, 400);
}

DeveloperConsoleComponent::~DeveloperConsoleComponent()
{
    setCommandLine (nullptr);
}

void DeveloperConsoleComponent::appendLines (const std::deque<DeveloperConsoleLine>& lines)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Only the newest lines that fit the limits are inserted at all.
    auto first = lines.size();
    int64_t characters = 0;
    size_t count = 0;
    while (first > 0)
    {
        const int length = lines[first - 1].text.length() + 1;
        if (count > 0 && (count + 1 > (size_t) DeveloperConsole::maxKeptLines || characters + length > DeveloperConsole::maxKeptCharacters))
            break;
        characters += length;
        ++count;
        --first;
    }

    // Neighbouring lines of one level go into the editor in one insertion: each insertion
    // lays the whole log out again.
    juce::String run;
    int runLevel = 0;
    for (auto i = first; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (run.isNotEmpty() && line.level != runLevel)
        {
            insertRun (run, runLevel);
            run.clear();
        }
        runLevel = line.level;
        run << line.text << "\n";
        lineLengths.push_back (line.text.length() + 1);
        keptCharacters += line.text.length() + 1;
    }
    if (run.isNotEmpty())
        insertRun (run, runLevel);

    dropOldestLines();
}

void DeveloperConsoleComponent::insertRun (const juce::String& text, int level)
{
    if (const auto colour = DeveloperConsole::getLevelColour (level))
        logView.setColour (juce::TextEditor::textColourId, *colour);
    logView.moveCaretToEnd();
    logView.insertTextAtCaret (text);
    logView.setColour (juce::TextEditor::textColourId, DeveloperConsole::getDefaultTextColour());
}

void DeveloperConsoleComponent::dropOldestLines()
{
    int dropped = 0;
    while (lineLengths.size() > 1
           && ((int) lineLengths.size() > DeveloperConsole::maxKeptLines || keptCharacters > DeveloperConsole::maxKeptCharacters))
    {
        dropped += lineLengths.front();
        keptCharacters -= lineLengths.front();
        lineLengths.pop_front();
    }
    if (dropped == 0)
        return;

    logView.setHighlightedRegion ({ 0, dropped });
    logView.insertTextAtCaret ({});
    logView.moveCaretToEnd();
    // Find-next goes on from the same text, now further up.
    lastFoundRange = { juce::jmax (0, lastFoundRange.getStart() - dropped), juce::jmax (0, lastFoundRange.getEnd() - dropped) };
}

void DeveloperConsoleComponent::clearLog()
{
    JUCE_ASSERT_MESSAGE_THREAD
    logView.clear();
    lineLengths.clear();
    keptCharacters = 0;
    lastFoundRange = {};
}

void DeveloperConsoleComponent::setCommandLine (std::unique_ptr<juce::Component> newCommandLine)
{
    if (commandLine != nullptr)
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (commandLine.get()))
            editor->removeListener (this);
        removeChildComponent (commandLine.get());
    }
    commandLine = std::move (newCommandLine);
    if (commandLine != nullptr)
    {
        // Added after the editor's own listener, so called before it: the console reads
        // the line before a history editor keeps and clears it.
        if (auto* editor = dynamic_cast<juce::TextEditor*> (commandLine.get()))
            editor->addListener (this);
        addAndMakeVisible (*commandLine);
    }
    resized();
}

juce::TextEditor* DeveloperConsoleComponent::getSearchField()
{
    for (int i = 0; i < toolbar.getNumItems(); ++i)
        if (auto* field = dynamic_cast<CustomToolbarTextEditor*> (toolbar.getItemComponent (i)))
            return &field->getEditor();
    return nullptr;
}

void DeveloperConsoleComponent::paint (juce::Graphics& g)
{
    // Only the command-line strip shows through, and only while it is empty.
    g.fillAll (juce::Colours::black);
}

void DeveloperConsoleComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    toolbar.setBounds (0, 0, width, toolbarHeight);
    logView.setBounds (0, toolbarHeight, width, juce::jmax (0, height - toolbarHeight - commandLineHeight));
    if (commandLine != nullptr)
        commandLine->setBounds (0, height - commandLineHeight, width, commandLineHeight);
}

void DeveloperConsoleComponent::userTriedToCloseWindow()
{
    owner.showInDeveloperWindow (false);
}

void DeveloperConsoleComponent::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();
    if (name == DeveloperConsoleToolbarItemFactory::clearName)
    {
        clearLog();
    }
    else if (name == DeveloperConsoleToolbarItemFactory::reloadSkinName)
    {
        if (! keepLog)
            clearLog();
        owner.runReloadSkinHook();
    }
    else if (name == DeveloperConsoleToolbarItemFactory::keepLogName)
    {
        button->setToggleState (! button->getToggleState(), juce::dontSendNotification);
        keepLog = button->getToggleState();
    }
    else if (name == DeveloperConsoleToolbarItemFactory::attachDebuggerName)
    {
        // Only a running script manager has an engine to debug; the console never makes one.
        if (auto* scripts = GuiActionManager::getInstanceWithoutCreating())
            scripts->setDebuggerEnabled (button->getToggleState());
    }
}

void DeveloperConsoleComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == getSearchField())
        findFirst (editor.getText());
}

void DeveloperConsoleComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == getSearchField())
        findNext (editor.getText());
    else if (&editor == commandLine.get())
        runCommandLine (editor.getText());
}

void DeveloperConsoleComponent::runCommandLine (const juce::String& line)
{
    owner.addMessage ("> " + line, DeveloperConsole::consoleEcho);

    // The message thread waits here for the script thread, bounded by the script manager;
    // script functions that would need the message thread meanwhile are refused by it.
    juce::String result;
    if (auto* scripts = GuiActionManager::getInstanceWithoutCreating())
        scripts->executeScript (line, result, commandLineScriptName, 0, true);

    if (result.isNotEmpty())
        owner.addMessage ("< " + result, DeveloperConsole::consoleEcho);
}

void DeveloperConsoleComponent::findFirst (const juce::String& searchText)
{
    const auto text = logView.getText();
    const int position = text.indexOf (searchText);
    if (position >= 0)
        highlight ({ position, juce::jmax (position, position + searchText.length()) }, searchText);
    else
        highlight ({ text.length(), text.length() }, searchText);
}

void DeveloperConsoleComponent::findNext (const juce::String& searchText)
{
    const auto text = logView.getText();
    const int from = juce::jmin (lastFoundRange.getEnd(), text.length());
    const int position = text.substring (from).indexOf (searchText);
    if (position >= 0)
        highlight ({ from + position, from + position + searchText.length() }, searchText);
    else
        highlight ({ text.length(), text.length() }, searchText);
}

void DeveloperConsoleComponent::highlight (juce::Range<int> range, const juce::String& searchText)
{
    logView.setHighlightedRegion (range);
    lastFoundRange = range;
    lastSearchText = searchText;
}
} // namespace sorvane
