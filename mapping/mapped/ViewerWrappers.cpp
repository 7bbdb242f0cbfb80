#include "mapping/mapped/ViewerWrappers.h"

#include "mapping/chips/EventViewer.h"
#include "mapping/chips/HistoryComponent.h"

namespace mapped
{
namespace viewer_wrappers
{
/** Places a new viewer window as every viewer does: centred, shown, above the
    program's windows, with the wrapper listening for its closing. */
PopupWindow* openWindow (const juce::String& title, std::unique_ptr<juce::Component> content, int width, int height,
                         PopupWindowListener& listener, bool resizable = false)
{
    auto* window = new PopupWindow (title, std::move (content));
    window->addListener (&listener);
    window->centreWithSize (width, height);
    window->setVisible (true);
    if (resizable)
        window->setResizable (true, false);
    window->setAlwaysOnTop (true);
    return window;
}

/** Deletes an open window without telling its listeners (the wrapper is going). */
void closeSilently (juce::Component::SafePointer<PopupWindow>& window)
{
    if (auto* open = window.getComponent())
    {
        JUCE_ASSERT_MESSAGE_THREAD
        window = nullptr;
        delete open;
    }
}

MidiIOSelector::SelectorMaker& selectorMaker()
{
    static MidiIOSelector::SelectorMaker maker;
    return maker;
}
} // namespace viewer_wrappers

//==============================================================================
CommandViewer::~CommandViewer()
{
    // The chip outlives the view when others hold it: it must not write into a deleted one.
    if (window != nullptr)
        getTypedChip().setEditor (nullptr);
    viewer_wrappers::closeSilently (window);
}

void CommandViewer::showWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (window != nullptr)
        return;

    auto viewer = std::make_unique<EventViewer>();
    getTypedChip().setEditor (viewer.get());
    window = viewer_wrappers::openWindow ("Command Viewer", std::move (viewer), 400, 400, *this);
}

void CommandViewer::popupWindowClosing (PopupWindow*)
{
    getTypedChip().setEditor (nullptr);
    window = nullptr;
}

//==============================================================================
NormalHistory::~NormalHistory()
{
    viewer_wrappers::closeSilently (window);
}

void NormalHistory::showWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (window != nullptr)
        return;

    auto view = std::make_unique<HistoryComponent> (getTypedChip());
    view->startRepainting();
    window = viewer_wrappers::openWindow ("Oscilloscope", std::move (view), 400, 400, *this);
}

void NormalHistory::popupWindowClosing (PopupWindow*)
{
    window = nullptr;
}

//==============================================================================
void MidiIOSelector::setSelectorMaker (SelectorMaker maker)
{
    JUCE_ASSERT_MESSAGE_THREAD
    viewer_wrappers::selectorMaker() = std::move (maker);
}

MidiIOSelector::~MidiIOSelector()
{
    // The selector's chip goes with the window, and with it its connections into this chip.
    viewer_wrappers::closeSilently (window);
}

void MidiIOSelector::showWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& maker = viewer_wrappers::selectorMaker();
    if (window != nullptr || ! maker)
        return;

    auto selector = maker();
    if (selector.component == nullptr || selector.chip == nullptr)
        return;

    auto& chip = getTypedChip();
    // The selector drives this chip's circuit from the message thread, under its lock.
    selector.chip->setCircuitLock (chip.getCircuitLockRef());
    {
        const mapping::CircuitLock::ScopedLockType lock (chip.getCircuitLock());
        if (auto* midiIn = selector.chip->getOutputPin ("midiIn"))
            midiIn->connect (chip.getInputPin ("guiMidiIn"));
        if (auto* midiOut = selector.chip->getOutputPin ("midiOut"))
            midiOut->connect (chip.getInputPin ("guiMidiOut"));
    }

    window = viewer_wrappers::openWindow ("MidiIOSelector", std::move (selector.component), 400, 80, *this, true);
}

void MidiIOSelector::popupWindowClosing (PopupWindow*)
{
    window = nullptr;
}
} // namespace mapped
