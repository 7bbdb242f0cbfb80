#pragma once

#include "control/addresses/ControlAddress.h"
#include "control/controlled/Controlled.h"
#include "foundation/core/RefCounted.h"
#include "foundation/core/TimerSource.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiControllerMapping.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quelbrane_engine
{
class ControlLearning;
class DeviceMapper;

/** The translucent overlay of control learning: laid over the skin's whole page, it
    outlines every skin component bound to a control and, while the mouse rests on one of
    them for more than a second, has its owner learn that component's control.

    It lets every click through to the skin below, stays above the page's other
    components, and is invisible until its owner switches learning on. While visible it
    steps its hover search every 500 ms on a `core::PumpedTimer` (the timer source in
    force when it was made, so tests step it on a manual clock).

    Owned by its `ControlLearning`, which hands it the layout manager's page events: it
    joins each newly loaded page's root and leaves it before a skin change. The page never
    deletes it.

    Threads: message thread only. */
class ControlLearningLayer : public sorvane::LayoutComponent,
                             public sorvane::LayoutManagerListener,
                             private core::PumpedTimer
{
public:
    /** One mouse source of the hover search: where it is on the screen and the component
        under it (null when none). */
    struct Pointer
    {
        juce::Point<float> screenPosition;
        juce::Component* componentUnderMouse = nullptr;
    };
    /** The mouse sources, in the desktop's order; by default juce::Desktop's. */
    using PointerSource = std::function<std::vector<Pointer>()>;

    static constexpr const char* layerId = "ControlLearningLayer";
    static constexpr int hoverIntervalMs = 500;
    /** The hover result must have stayed the same for longer than this before it is learned. */
    static constexpr double holdBeforeLearnMs = 1000.0;
    static constexpr int fineGridPx = 21;
    static constexpr int coarseGridPx = 105;
    static constexpr float nameFontHeight = 16.0f;
    static constexpr float descriptionFontHeight = 12.0f;

    explicit ControlLearningLayer (ControlLearning& owner);
    ~ControlLearningLayer() override;

    /** The overlay colour 0xFF0275EA at alpha 0.5. */
    static juce::Colour overlayColour() { return juce::Colour (0xFF0275EA).withAlpha (0.5f); }
    /** The line colour 0xFF68ACF5 at alpha 0.8. */
    static juce::Colour lineColour() { return juce::Colour (0xFF68ACF5).withAlpha (0.8f); }
    static juce::Colour textColour() { return juce::Colour (0xFFFFFFFF); }

    /** The control-address text a component offers for learning: the first non-empty of its
        click, double-click, left and right mouse up, left and right mouse down, mouse
        enter, exit and drag output addresses, else its first value-changed address, else
        empty. */
    static juce::String controlAddressTextOf (const sorvane::LayoutComponent& component);
    /** A layout component whose id is not excluded and that offers a control address
        (whether or not it is "learnable"). */
    bool isCandidate (const juce::Component* component) const;

    /** One step of the hover search (the timer's callback runs it). A learn it asks for is
        posted (`ControlLearning::postLearn`): the timer goes on inside the learn's loop. */
    void hoverStep();
    /** While set, the hover search runs only once a mouse source has moved. */
    void setHold (bool shouldHold) noexcept { hold = shouldHold; }
    bool isHolding() const noexcept { return hold; }

    void setPointerSource (PointerSource source);

    /** The page's root this layer is a child of; null while no page is loaded. */
    sorvane::LayoutComponent* getRoot() const noexcept { return root; }
    const juce::Array<juce::Rectangle<int>>& getCandidateRectangles() const noexcept { return candidateRectangles; }
    const juce::StringArray& getCandidateAddresses() const noexcept { return candidateAddresses; }
    const juce::Array<juce::Rectangle<int>>& getCurrentRectangles() const noexcept { return currentRectangles; }
    const juce::StringArray& getCurrentAddresses() const noexcept { return currentAddresses; }
    bool isHoverTimerRunning() const { return isTimerRunning(); }
    int getHoverTimerInterval() const { return getTimerInterval(); }

    // sorvane::LayoutManagerListener
    void pageLoaded (sorvane::LayoutManager& manager) override;
    void skinChanged (sorvane::LayoutManager& manager, sorvane::SkinSource* source) override;

    // juce::Component
    void visibilityChanged() override;
    /** A page deleted without a skin change took the layer out of its root: it forgets it. */
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;

    // sorvane::LayoutComponent: the page's deletion leaves the layer to its owner.
    bool isDeletedWithParent() const override { return false; }

private:
    void timerCallback() override;
    /** Every showing component below the root that is a candidate or carries a kept id,
        with its bounds in this layer's coordinates. */
    std::vector<juce::Component*> findOutlinedComponents() const;
    juce::Rectangle<int> boundsInRoot (const juce::Component& component) const;
    juce::Array<juce::Rectangle<int>> keptRectangles() const;
    void paintCurrentControl (juce::Graphics& g) const;

    ControlLearning& owner;
    sorvane::LayoutComponent* root = nullptr;

    juce::Array<juce::Rectangle<int>> currentRectangles;
    juce::StringArray currentAddresses;
    juce::Array<juce::Rectangle<int>> candidateRectangles;
    juce::StringArray candidateAddresses;
    double candidateChangeMs = 0.0;
    juce::String hint;

    juce::StringArray excludedIds { "commandLearning" };
    juce::StringArray keptIds { "commandLearning" };

    juce::Point<float> lastMousePosition { -1.0f, -1.0f };
    bool hold = false;

    PointerSource pointers;

    JUCE_DECLARE_NON_COPYABLE (ControlLearningLayer)
};

/** What control learning asks the performer: a modeless notice that no controller is
    plugged in, and the choice of a controller when several are. The program's default
    uses JUCE's alert window and popup menu; tests answer them themselves. Message thread. */
class ControlLearningDialogs
{
public:
    virtual ~ControlLearningDialogs() = default;
    /** Shown asynchronously with the information icon and one button. */
    virtual void showInformation (const juce::String& title, const juce::String& message, const juce::String& button) = 0;
    /** Runs a menu of the names synchronously (item ids 1, 2, ... in order); 0 when dismissed. */
    virtual int chooseFromMenu (const juce::StringArray& names) = 0;
};

/** Control learning on the control bus (family 34 "ControlLearning", instance 1):
    "ShowControlLearningLayer" (1) switches the overlay on and off, after choosing which
    plugged MIDI controller learns and preparing a user controller document for it;
    "PluggedControllerCount" (2, hidden) publishes how many MIDI controllers (the remote
    tablet "PLOV" left out) are plugged in, so that the skin offers learning only when one
    is there. The overlay (`ControlLearningLayer`) starts a live learn on that controller
    for the control of the skin component the mouse rests on; learned mappings go into the
    controller's document.

    Made by the program's session parts with the session's device mapper; the session
    owns it and unregisters it from the control centre before deleting it. The maker calls
    `connectChangePin` right after construction; the destructor disconnects it.

    Threads: message thread, except `setShowLayer`, which any thread may call (it posts
    itself to the message thread), and the control getters, which the control centre
    may call on its state thread (see `isLayerShown`). A learn is a modal loop on the
    message thread; the layer's timer and posted messages go on running inside it. */
class ControlLearning : public sorvane::LayoutManagerListener,
                        public control::Controlled,
                        public mapping::Chip,
                        public mapping::ChipPinListener,
                        public juce::AsyncUpdater,
                        public juce::MessageListener
{
public:
    enum LearningControl : int
    {
        showLayerControl = 1,
        pluggedControllerCountControl = 2
    };

    static constexpr int familyByte = 34;
    static constexpr int instanceByte = 1;
    /** The remote tablet's device: never offered for learning. */
    static constexpr const char* tabletDeviceName = "PLOV";

    /** Builds the chip, its change pin and the layer, registers the two controls with the
        control centre and the device mapper. Without dialogs, JUCE's are used. Message
        thread. */
    explicit ControlLearning (DeviceMapper& mapper, std::unique_ptr<ControlLearningDialogs> dialogs = nullptr);
    ~ControlLearning() override;

    /** Adds the change pin as input "changePin" and connects the MIDI set-up's
        "changeTrigger" to it. */
    void connectChangePin();

    /** Switches learning on (after choosing the controller) or off; see the class comment. */
    virtual void setShowLayer (bool show);
    /** Whether the layer is showing. On the message thread the layer is asked; elsewhere
        the answer is the one the message thread last saw. */
    virtual bool isLayerShown() const;
    virtual int32_t getPluggedControllerCount() const;

    /** Learns the control of the address text with the mapping hint on the chosen
        controller, as a modal loop on the layer; while one runs, it is ended and its loop
        learns the new target with its hint. An empty or unreadable text (or no controller)
        ends a running learn, and its loop stops even when it took another target first. */
    void learn (const juce::String& addressText, const juce::String& mappingHint);
    /** Has `learn` run from the message loop, outside the caller: the layer's hover step
        asks from its timer callback, and the learn's modal loop must run that timer. */
    void postLearn (const juce::String& addressText, const juce::String& mappingHint);

    ControlLearningLayer& getLayer() noexcept { return *layer; }
    /** The controller mapping chosen for learning; null until one is chosen. */
    core::Ref<midi::MidiControllerMapping> getDevice() const { return device; }
    const control::ControlAddress& getTarget() const noexcept { return target; }
    mapping::TriggerPin* getChangePin() const noexcept { return changePin.get(); }

    /** The plugged controller mappings of the MIDI set-up, in registration order. */
    static std::vector<core::Ref<midi::MidiControllerMapping>> findPluggedDevices();

    // sorvane::LayoutManagerListener: handed on to the layer.
    void pageLoaded (sorvane::LayoutManager& manager) override;
    void skinChanged (sorvane::LayoutManager& manager, sorvane::SkinSource* source) override;

    // mapping::Chip
    void inputChanged (mapping::ChipPin* pin) override;
    // mapping::ChipPinListener: the devices' event outputs are heard, to no effect.
    void pinChanged (mapping::ChipPin*) override {}
    // juce::AsyncUpdater
    void handleAsyncUpdate() override {}
    // juce::MessageListener
    void handleMessage (const juce::Message& message) override;

private:
    class DesktopDialogs;
    class LearningMessage;
    friend class ControlLearningLayer;

    void registerControls (DeviceMapper& mapper);
    bool chooseDevice();
    void prepareWritableController (midi::MidiControllerMapping& mapping);
    void updatePluggedDevices();
    void listenTo (const core::Ref<midi::MidiControllerMapping>& mapping);
    void postState (int number, const control::ControlValue& value);

    std::unique_ptr<ControlLearningDialogs> dialogs;
    std::unique_ptr<ControlLearningLayer> layer;
    core::Ref<midi::MidiControllerMapping> device;
    control::ControlAddress target;
    // The hint of the target being learned: a target taken over by the running loop brings its own.
    juce::String targetHint;
    std::atomic<int32_t> pluggedControllerCount { 0 };
    // Held here too, so the pin lives while it is not yet the chip's input.
    const core::Ref<mapping::TriggerPin> changePin;
    bool changePinConnected = false;
    // The devices whose event output this object listens to (held, so none goes while heard).
    std::vector<core::Ref<midi::MidiControllerMapping>> heardDevices;
    // Written on the message thread, read by the control centre's state thread.
    std::atomic<bool> layerShown { false };

    JUCE_DECLARE_NON_COPYABLE (ControlLearning)
};
} // namespace quelbrane_engine
