/*
 * Lets the user point at a control on the skin and teach it to a MIDI device. Switching learning
 * on chooses a plugged device, gives it a controller of its own to write to and shows a layer over
 * the page. The layer's timer watches the pointer; a control that stays under it long enough is
 * posted as a learn message, and `learn` runs the device's modal learn on it. A new target or a
 * stop ends the running learn from inside its modal loop. The layer and the dialogs belong to the
 * message thread; other threads go through messages and atomics.
 */
#include "shell/ControlLearning.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "control/controllers/ControllerFactory.h"
#include "engine/session/DeviceMapper.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiSetup.h"
#include "skin/core/LayoutComputation.h"

#include <utility>

namespace quelbrane_engine
{
namespace
{
// The layer starts hidden and covers the page from its origin. `paint` uses rectangles in the
// root's coordinates as if they were the layer's own, which holds only while both share that
// origin.
sorvane::LayoutComponentStyle layerStyle()
{
    sorvane::LayoutComponentStyle style;
    style.x.setFromText ("0px");
    style.y.setFromText ("0px");
    style.width.setFromText ("100%");
    style.height.setFromText ("100%");
    style.visible.setValue (false);
    return style;
}

/** The model of a user copy of a built-in controller: its model with the first number in
    parentheses no visible controller's model has. */
juce::String copyModelName (const juce::String& model, const control::ControllerList& list)
{
    juce::StringArray taken;
    for (int i = 0; i < list.getCount (false); ++i)
        if (auto controller = list.getController (i))
            taken.add (controller->getDocument().getInfo().getProperty (control::ControllerInfo::model));
    // With "Grid" and "Grid (1)" taken, a copy of "Grid" becomes "Grid (2)". The number is added
    // to the whole name, so a copy of "Grid (2)" becomes "Grid (2) (1)". The list is finite, so a
    // free number turns up.
    for (int n = 1;; ++n)
        if (const auto name = model + " (" + juce::String (n) + ")"; ! taken.contains (name))
            return name;
}

// Lines start at 0, not at the area's own corner, which fits the local bounds it is given. A width
// of 100 with a step of 25 gives lines at 0, 25, 50 and 75. The step must be above zero or the
// loops do not end.
void fillGrid (juce::Graphics& g, juce::Rectangle<int> area, int step)
{
    for (int x = 0; x < area.getWidth(); x += step)
        g.fillRect (x, 0, 1, area.getHeight());
    for (int y = 0; y < area.getHeight(); y += step)
        g.fillRect (0, y, area.getWidth(), 1);
}
} // namespace

//==============================================================================
ControlLearningLayer::ControlLearningLayer (ControlLearning& learning)
    : sorvane::LayoutComponent (nullptr, nullptr, nullptr, false), sorvane::LayoutManagerListener (false), owner (learning)
{
    describedStyle = layerStyle();
    setName (layerId);
    // The juce name is the id itself, not the page's bracketed form.
    juce::Component::setName (layerId);
    setAlwaysOnTop (true);
    // Every click goes through to the skin below.
    setInterceptsMouseClicks (false, false);
    setPointerSource (nullptr);
}

ControlLearningLayer::~ControlLearningLayer()
{
    stopTimerForGood();
}

void ControlLearningLayer::setPointerSource (PointerSource source)
{
    if (source != nullptr)
    {
        pointers = std::move (source);
        return;
    }
    // Read afresh at each hover step, so a pointer that appears later is seen as well.
    pointers = [] {
        std::vector<Pointer> found;
        for (auto& mouse : juce::Desktop::getInstance().getMouseSources())
            found.push_back ({ mouse.getScreenPosition(), mouse.getComponentUnderMouse() });
        return found;
    };
}

// The order decides which control is learnt when a component has several addresses: clicks come
// first, then button releases and presses, then pointer movement. A component with only an enter
// and a drag address answers with the enter address. The first value-changed address is the last
// resort.
juce::String ControlLearningLayer::controlAddressTextOf (const sorvane::LayoutComponent& component)
{
    const auto& b = component.bindings;
    for (const auto* text : { &b.clickAddress, &b.doubleClickAddress, &b.leftButtonUpAddress, &b.rightButtonUpAddress,
                              &b.leftButtonDownAddress, &b.rightButtonDownAddress, &component.mouseEnterAddress,
                              &component.mouseExitAddress, &component.mouseDragAddress })
        if (text->isNotEmpty())
            return *text;
    return component.valueChangedAddresses.isEmpty() ? juce::String() : component.valueChangedAddresses[0];
}

// Null is allowed and gives false, which `hoverStep` relies on when no parent is found. True also
// means that the component is a layout component, so the cast there holds.
bool ControlLearningLayer::isCandidate (const juce::Component* component) const
{
    const auto* layout = dynamic_cast<const sorvane::LayoutComponent*> (component);
    return layout != nullptr && layout != this && ! excludedIds.contains (layout->getComponentID())
        && controlAddressTextOf (*layout).isNotEmpty();
}

juce::Rectangle<int> ControlLearningLayer::boundsInRoot (const juce::Component& component) const
{
    return root == nullptr ? juce::Rectangle<int>() : root->getLocalArea (&component, component.getLocalBounds());
}

juce::Array<juce::Rectangle<int>> ControlLearningLayer::keptRectangles() const
{
    juce::Array<juce::Rectangle<int>> kept;
    auto* manager = sorvane::LayoutManager::getInstanceWithoutCreating();
    if (manager == nullptr || root == nullptr)
        return kept;
    for (const auto& id : keptIds)
        for (auto* component : manager->getComponentsById (id))
            if (component != nullptr && root->isParentOf (component))
                kept.add (boundsInRoot (*component));
    return kept;
}

//==============================================================================
void ControlLearningLayer::timerCallback()
{
    hoverStep();
}

void ControlLearningLayer::hoverStep()
{
    juce::Array<juce::Rectangle<int>> rectangles;
    juce::StringArray addresses;
    bool found = false;
    hint = {};
    for (const auto& pointer : pointers())
    {
        if (found)
            break;
        // After a learn, `hold` makes a pointer that has not moved count as pointing at nothing;
        // the first movement lifts it.
        if (pointer.componentUnderMouse == nullptr || (pointer.screenPosition == lastMousePosition && hold))
            continue;
        hold = false;
        lastMousePosition = pointer.screenPosition;

        auto* under = pointer.componentUnderMouse;
        // Only the page's components: a window of its own (an alert) is not outlined.
        if (root == nullptr || ! root->isParentOf (under))
            continue;
        // The pointer is often over an inner child of a control. Only the nearest layout component
        // above it is tried: when that one is no candidate, the search does not climb further.
        auto* component = isCandidate (under) ? under : under->findParentComponentOfClass<sorvane::LayoutComponent>();
        if (! isCandidate (component))
            continue;
        const auto& layout = static_cast<const sorvane::LayoutComponent&> (*component);
        found = true;
        rectangles.add (boundsInRoot (layout));
        // A control that cannot be learnt still gets its rectangle, but an empty text, which leads
        // to the stop below instead of a learn.
        addresses.add (layout.learnable ? controlAddressTextOf (layout) : juce::String());
        hint = layout.mappingHint;
    }
    // Added after the hovered control, so that index 0 of the rectangles and of the addresses
    // means the same component. The kept rectangles have no address.
    rectangles.addArray (keptRectangles());

    const double now = getMillisecondCounterHiRes();
    // The wait starts again whenever the rectangles differ. Moving from one control to another, or
    // a control moving under a resting pointer, therefore restarts it, while moving about within
    // one control does not.
    if (rectangles != candidateRectangles)
    {
        candidateRectangles = rectangles;
        candidateAddresses = addresses;
        candidateChangeMs = now;
    }

    // Nothing is posted until the same rectangles have stood for longer than the hold time, nor
    // when the target is already the current one. Sweeping across the page thus starts no learn on
    // the way.
    if (now - candidateChangeMs <= holdBeforeLearnMs || candidateAddresses == currentAddresses)
        return;
    if (candidateAddresses.size() >= 2 || (candidateAddresses.size() == 1 && candidateAddresses[0].isNotEmpty()))
    {
        currentRectangles = candidateRectangles;
        currentAddresses = candidateAddresses;
        repaint();
        owner.postLearn (currentAddresses[0], hint);
    }
    else
    {
        // Nothing learnable under the pointer: the highlight goes and an empty address is posted,
        // which `learn` takes as a stop.
        currentRectangles.clear();
        currentAddresses.clear();
        repaint();
        owner.postLearn ({}, {});
    }
}

//==============================================================================
void ControlLearningLayer::pageLoaded (sorvane::LayoutManager& manager)
{
    root = manager.getRootComponent();
    if (root == nullptr)
        return;
    // Keeps its visibility: learning may be on across a page load.
    root->addChildComponent (this);
    toFront (false);
}

void ControlLearningLayer::skinChanged (sorvane::LayoutManager& manager, sorvane::SkinSource*)
{
    // The layer is its owner's, not the page's, so it is taken off while the page still stands.
    // With `root` null, hovering and outlining find nothing until the next page is loaded.
    if (manager.hasRootComponent())
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    root = nullptr;
}

void ControlLearningLayer::visibilityChanged()
{
    if (isVisible())
        startTimer (hoverIntervalMs);
    else
        stopTimer();
    // This copy answers `isLayerShown` on other threads, so it is renewed here and whenever the
    // layer's parents change.
    owner.layerShown = isShowing();
}

void ControlLearningLayer::parentHierarchyChanged()
{
    // Covers a page that goes away and takes the layer off itself, which would otherwise leave
    // `root` pointing at it.
    if (getParentComponent() == nullptr)
        root = nullptr;
    owner.layerShown = isShowing();
}

//==============================================================================
std::vector<juce::Component*> ControlLearningLayer::findOutlinedComponents() const
{
    std::vector<juce::Component*> outlined;
    if (root == nullptr)
        return outlined;
    std::vector<juce::Component*> pending (root->getChildren().begin(), root->getChildren().end());
    // Walks the tree with its own stack instead of recursion. The order of the result is not the
    // drawing order, which does not matter to the outlines.
    while (! pending.empty())
    {
        auto* component = pending.back();
        pending.pop_back();
        // Skipping here also skips all children, so nothing inside a hidden panel is outlined.
        if (component == this || ! component->isShowing())
            continue;
        if (isCandidate (component) || keptIds.contains (component->getComponentID()))
            outlined.push_back (component);
        // Children of an outlined component are visited too, so a control nested in another gets
        // its own outline.
        pending.insert (pending.end(), component->getChildren().begin(), component->getChildren().end());
    }
    return outlined;
}

void ControlLearningLayer::paint (juce::Graphics& g)
{
    const auto outlined = findOutlinedComponents();
    const auto area = getLocalBounds();
    {
        const juce::Graphics::ScopedSaveState state (g);
        // One pixel inside each component's edge stays in the clip, so the overlay meets the
        // outline without a gap while the control itself shows through.
        for (auto* component : outlined)
            g.excludeClipRegion (getLocalArea (component, component->getLocalBounds()).reduced (1));
        g.fillAll (overlayColour());
        g.setColour (lineColour().withAlpha (0.5f));
        fillGrid (g, area, fineGridPx);
        g.setColour (lineColour());
        fillGrid (g, area, coarseGridPx);
    }

    g.setColour (lineColour());
    for (auto* component : outlined)
        g.drawRect (getLocalArea (component, component->getLocalBounds()), 1);

    if (currentRectangles.isEmpty())
        return;
    {
        // Starts again from the full clip. If the holes cut above were still in force, the other
        // controls would stay bright instead of being dimmed around the current one.
        const juce::Graphics::ScopedSaveState state (g);
        for (const auto& rectangle : currentRectangles)
            g.excludeClipRegion (rectangle.reduced (1));
        g.fillAll (juce::Colours::black.withAlpha (0.5f));
    }
    paintCurrentControl (g);
}

void ControlLearningLayer::paintCurrentControl (juce::Graphics& g) const
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    for (int i = 0; i < currentAddresses.size() && i < currentRectangles.size(); ++i)
    {
        control::ControlAddress address;
        control::ControlDescription description;
        // An address that cannot be read or that the centre does not describe is passed over; the
        // first one described is the only one written.
        if (! address.fromString (currentAddresses[i]) || ! centre->findControlDescription (address, description))
            continue;

        // Beside the component, on the side of the page with more room.
        constexpr int margin = 10;
        constexpr int textWidth = 320;
        const auto rectangle = currentRectangles.getReference (i);
        // On a page 1000 wide, a control from 600 to 700 starts past the middle at 500, so its
        // text takes x 270 to 590, aligned right. A control from 100 to 200 has its text start at
        // 210.
        const bool toTheLeft = rectangle.getX() > (root != nullptr ? root->getWidth() : getWidth()) / 2;
        const int x = toTheLeft ? rectangle.getX() - margin - textWidth : rectangle.getRight() + margin;
        const auto justification = toTheLeft ? juce::Justification::topRight : juce::Justification::topLeft;

        g.setColour (textColour());
        g.setFont (juce::Font (nameFontHeight));
        g.drawText (description.name, x, rectangle.getY(), textWidth, (int) nameFontHeight + 4, justification, true);
        g.setColour (textColour().withAlpha (0.4f));
        g.setFont (juce::Font (descriptionFontHeight));
        g.drawText (description.description, x, rectangle.getY() + (int) nameFontHeight + 10, textWidth,
                    (int) descriptionFontHeight + 4, justification, true);
        return;
    }
}

//==============================================================================
class ControlLearning::DesktopDialogs final : public ControlLearningDialogs
{
public:
    void showInformation (const juce::String& title, const juce::String& message, const juce::String& button) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message, button);
    }

    int chooseFromMenu (const juce::StringArray& names) override
    {
        juce::PopupMenu menu;
        for (int i = 0; i < names.size(); ++i)
            menu.addItem (i + 1, names[i], true, false);
        return menu.show();
    }
};

/** Kind 1: switch the layer (any thread to the message thread). Kind 2: a learn the
    layer's hover step asked for. */
class ControlLearning::LearningMessage final : public juce::Message
{
public:
    enum Kind
    {
        show = 1,
        learn = 2
    };

    LearningMessage (Kind k, bool on, juce::String address, juce::String hint)
        : kind (k), showLayer (on), addressText (std::move (address)), mappingHint (std::move (hint))
    {
    }

    // `showLayer` counts only for `show`, and the two texts only for `learn`. All are constant, as
    // a message may be made on one thread and read on another.
    const Kind kind;
    const bool showLayer;
    const juce::String addressText, mappingHint;
};

//==============================================================================
ControlLearning::ControlLearning (DeviceMapper& mapper, std::unique_ptr<ControlLearningDialogs> givenDialogs)
    : sorvane::LayoutManagerListener (true),
      dialogs (givenDialogs != nullptr ? std::move (givenDialogs) : std::make_unique<DesktopDialogs>()),
      changePin (new mapping::TriggerPin (this))
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The weak reference's shared half is made here, on the message thread: a post from a
    // MIDI thread (setShowLayer) then only copies it, never creates it.
    juce::WeakReference<juce::MessageListener> self (this);
    // Made before the controls are registered, because reading or switching the layer control uses
    // it.
    layer = std::make_unique<ControlLearningLayer> (*this);
    registerControls (mapper);
}

ControlLearning::~ControlLearning()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (changePinConnected)
        if (auto* setup = midi::MidiSetup::getInstanceWithoutCreating())
            setup->getChangeTrigger()->disconnect (changePin.get());
    // `listenTo` enters each device once, so one removal for each is enough. The lock is the same
    // one it adds under.
    for (auto& heard : heardDevices)
    {
        auto* pin = heard->getEventOutputPin();
        const mapping::CircuitLock::ScopedLockType lock (pin->getOwner()->getCircuitLock());
        pin->removeListener (this);
    }
    // The layer refers back to this object and writes its `layerShown`, so it goes while the
    // members still exist.
    layer.reset();
}

void ControlLearning::registerControls (DeviceMapper& mapper)
{
    setControlIdentity (control::ControlFamily (familyByte), control::ControlInstance (instanceByte), "ControlLearning");
    registerControl (new control::LogicMethodValueControl<ControlLearning> (*this, &ControlLearning::isLayerShown,
                                                                            &ControlLearning::setShowLayer),
                     control::ControlNumber (showLayerControl), "ShowControlLearningLayer", "Show Control Learning Layer",
                     control::InOut, false);
    registerControl (new control::IntegerMethodOutputControl<ControlLearning> (*this, &ControlLearning::getPluggedControllerCount),
                     control::ControlNumber (pluggedControllerCountControl), "PluggedControllerCount", "Plugged controller count",
                     control::Out, true);
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    mapper.addControlled (*this, familyByte, instanceByte);
}

void ControlLearning::connectChangePin()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (changePinConnected)
        return;
    addInputPin ("changePin", changePin.get(), {});
    midi::MidiSetup::getInstance().getChangeTrigger()->connect (changePin.get());
    changePinConnected = true;
}

//==============================================================================
std::vector<core::Ref<midi::MidiControllerMapping>> ControlLearning::findPluggedDevices()
{
    // Both the device menu and the published count come from this list, so the tablet device is
    // left out of both.
    std::vector<core::Ref<midi::MidiControllerMapping>> plugged;
    auto* setup = midi::MidiSetup::getInstanceWithoutCreating();
    if (setup == nullptr)
        return plugged;
    for (int i = 0; i < setup->getControllerMappingCount(); ++i)
        if (auto mapping = setup->getControllerMapping (i))
            if (mapping->getDeviceNamePin()->getValue() != tabletDeviceName && mapping->isPlugged())
                plugged.push_back (mapping);
    return plugged;
}

void ControlLearning::setShowLayer (bool show)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // A controller's mapping switches learning from its MIDI thread: the layer and the
        // dialogs belong to the message thread. A message still queued when this object
        // goes is dropped with it (juce::MessageListener).
        postMessage (new LearningMessage (LearningMessage::show, show, {}, {}));
        return;
    }

    // A failed or cancelled choice leaves the layer and its posted state as they were. Switching
    // off asks for no device.
    if (show && ! chooseDevice())
        return;

    // Visibility is set in the style, and the layout pass below carries it over to the component.
    layer->describedStyle.visible.setValue (show);
    if (auto* manager = sorvane::LayoutManager::getInstanceWithoutCreating())
    {
        auto& computation = manager->getLayoutComputation();
        computation.updateWholeLayout (computation.now(), false);
    }
    // Off any page no layout pass reaches the layer: it follows at once, so that its
    // timer does not run on with learning off.
    if (layer->getParentComponent() == nullptr)
        layer->setVisible (show);
    layerShown = layer->isShowing();
    postState (showLayerControl, control::ControlValue::logic (show));
}

bool ControlLearning::chooseDevice()
{
    // Forgotten first, so that a cancelled menu leaves no device and `learn` stops instead of
    // using the earlier one.
    device = nullptr;
    const auto plugged = findPluggedDevices();
    if (plugged.empty())
    {
        dialogs->showInformation (TRANS ("No device detected"), TRANS ("No device to learn from"), TRANS ("OK"));
        return false;
    }

    // A single plugged device is taken without asking.
    core::Ref<midi::MidiControllerMapping> chosen = plugged.front();
    if (plugged.size() > 1)
    {
        juce::StringArray names;
        for (const auto& mapping : plugged)
            names.add (mapping->getDeviceNamePin()->getValue());
        // The devices as the menu showed them: a device plugged or unplugged while it was
        // open does not shift the choice onto another.
        const int result = dialogs->chooseFromMenu (names);
        // With three devices 1 to 3 are valid; 0 is a dismissed menu.
        if (result <= 0 || result > (int) plugged.size())
            return false;
        chosen = plugged[(size_t) (result - 1)];
    }
    if (chosen == nullptr)
        return false;

    device = chosen;
    prepareWritableController (*device);
    return true;
}

void ControlLearning::prepareWritableController (midi::MidiControllerMapping& mapping)
{
    auto* list = midi::MidiControllerList::getInstanceWithoutCreating();
    if (list == nullptr)
        return;
    const auto current = mapping.getController();
    // A controller that is not built in is already the user's to change and is kept. A built-in
    // one is replaced by a copy that takes over its mappings, and a device without one gets an
    // empty controller.
    if (current != nullptr && ! current->isBuiltin())
        return;

    core::Ref<control::CustomController> made;
    auto& factory = control::ControllerFactory::getInstance();
    if (current == nullptr)
    {
        // Named for the device, so that the device finds it again when it is next plugged in.
        control::ControllerInfo info;
        const auto deviceName = mapping.getDeviceNamePin()->getValue();
        info.setProperty (control::ControllerInfo::model, deviceName);
        info.setProperty (control::ControllerInfo::pcDevice, deviceName);
        info.fillDefaults();
        made = factory.createController (mapping.getKind(), info, nullptr);
    }
    else
    {
        auto info = current->getDocument().getInfo();
        info.setProperty (control::ControllerInfo::model, copyModelName (info.getProperty (control::ControllerInfo::model), *list));
        made = factory.createController (mapping.getKind(), info, &current->getDocument().getMappings());
    }
    if (made == nullptr)
        return;
    list->add (made, false, true, false);
    mapping.setController (made);
}

bool ControlLearning::isLayerShown() const
{
    // Components may only be asked on the message thread; elsewhere the atomic copy has to do.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return layer->isShowing();
    return layerShown.load();
}

int32_t ControlLearning::getPluggedControllerCount() const
{
    return pluggedControllerCount.load();
}

//==============================================================================
void ControlLearning::postLearn (const juce::String& addressText, const juce::String& mappingHint)
{
    // Posted, not called: a learn runs a modal loop, and the hover step must return first so that
    // its timer can go on noticing new targets during the learn.
    postMessage (new LearningMessage (LearningMessage::learn, false, addressText, mappingHint));
}

void ControlLearning::learn (const juce::String& addressText, const juce::String& mappingHint)
{
    JUCE_ASSERT_MESSAGE_THREAD
    control::ControlAddress parsed;
    if (addressText.isEmpty() || device == nullptr || ! parsed.fromString (addressText))
    {
        // The stop holds for the loop below too: a request to learn another target that the
        // running learn's modal loop took before this one must not start that learn.
        target = {};
        layer->exitModalState (-1);
        return;
    }
    target = parsed;
    targetHint = mappingHint;

    if (juce::Component::getCurrentlyModalComponent() == layer.get())
    {
        // The running learn ends; its loop below (further up the stack) learns the new target.
        layer->exitModalState (-1);
        return;
    }

    // Held: switching learning on again may choose another device meanwhile.
    const auto learning = device;
    control::ControlAddress last;
    // While A is being learnt, its modal loop may deliver a request for B. That inner call sets
    // `target` to B, ends the modal state and returns; here B differs from `last`, so it is learnt
    // next. When nothing new came, both are equal and the loop ends.
    while (target.isValid() && target != last)
    {
        last = target;
        learning->learnOnOverlay (last, layer.get(), targetHint);
    }
    // Without the hold, the pointer still resting on the control would start the same learn again.
    // Stepping at once lets the wait for clearing the highlight begin now.
    layer->setHold (true);
    layer->hoverStep();
}

//==============================================================================
void ControlLearning::pageLoaded (sorvane::LayoutManager& manager)
{
    layer->pageLoaded (manager);
}

void ControlLearning::skinChanged (sorvane::LayoutManager& manager, sorvane::SkinSource* source)
{
    layer->skinChanged (manager, source);
}

void ControlLearning::inputChanged (mapping::ChipPin* pin)
{
    if (pin == changePin.get())
        updatePluggedDevices();
}

void ControlLearning::updatePluggedDevices()
{
    const auto plugged = findPluggedDevices();
    for (const auto& mapping : plugged)
        listenTo (mapping);
    const auto count = (int32_t) plugged.size();
    // The exchange stores the count and gives the earlier one in a single step, so a state is
    // posted only on a change: going from 2 to 3 posts, a change message with 2 still plugged does
    // not.
    if (pluggedControllerCount.exchange (count) != count)
        postState (pluggedControllerCountControl, control::ControlValue::integer (count));
}

void ControlLearning::listenTo (const core::Ref<midi::MidiControllerMapping>& mapping)
{
    // Compared by identity. A device stays in the list after it is unplugged, so one that comes
    // back as the same object is not listened to twice.
    for (const auto& heard : heardDevices)
        if (heard.get() == mapping.get())
            return;
    auto* pin = mapping->getEventOutputPin();
    // The device's thread notifies the pin's listeners under its circuit lock.
    const mapping::CircuitLock::ScopedLockType lock (pin->getOwner()->getCircuitLock());
    pin->addListener (this);
    heardDevices.push_back (mapping);
}

void ControlLearning::handleMessage (const juce::Message& message)
{
    const auto* learning = dynamic_cast<const LearningMessage*> (&message);
    if (learning == nullptr)
        return;
    if (learning->kind == LearningMessage::show)
    {
        // Now on the message thread, so this call does the switching itself and does not post
        // again.
        setShowLayer (learning->showLayer);
        // A running learn ends with it.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        return;
    }
    learn (learning->addressText, learning->mappingHint);
}

void ControlLearning::postState (int number, const control::ControlValue& value)
{
    // The address must repeat the family and instance given in `registerControls`, or the state
    // would not belong to these controls. Without a centre the state is dropped.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->postControlState (control::ControlState (control::ControlAddress (control::ControlFamily (familyByte),
                                                                                  control::ControlInstance (instanceByte),
                                                                                  control::ControlSubIndex (0),
                                                                                  control::ControlNumber (static_cast<std::uint16_t> (number))),
                                                         value));
}
} // namespace quelbrane_engine
