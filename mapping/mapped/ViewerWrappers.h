#pragma once

#include "mapping/chips/CommandViewerChip.h"
#include "mapping/chips/MidiIOSelectorChip.h"
#include "mapping/chips/NormalHistoryChip.h"
#include "mapping/mapped/Chip.h"
#include "mapping/mapped/PopupWindow.h"

#include <functional>
#include <memory>

/** The wrappers whose chips come with a window: `showWindow` opens it in a
    `PopupWindow` (at most one per wrapper at a time) and the wrapper listens for
    its closing, when it forgets the window and whatever its chip points into the
    window's content. Destroying a wrapper with its window open deletes the window
    first, telling no listener.

    Threads: `showWindow`, the closing and the destruction of a wrapper whose window
    is open run on the message thread. */
namespace mapped
{
/** Logs the commands its chip receives into a text view, "Command Viewer". */
class CommandViewer final : public WrapperOf<CommandViewer, CommandViewerChip>, private PopupWindowListener
{
public:
    static constexpr const char* typeText = "CommandViewer";

    ~CommandViewer() override;

    void showWindow() override;

    /** The open window; null while none is open. */
    PopupWindow* getWindow() const noexcept { return window.getComponent(); }

private:
    void popupWindowClosing (PopupWindow* closing) override;

    juce::Component::SafePointer<PopupWindow> window;
};

/** Draws the last second of its chip's normal values, "Oscilloscope". */
class NormalHistory final : public WrapperOf<NormalHistory, NormalHistoryChip>, private PopupWindowListener
{
public:
    static constexpr const char* typeText = "NormalHistory";

    ~NormalHistory() override;

    void showWindow() override;

    PopupWindow* getWindow() const noexcept { return window.getComponent(); }

private:
    void popupWindowClosing (PopupWindow* closing) override;

    juce::Component::SafePointer<PopupWindow> window;
};

/** Lets the user choose a MIDI input and output, "MidiIOSelector": the selector
    component's chip feeds the chosen names into this chip's "guiMidiIn" and
    "guiMidiOut" while the window is open.

    The selector component belongs to the MIDI settings layer above this one, which
    installs its maker with `setSelectorMaker` at start-up; until a maker is
    installed `showWindow` opens nothing. */
class MidiIOSelector final : public WrapperOf<MidiIOSelector, MidiIOSelectorChip>, private PopupWindowListener
{
public:
    static constexpr const char* typeText = "MidiIOSelector";

    /** A new selector: the component, and the chip inside it with the output pins
        "midiIn" and "midiOut" (`mapping::StringPin`). The component owns the chip,
        which goes with it. */
    struct Selector
    {
        std::unique_ptr<juce::Component> component;
        mapping::Chip* chip = nullptr;
    };
    using SelectorMaker = std::function<Selector()>;

    /** Installs (or, with an empty function, removes) the maker of selector
        components. Message thread. */
    static void setSelectorMaker (SelectorMaker maker);

    ~MidiIOSelector() override;

    void showWindow() override;

    PopupWindow* getWindow() const noexcept { return window.getComponent(); }

private:
    void popupWindowClosing (PopupWindow* closing) override;

    juce::Component::SafePointer<PopupWindow> window;
};
} // namespace mapped
