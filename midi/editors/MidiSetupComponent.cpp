/*
 * Mirrors the MIDI set-up's controller mappings as tabs and flashes a tab when its controller
 * sends an event. The set-up's trigger reaches inputChanged, which throws the tabs away and builds
 * them anew, making the panel a listener of each shown mapping's event pin. An event enters
 * through pinChanged; off the message thread it waits in pendingPins until takePendingPins hands
 * it to blinkTabsOf, which finds the tab and lets its TabBlinker colour it. The listeners are
 * found through the tabs' editors, so stopListeningToTabs has to run before the tabs are removed.
 */
#include "midi/editors/MidiSetupComponent.h"

#include "control/centre/ControlCenter.h"
#include "midi/devices/MidiSetup.h"

namespace midi
{
namespace
{
// Message thread only.
juce::String& lastSelectedTabName()
{
    // Made at first use and kept until the program ends, so the destructor of one panel can leave
    // the name for the constructor of the next.
    static juce::String name;
    return name;
}

// Gives a borrowed pointer, null for a tab without an editor or an editor without a mapping;
// callers have to test it.
MidiControllerMapping* mappingOf (const MidiControllerMappingEditor* editor)
{
    return editor != nullptr ? editor->getMapping().get() : nullptr;
}
} // namespace

//==============================================================================
MidiSetupComponent::TabBlinker::TabBlinker (juce::TabbedComponent& tabbedComponent, int index, juce::Colour flash,
                                            juce::Colour rest)
    : tabs (tabbedComponent), tabIndex (index), flashColour (flash), restColour (rest)
{
}

MidiSetupComponent::TabBlinker::~TabBlinker()
{
    // Stopped while this object is still whole: once this destructor is done, a timer call would
    // no longer reach timerCallback.
    stopTimerForGood();
}

void MidiSetupComponent::TabBlinker::blink()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        flash();
    else
        flashOnMessageThread.triggerAsyncUpdate();
}

void MidiSetupComponent::TabBlinker::flash()
{
    // A running timer means the tab already has the flash colour, so a new event just moves the
    // end. With events at 0 and 60 ms the tab goes back to rest at 160 ms, not at 100.
    if (! isTimerRunning())
        tabs.setTabBackgroundColour (tabIndex, flashColour);
    startTimer (flashMs);
}

void MidiSetupComponent::TabBlinker::timerCallback()
{
    tabs.setTabBackgroundColour (tabIndex, restColour);
    // Makes the timer one-shot; isFlashing and the test in flash both read the running timer as
    // "the flash colour is on".
    stopTimer();
}

//==============================================================================
MidiSetupComponent::PanelTabs::PanelTabs (MidiSetupComponent& panel)
    : Tabs (juce::TabbedButtonBar::TabsAtTop), owner (panel)
{
}

void MidiSetupComponent::PanelTabs::tabRemoved (MidiControllerMappingEditor* editor)
{
    if (editor != nullptr)
        owner.tabRemoved (*editor);
}

// Takes the name from the mapping's device name pin; a tab without a mapping keeps the name passed
// in.
void MidiSetupComponent::PanelTabs::getTabName (int index, juce::String& name)
{
    if (auto* mapping = mappingOf (getTabContent (index)))
        name = mapping->getDeviceNamePin()->getValue();
}

void MidiSetupComponent::PanelTabs::currentTabChanged (int index, const juce::String&)
{
    owner.currentTabChanged (index);
}

//==============================================================================
MidiSetupComponent::MidiSetupComponent() : changePin (new mapping::TriggerPin (this))
{
    auto& tabbed = tabs.getTabbedComponent();
    tabbed.setOutline (0);
    tabbed.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (tabs);

    addInputPin ("changePin", changePin, "");
    auto& setup = MidiSetup::getInstance();
    // The set-up fires its trigger on the message thread, in its own circuit.
    setCircuitLock (setup.getCircuitLockRef());
    {
        // The lock is the set-up's own, adopted just above, so the connection cannot change while
        // the set-up's circuit is working under it.
        const mapping::CircuitLock::ScopedLockType rewiring (getCircuitLock());
        setup.getChangeTrigger()->connect (changePin);
    }

    if (auto* centre = setup.getControlCenter())
        centre->enableTakeOver();

    // An empty, hidden link has to exist before the first rebuildTabs, which decides whether it
    // shows.
    link = std::make_unique<juce::HyperlinkButton> (juce::String(), juce::URL());
    addChildComponent (*link);

    rebuildTabs (true);

    const auto& remembered = lastSelectedTabName();
    // Overrides the choice made by rebuildTabs (true). With "Keys IN" unplugged and "Deck IN"
    // plugged, the panel opens on "Deck IN" unless "Keys IN" is the remembered name. A remembered
    // name that has no tab now changes nothing.
    if (const int index = tabbed.getTabNames().indexOf (remembered); remembered.isNotEmpty() && index >= 0)
        tabbed.setCurrentTabIndex (index);

    tabs.getRemoveButton().setTooltip (TRANS ("Remove this disconnected MIDI device."));
}

MidiSetupComponent::~MidiSetupComponent()
{
    // Has to be read before the tabs are removed. Without a current tab the name is empty, which
    // the constructor takes as nothing remembered.
    lastSelectedTabName() = tabs.getTabbedComponent().getCurrentTabName();

    // Does not create the set-up: if it has already gone, there is no trigger left to disconnect
    // from.
    if (auto* setup = MidiSetup::getInstanceWithoutCreating())
    {
        const mapping::CircuitLock::ScopedLockType rewiring (getCircuitLock());
        setup->getChangeTrigger()->disconnect (changePin);
    }

    blinkers.clear();
    // The order matters: with the listeners gone first, no device thread can raise the update
    // again after it is cancelled, and the tabs must still be there for their mappings to be
    // found.
    stopListeningToTabs();
    pendingBlinks.cancelPendingUpdate();

    if (link != nullptr)
        removeChildComponent (link.get());
    link.reset();

    tabs.removeAllTabs (false);
}

juce::String MidiSetupComponent::getLastSelectedTabName()
{
    return lastSelectedTabName();
}

void MidiSetupComponent::forgetLastSelectedTabName()
{
    lastSelectedTabName() = {};
}

//==============================================================================
void MidiSetupComponent::setHyperlink (const juce::String& text, const juce::URL& address)
{
    linkText = text;
    linkAddress = address;
    rebuildHyperlink();
}

// The new button inherits the old one's bounds and visibility; without an old button it starts
// hidden and empty.
void MidiSetupComponent::rebuildHyperlink()
{
    bool visible = false;
    juce::Rectangle<int> bounds;
    if (link != nullptr)
    {
        visible = link->isVisible();
        bounds = link->getBounds();
        removeChildComponent (link.get());
        link.reset();
    }

    // linkText stays untranslated and is translated at each rebuild, so calling this after a
    // language change gives the text in the new language.
    link = std::make_unique<juce::HyperlinkButton> (TRANS (linkText), linkAddress);
    link->changeWidthToFitText();
    addChildComponent (*link);
    link->setBounds (bounds);
    link->setVisible (visible);
    // A new text would otherwise keep the old text's width until the next layout.
    placeLink();
}

//==============================================================================
void MidiSetupComponent::inputChanged (mapping::ChipPin* pin)
{
    if (pin == changePin)
        rebuildTabs (false);
}

void MidiSetupComponent::rebuildTabs (bool selectFirstConnected)
{
    // A mapping that leaves the set-up with its tab must not keep the panel as listener.
    stopListeningToTabs();
    tabs.removeAllTabs (false);

    auto& setup = MidiSetup::getInstance();
    for (int i = 0; i < setup.getControllerMappingCount(); ++i)
    {
        auto mapping = setup.getControllerMapping (i);
        if (mapping == nullptr)
            continue;
        const auto deviceName = mapping->getDeviceNamePin()->getValue();
        if (deviceName == remoteDeviceName)
            continue;

        auto* editor = new MidiControllerMappingEditor();
        editor->setMapping (mapping);
        const bool plugged = mapping->isPlugged();
        Tabs::TabInfo info;
        info.backgroundColour = plugged ? pluggedColour() : unpluggedColour();
        // The tab takes over the editor and deletes it when it is removed, so no pointer to it may
        // be kept across a rebuild.
        info.content = editor;
        info.deleteAtTabRemoval = true;
        info.insertIndex = -1;
        listenToEvents (*mapping, true);
        tabs.addTab (info, false);

        if (selectFirstConnected && plugged)
        {
            // The new tab is the last one, and its index can differ from i because skipped
            // mappings get no tab. For "PLOV", an unplugged "Keys IN" and a plugged "Deck IN", the
            // loop is at i = 2 but selects tab 1.
            tabs.getTabbedComponent().setCurrentTabIndex (tabs.getNumTabs() - 1);
            selectFirstConnected = false;
        }
    }

    if (link != nullptr)
        link->setVisible (tabs.getNumTabs() == 0);
    repaint();
}

void MidiSetupComponent::listenToEvents (MidiControllerMapping& mapping, bool listen)
{
    // The device's thread walks the pin's listeners under this lock.
    const mapping::CircuitLock::ScopedLockType lock (mapping.getEventQueue().getCircuitLock());
    if (listen)
        mapping.getEventOutputPin()->addListener (this);
    else
        mapping.getEventOutputPin()->removeListener (this);
}

void MidiSetupComponent::stopListeningToTabs()
{
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (auto* mapping = mappingOf (tabs.getTabContent (i)))
            listenToEvents (*mapping, false);
}

void MidiSetupComponent::tabRemoved (MidiControllerMappingEditor& editor)
{
    // This copy of the reference keeps the mapping alive through the removal. The rebuild may
    // delete the editor, so it must not be used after that call.
    const auto mapping = editor.getMapping();
    if (mapping == nullptr)
        return;
    // The set-up announces the removal at once, and the tabs are rebuilt before it returns.
    MidiSetup::getInstance().removeControllerMapping (mapping.get());
    // If the tab has already left the bar, the rebuild's stopListeningToTabs cannot find this
    // mapping, so the panel is taken off its pin here.
    listenToEvents (*mapping, false);
    if (link != nullptr)
        link->setVisible (tabs.getNumTabs() == 0);
    repaint();
}

void MidiSetupComponent::currentTabChanged (int index)
{
    auto& add = tabs.getAddButton();
    add.setEnabled (false);
    add.setVisible (false);

    auto& remove = tabs.getRemoveButton();
    // A negative index means that no tab is current, so there is nothing the button could remove.
    if (index < 0)
    {
        remove.setVisible (false);
        return;
    }
    auto* mapping = mappingOf (tabs.getTabContent (index));
    const bool removable = mapping != nullptr && ! mapping->isPlugged();
    remove.setVisible (removable);
    remove.setEnabled (removable);
}

//==============================================================================
void MidiSetupComponent::pinChanged (mapping::ChipPin* pin)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        blinkTabsOf (pin);
        return;
    }

    // The device's thread: record the pin for the message thread, which owns the tabs.
    for (auto& slot : pendingPins)
        if (slot.load (std::memory_order_acquire) == pin)
        {
            pendingBlinks.triggerAsyncUpdate();
            return;
        }
    for (auto& slot : pendingPins)
    {
        // Set to null again for each slot, because a failed exchange writes the slot's content
        // into it; the next slot would then be compared with that pin instead of with null.
        mapping::ChipPin* empty = nullptr;
        if (slot.compare_exchange_strong (empty, pin, std::memory_order_acq_rel))
            break;
    }
    pendingBlinks.triggerAsyncUpdate();
}

// Each slot is emptied before its tab blinks, so an event arriving meanwhile can record the same
// pin again. Several events of one pin before this runs make one blink.
void MidiSetupComponent::takePendingPins()
{
    for (auto& slot : pendingPins)
        if (auto* pin = slot.exchange (nullptr, std::memory_order_acq_rel))
            blinkTabsOf (pin);
}

// Looks the pin up among the present tabs, so a pin whose tab has gone since the event matches
// nothing and is dropped.
void MidiSetupComponent::blinkTabsOf (const mapping::ChipPin* pin)
{
    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        auto* mapping = mappingOf (tabs.getTabContent (i));
        if (mapping == nullptr || mapping->getEventOutputPin() != pin)
            continue;
        // Fills the list up to this tab so that a blinker's position equals its tab index: a first
        // flash on tab 2 makes blinkers 0, 1 and 2.
        while ((int) blinkers.size() <= i)
            blinkers.push_back (std::make_unique<TabBlinker> (tabs.getTabbedComponent(), (int) blinkers.size(), flashColour(),
                                                              pluggedColour()));
        blinkers[(size_t) i]->blink();
    }
}

MidiSetupComponent::TabBlinker* MidiSetupComponent::getBlinker (int tabIndex) const
{
    return juce::isPositiveAndBelow (tabIndex, (int) blinkers.size()) ? blinkers[(size_t) tabIndex].get() : nullptr;
}

//==============================================================================
void MidiSetupComponent::paint (juce::Graphics& g)
{
    if (tabs.getNumTabs() > 0)
        return;
    const int w = getWidth(), h = getHeight();
    g.drawText (TRANS ("No MIDI device available"), 0, h / 2, w, 20, juce::Justification::centred, false);
    g.drawText (TRANS ("Please connect your MIDI device"), 0, h / 2 + 20, w, 20, juce::Justification::centred, false);
}

void MidiSetupComponent::resized()
{
    tabs.setBounds (getLocalBounds());
    placeLink();
}

void MidiSetupComponent::placeLink()
{
    if (link == nullptr)
        return;
    // The height comes first because the button scales its font to its height, and the fitted
    // width follows from the font.
    link->setSize (link->getWidth(), 20);
    link->changeWidthToFitText();
    const int width = link->getWidth();
    // Centred, just below the two lines drawn by paint. In a 400 by 200 panel those lines cover y
    // 100 to 140, and a link 120 wide goes to x 140, y 145.
    link->setBounds (getWidth() / 2 - width / 2, getHeight() / 2 + 45, width, 20);
}
} // namespace midi
