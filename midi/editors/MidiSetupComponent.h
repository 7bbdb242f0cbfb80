#pragma once

#include "foundation/core/RealtimeAsyncUpdater.h"
#include "foundation/core/TimerSource.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "midi/editors/MidiControllerMappingEditor.h"
#include "ui_kit/widgets/ExtendableTabbedComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace midi
{
/** The MIDI page of the preferences: one tab per controller mapping of the MIDI set-up,
    connected or not, each holding that controller's `MidiControllerMappingEditor`.

    The tabs follow the set-up: its "changeTrigger" rebuilds them. A connected controller's
    tab is light grey, a disconnected one's darker; a disconnected controller's tab, when
    current, shows the remove button, which forgets the controller. A tab flashes green for
    100 ms at each event of its controller. With no controller at all the panel draws two
    centred lines and shows the link the program gives it (`setHyperlink`). The name of the
    current tab is remembered when a panel goes, and the next panel opens on that tab. The
    remote device "PLOV" never gets a tab.

        core::Ref<midi::MidiSetupComponent> panel (new midi::MidiSetupComponent());
        panel->setHyperlink (text, address);

    Threads: message thread, except `pinChanged`, which comes on the thread of the device
    whose event it announces. That thread only records the pin in a slot (one atomic
    exchange, no lock, no allocation) and raises a real-time-safe update; the message thread
    takes the pins and finds their tabs, so the tab list is only ever read where it is
    rebuilt. The panel adds and removes itself as the event pins' listener under their
    circuit lock, which the device's thread holds while it delivers. */
class MidiSetupComponent : public mapping::Chip,
                           public mapping::ChipPinListener,
                           public juce::Component
{
public:
    /** Flashes one tab: `blink` sets the flash colour (unless a flash is on already) and
        (re)starts a 100 ms timer, whose call sets the rest colour. Called on another
        thread, `blink` only raises an update that flashes on the message thread. The timer
        runs on the timer source in force when the blinker is made. */
    class TabBlinker : private core::PumpedTimer
    {
    public:
        static constexpr int flashMs = 100;

        TabBlinker (juce::TabbedComponent& tabs, int tabIndex, juce::Colour flashColour, juce::Colour restColour);
        ~TabBlinker() override;

        void blink();
        bool isFlashing() const { return isTimerRunning(); }

    private:
        void flash();
        void timerCallback() override;

        juce::TabbedComponent& tabs;
        const int tabIndex;
        const juce::Colour flashColour, restColour;
        core::RealtimeAsyncUpdater flashOnMessageThread { [this] { flash(); } };
    };

    static juce::Colour flashColour() { return juce::Colour (0, 128, 0); }
    static juce::Colour pluggedColour() { return juce::Colour (237, 237, 237); }
    static juce::Colour unpluggedColour() { return juce::Colour (200, 200, 200); }
    static constexpr const char* remoteDeviceName = "PLOV";

    using Tabs = kelt::ExtendableTabbedComponent<MidiControllerMappingEditor>;

    MidiSetupComponent();
    ~MidiSetupComponent() override;

    /** Keeps the link's text (translated when shown) and address, and shows them. */
    void setHyperlink (const juce::String& text, const juce::URL& address);
    /** Replaces the link button by one with the current text and address. */
    virtual void rebuildHyperlink();

    void inputChanged (mapping::ChipPin* pin) override;
    /** Any thread: flashes the tab whose controller's event pin this is. */
    void pinChanged (mapping::ChipPin* pin) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Tabs& getTabs() noexcept { return tabs; }
    juce::HyperlinkButton* getLink() const noexcept { return link.get(); }
    mapping::TriggerPin* getChangePin() const noexcept { return changePin; }
    /** The blinker of a tab, null until that tab (or a later one) has flashed. */
    TabBlinker* getBlinker (int tabIndex) const;

    /** The name the next panel opens on: the current tab's when the last panel went. */
    static juce::String getLastSelectedTabName();
    /** Forgets it, as a new program run starts without one. */
    static void forgetLastSelectedTabName();

private:
    class PanelTabs : public Tabs
    {
    public:
        explicit PanelTabs (MidiSetupComponent& owner);

        void tabRemoved (MidiControllerMappingEditor* editor) override;
        void getTabName (int index, juce::String& name) override;
        void currentTabChanged (int index, const juce::String& name) override;

    private:
        MidiSetupComponent& owner;
    };

    void rebuildTabs (bool selectFirstConnected);
    void listenToEvents (MidiControllerMapping& mapping, bool listen);
    void stopListeningToTabs();
    void tabRemoved (MidiControllerMappingEditor& editor);
    void currentTabChanged (int index);
    void blinkTabsOf (const mapping::ChipPin* pin);
    void takePendingPins();
    void placeLink();

    PanelTabs tabs { *this };
    mapping::TriggerPin* const changePin;
    std::vector<std::unique_ptr<TabBlinker>> blinkers;
    std::unique_ptr<juce::HyperlinkButton> link;
    juce::String linkText;
    juce::URL linkAddress;

    // Pins whose devices sent events, written by the devices' threads (a free slot taken
    // with one compare-and-exchange, a pin already waiting not added twice) and emptied by
    // the message thread. A pin is only compared, never followed: its tab is looked up
    // among the tabs of the moment. More controllers at once than slots lose a flash.
    std::array<std::atomic<mapping::ChipPin*>, 16> pendingPins {};
    // Last, so it goes first, waiting for a delivery under way.
    core::RealtimeAsyncUpdater pendingBlinks { [this] { takePendingPins(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSetupComponent)
};
} // namespace midi
