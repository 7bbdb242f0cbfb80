/*
 * Wraps one widget of a skin in a tree node that carries its style, name, text, cursor, effect,
 * mouse listeners and data source. The constructor copies the style and attaches the widget; later
 * changes enter through setters or template arguments, which walk the subtree before one restyle
 * by the current host. Layout children do not have to be direct children: childrenChanged moves
 * them into the scrolling proxy or the native proxy, so counting, collecting and deleting look
 * there too. The movingChildren flag keeps such moves from setting off further ones. The tree
 * belongs to the message thread, and runOnMessageThread carries text and tooltip changes there
 * from others.
 */
#include "skin/core/LayoutComponent.h"

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponentDropWindow.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/LayoutComponentNativeProxy.h"
#include "skin/core/LayoutComponentPainter.h"
#include "skin/core/LayoutComponentViewportScroller.h"
#include "skin/core/ScriptText.h"
#include "skin/core/SkinSource.h"
#include "skin/core/VirtualDataSource.h"

#include <unordered_map>

namespace sorvane
{
namespace layout_component
{
/** Every hexadecimal digit of the text shifted in, other characters skipped. */
juce::uint32 hexDigitsToArgb (const juce::String& text)
{
    // The text "#80ff0000" gives 0x80ff0000, as getHexDigitValue returns -1 for the '#'. With more
    // than eight digits the earliest ones are shifted out at the top, and with six the alpha byte
    // stays zero.
    juce::uint32 value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }
    return value;
}

/** Adds delta to the property's value, keeping whether it counts as set. */
void addToInt (LayoutInt& property, int delta)
{
    // The flag is read first and written back last, so whatever setValue does to it, a padding
    // widened for a scroll bar does not start to count as declared by the style.
    const bool wasSet = property.isSet;
    property.setValue (property.getValue() + delta);
    property.isSet = wasSet;
}

// Answers false while no MessageManager exists, and does not create one by asking.
bool isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

/** The live components by serial; only the message thread, which makes and deletes them, uses it. */
std::unordered_map<uint64_t, LayoutComponent*>& componentsBySerial()
{
    // Built on first use, so it is ready however early the first component is made.
    static std::unordered_map<uint64_t, LayoutComponent*> components;
    return components;
}
} // namespace layout_component

// Counts constructions less destructions, so it returns to zero once the whole tree is gone.
std::atomic<int> LayoutComponent::numLive { 0 };
// Incremented before use: the first component gets 1, and 0 stands for none. Serials are not
// handed out again, so an old one finds nothing even when a new component sits at the same
// address.
std::atomic<uint64_t> LayoutComponent::lastSerial { 0 };

// Gives null for a component already deleted, which lets a holder keep a number instead of a
// pointer. The map is unlocked, so the lookup belongs on the message thread.
LayoutComponent* LayoutComponent::findBySerial (uint64_t wanted)
{
    const auto& components = layout_component::componentsBySerial();
    const auto found = components.find (wanted);
    return found != components.end() ? found->second : nullptr;
}

// Both the widget and the style may be null, as a component can serve as a mere container. The
// weak reference in self is made here, on the message thread, so that other threads later have
// only to copy it.
LayoutComponent::LayoutComponent (juce::Component* widget, const LayoutComponentStyle* style, SkinSource* source,
                                  bool ownsWidget, bool childrenAreNotOwned)
    : skinSource (source), serial (++lastSerial), childrenNotOwned (childrenAreNotOwned), self (this)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++numLive;
    layout_component::componentsBySerial()[serial] = this;

    if (style != nullptr)
    {
        // Has to come before setContent, which reads the effect, cursor and opacity from
        // describedStyle.
        describedStyle = *style;
        if (describedStyle.isOnDesktop.getValue() > 0)
            setOpaque (true);
    }

    // Ownership without a widget would mean nothing, so the flag stays false for null.
    ownsContent = ownsWidget && widget != nullptr;
    setContent (widget);
    // The component's own area lets clicks through to what lies behind it, while its children
    // still receive theirs. The widget gets the same setting below.
    setInterceptsMouseClicks (false, true);
    if (content != nullptr)
        content->setInterceptsMouseClicks (false, true);

    // From here on the component scrolls: children added later are moved by childrenChanged into
    // the proxy inside the viewport.
    if (style != nullptr && describedStyle.overflow.isSet && describedStyle.overflow.getValue())
        makeViewport();
}

// Tears down in dependency order: first the outside world (host, desktop, listeners), then what
// points at the widget, then the children, and the emptied native proxy after them.
LayoutComponent::~LayoutComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Children leave below; nothing may be moved into the proxy meanwhile.
    movingChildren = true;

    if (auto* host = LayoutComponentHost::getCurrent())
        host->unregisterComponent (*this, true);
    leaveDesktopForDeletion();

    // Lets go of a component watched during a drag. For the widget itself watch removes no
    // listener, which is why the next lines do so.
    watch (nullptr);
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        content->removeMouseListener (this);
    }

    dropWindow.reset();
    // Must run while the widget lives: it still holds a plain pointer to the filter. Likewise
    // unbindDataSource reaches the source through the behaviour, which deleteChildren clears.
    removeEffects();
    unbindDataSource();
    dropBackgroundPainter.reset();
    dropBorderPainter.reset();
    dragImagePainter.reset();
    deleteChildren();
    nativeProxy.reset();
    // Erased after the children are gone, so findBySerial still finds this component while they
    // are being deleted.
    layout_component::componentsBySerial().erase (serial);
    --numLive;
}

// Empties the three places a child can be in: the native proxy, the scrolling proxy and this
// component itself. Each child is detached before it is deleted, and a layout child whose
// isDeletedWithParent is false is merely detached and lives on.
void LayoutComponent::deleteChildren()
{
    if (childrenNotOwned)
    {
        removeAllChildren();
        return;
    }

    // Floated children are this component's: they go with it, not with the native proxy.
    if (nativeProxy != nullptr)
    {
        // Runs from the last index down, since each removal shifts the children behind it; the two
        // loops below do the same.
        for (int i = nativeProxy->getNumChildComponents(); --i >= 0;)
        {
            auto* child = nativeProxy->getChildComponent (i);
            nativeProxy->removeChildComponent (child);
            // The viewport floats along with the other children, but its unique_ptr deletes it at
            // the end; deleting it here would do so twice.
            if (child == viewport.get())
                continue;
            if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child); layoutChild != nullptr && layoutChild->isDeletedWithParent())
                delete layoutChild;
        }
    }

    // The proxy never owns the children it holds for this component: they go with their
    // owner, so a scrolling component's subtree does not outlive it.
    if (proxy != nullptr)
    {
        for (int i = proxy->getNumChildComponents(); --i >= 0;)
        {
            auto* child = proxy->getChildComponent (i);
            proxy->removeChildComponent (child);
            if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child); layoutChild != nullptr && layoutChild->isDeletedWithParent())
                delete layoutChild;
        }
    }

    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent (i);
        child->removeMouseListener (this);
        removeChildComponent (child);
        if (child == viewport.get())
            continue;
        // A layout child, even one serving as the widget, is judged by its own
        // isDeletedWithParent. ownsContent decides just for a plain widget, and other plain
        // children are detached without being deleted.
        if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child))
        {
            if (layoutChild->isDeletedWithParent())
                delete layoutChild;
        }
        else if (child == content && ownsContent)
            delete child;
    }
    content = nullptr;
    contentBehaviour = nullptr;
    // Deletes the proxy too, which the viewport owns. By now its children have been taken out.
    viewport.reset();
}

// Builds the chain component, viewport, proxy, children. The bars start hidden, and
// updateScrollBars shows them once there is a size to compare with the content.
void LayoutComponent::makeViewport()
{
    viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (false, false, false, false);
    if (describedStyle.overflowVisible.isSet)
        showScrollBars = describedStyle.overflowVisible.getValue();
    // The two flags mean "vertical bar on the right" and "horizontal bar at the bottom", so this
    // puts the vertical bar on the left and leaves the other at the bottom.
    if (describedStyle.overflowAlign.isSet && describedStyle.overflowAlign.toString().contains ("left"))
        viewport->setScrollBarPosition (false, true);

    // The proxy is constructed with this small style, which sets no overflow. Given the owner's
    // style at once, its constructor would build a viewport and a proxy of its own, and so on
    // without end; the full style is therefore copied in afterwards.
    LayoutComponentStyle proxyStyle;
    proxyStyle.width.setFromText ("100%");
    proxyStyle.height.setFromText ("100%");
    auto* newProxy = new LayoutComponentProxy (&proxyStyle);
    newProxy->describedStyle = describedStyle;
    newProxy->setName ("proxy");
    proxy = newProxy;
    // True hands the proxy to the viewport, which deletes it; the proxy member merely refers to
    // it.
    viewport->setViewedComponent (newProxy, true);
    viewport->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    addAndMakeVisible (*viewport);
}

// Expects that no widget is held yet, since an earlier one is neither detached nor deleted here.
// Ownership is left to the caller: the constructor and takeContentFrom set ownsContent themselves.
void LayoutComponent::setContent (juce::Component* widget)
{
    JUCE_ASSERT_MESSAGE_THREAD
    content = widget;
    contentBehaviour = dynamic_cast<ComponentAdditionalBehaviour*> (widget);
    if (widget == nullptr)
        return;

    // As a component listener this one hears when the widget is deleted elsewhere and drops its
    // pointers. As a mouse listener it hears the widget's own events, but with false not those of
    // components nested in it.
    widget->addComponentListener (this);
    widget->addMouseListener (this, false);
    // Index 0 puts the widget behind the other children, so that layout children show on top of
    // it.
    addAndMakeVisible (widget, 0);
    widget->setBounds (getLocalBounds());
    applyEffect();
    applyCursor();

    if (describedStyle.forceOpaque.isSet)
    {
        widget->setOpaque (describedStyle.forceOpaque.getValue());
        setOpaque (describedStyle.forceOpaque.getValue());
    }

    // Made once and kept when a later widget arrives; children move into it at the next
    // childrenChanged.
    if (showsNativeWindow() && nativeProxy == nullptr)
        nativeProxy = std::make_unique<NativeProxyComponent> (*this);
}

// The cast is done once in setContent and the result kept beside content, so both have to be
// changed together. Null means there is no widget, or one without this interface.
ComponentAdditionalBehaviour* LayoutComponent::getBehaviour() const noexcept
{
    return contentBehaviour;
}

// Releases the widget without deleting it, even when it was owned: afterwards the caller answers
// for it. Children floated in the native proxy come back to this component.
void LayoutComponent::detachContent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (content == nullptr)
        return;
    // Needed before content is cleared, as watch compares with content to tell which listener is
    // its own to remove.
    if (contentWatch == content)
        watch (nullptr);
    // The filters are about to be destroyed while the widget lives on, so its pointer to them has
    // to be cleared while content still leads to it.
    removeEffects();
    content->removeComponentListener (this);
    content->removeMouseListener (this);
    removeChildComponent (content);
    content = nullptr;
    contentBehaviour = nullptr;
    ownsContent = false;
    takeBackNativeProxysChildren();
}

void LayoutComponent::takeBackNativeProxysChildren()
{
    if (nativeProxy == nullptr)
        return;
    {
        // Without the flag, childrenChanged could send each child back to the native proxy as soon
        // as it arrived.
        const juce::ScopedValueSetter<bool> moving (movingChildren, true);
        // Walks a copy, because adding a child here takes it out of the native proxy's own list.
        for (auto* child : juce::Array<juce::Component*> (nativeProxy->getChildren()))
            addChildComponent (child);
    }
    nativeProxy.reset();
}

// Moves a living widget from one component to another, for which it keeps its state. Nothing
// happens when the giver has none, when this component already holds one, or when both are the
// same.
void LayoutComponent::takeContentFrom (LayoutComponent& giver)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* widget = giver.content;
    if (widget == nullptr || content != nullptr || &giver == this)
        return;
    // Read before detaching, which forgets it: an owned widget must still be deleted once.
    const bool owned = giver.ownsContent;
    giver.detachContent();
    setContent (widget);
    ownsContent = owned;
}

// Counts direct children first, then those in the scrolling proxy or else the native proxy.
// getChildLayoutComponent goes through them in this order, so an index below this count finds a
// child.
int LayoutComponent::getNumChildLayoutComponents() const
{
    int count = 0;
    for (auto* child : getChildren())
        if (dynamic_cast<LayoutComponent*> (child) != nullptr)
            ++count;
    if (proxy != nullptr)
        count += proxy->getNumChildLayoutComponents();
    else if (nativeProxy != nullptr)
        for (auto* child : nativeProxy->getChildren())
            if (dynamic_cast<LayoutComponent*> (child) != nullptr)
                ++count;
    return count;
}

// The index is used up as layout children are passed. With two direct ones and three in the proxy,
// index 3 falls to 1 in the first loop, and the proxy is asked for its child 1, the fourth
// overall. Negative or too large an index gives null.
LayoutComponent* LayoutComponent::getChildLayoutComponent (int index) const
{
    if (index < 0)
        return nullptr;
    for (auto* child : getChildren())
        if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child))
            if (index-- == 0)
                return layoutChild;
    if (proxy != nullptr)
        return proxy->getChildLayoutComponent (index);
    if (nativeProxy != nullptr)
        for (auto* child : nativeProxy->getChildren())
            if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child))
                if (index-- == 0)
                    return layoutChild;
    return nullptr;
}

// Appends in the order of getChildLayoutComponent but in a single pass, where asking index by
// index would start over each time. What the vector already holds stays.
void LayoutComponent::collectChildLayoutComponents (std::vector<LayoutComponent*>& children) const
{
    for (auto* child : getChildren())
        if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child))
            children.push_back (layoutChild);
    if (proxy != nullptr)
        proxy->collectChildLayoutComponents (children);
    else if (nativeProxy != nullptr)
        for (auto* child : nativeProxy->getChildren())
            if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child))
                children.push_back (layoutChild);
}

void LayoutComponent::collectStyledChildren (std::vector<StyledComponent*>& children) const
{
    // A vector of LayoutComponent pointers cannot be passed as one of StyledComponent pointers, so
    // they are gathered here and converted one by one on insertion.
    std::vector<LayoutComponent*> layoutChildren;
    collectChildLayoutComponents (layoutChildren);
    children.insert (children.end(), layoutChildren.begin(), layoutChildren.end());
}

// Null and a listener already present are ignored, so adding one twice does not make it hear
// events twice.
void LayoutComponent::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void LayoutComponent::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

// For "play" the component ID and the widget's name become "play" and the component's own name
// "[play]", which tells the wrapper from its widget in a component tree.
void LayoutComponent::setName (const juce::String& newName)
{
    // Renaming to the resolved id keeps the id's template for later arguments.
    if (newName != id.getText())
        id.setText (newName);
    setComponentID (newName);
    juce::Component::setName ("[" + newName + "]");
    if (content != nullptr)
        content->setName (newName);
    if (nativeProxy != nullptr)
        nativeProxy->takeOwnersName();
}

// The widget carries the plain name; without one the result has the brackets that setName puts
// round it.
juce::String LayoutComponent::getNameForSaving() const
{
    return content != nullptr ? content->getName() : juce::Component::getName();
}

// The widget's text wins, since it may have changed there; the stored text serves when there is no
// behaviour to ask.
juce::String LayoutComponent::getText() const
{
    if (auto* behaviour = getBehaviour())
        return behaviour->getText();
    return text;
}

// On the message thread the change is finished on return. From another thread it is merely queued,
// so a caller there cannot count on seeing its effect, and the change must own what it captures.
void LayoutComponent::runOnMessageThread (std::function<void (LayoutComponent&)> change)
{
    if (layout_component::isOnMessageThread())
    {
        change (*this);
        return;
    }

    // Calling thread (a script's) to message thread: only the weak reference made in the
    // constructor is copied here (an atomic count), and the change runs on the message
    // thread, where components are deleted, only when the component is still there.
    juce::MessageManager::callAsync ([weak = self, change = std::move (change)]
                                     {
                                         if (auto* component = weak.getComponent())
                                             change (*component);
                                     });
}

void LayoutComponent::setText (const juce::String& newText)
{
    // The text is captured by value because the caller's string may be gone when a queued change
    // runs. The nested updateText runs at once, being on the message thread by then.
    runOnMessageThread ([newText] (LayoutComponent& component)
                        {
                            component.text = newText;
                            component.updateText();
                        });
}

void LayoutComponent::updateText()
{
    runOnMessageThread ([] (LayoutComponent& component)
                        {
                            auto* behaviour = component.getBehaviour();
                            // An equal text is not written again, which spares the widget a
                            // needless update. Listeners are told in either case.
                            if (behaviour != nullptr && behaviour->getText() != component.text)
                                behaviour->setText (component.text);
                            component.callListeners ([&] (Listener& l) { l.layoutComponentContentChanged (component); });
                        });
}

void LayoutComponent::setTooltip (const juce::String& newTooltip)
{
    runOnMessageThread ([newTooltip] (LayoutComponent& component)
                        {
                            // Kept here as well, so the text is not lost when the widget is no
                            // tooltip client.
                            component.tooltip = newTooltip;
                            if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (component.content))
                                client->setTooltip (newTooltip);
                        });
}

// Recurses into children whose cursor is marked as taken from the parent. A child with a cursor of
// its own, or with none set, ends the descent along its branch.
void LayoutComponent::setCursor (const juce::String& cursorText)
{
    JUCE_ASSERT_MESSAGE_THREAD
    describedStyle.cursor.setFromText (cursorText);
    applyCursor();
    for (int i = 0; i < getNumChildLayoutComponents(); ++i)
    {
        auto* child = getChildLayoutComponent (i);
        if (child->describedStyle.cursor.isSet && child->describedStyle.cursor.isFromParent())
            child->setCursor (cursorText);
    }
}

void LayoutComponent::applyCursor()
{
    const auto& property = describedStyle.cursor;
    if (! property.isSet)
        cursor = juce::MouseCursor (juce::MouseCursor::NormalCursor);
    else if (property.imageName.isNotEmpty() && skinSource != nullptr)
        cursor = property.getMouseCursorForImage (skinSource->getImage (property.imageName, -1));
    else
        cursor = property.getMouseCursorForImage ({});

    if (content != nullptr)
        content->setMouseCursor (cursor);

    // While something is dragged over this component, the cursor is also given to whatever lies
    // under the mouse. Watching that component clears contentWatch should it be deleted first.
    if (dragOver)
        if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        {
            under->setMouseCursor (cursor);
            watch (under);
        }
}

// Moves the listener from the component watched so far to the new one; null ends the watching. The
// widget is left out on both sides: setContent already listens to it, and removing that listener
// here would leave its deletion unnoticed.
void LayoutComponent::watch (juce::Component* component)
{
    if (component == contentWatch)
        return;
    if (contentWatch != nullptr && contentWatch != content)
        contentWatch->removeComponentListener (this);
    contentWatch = component;
    if (component != nullptr && component != content)
        component->addComponentListener (this);
}

// Serves children that arrive after the cursor was set. A component whose own cursor comes from
// its parent passes nothing on here, since the parent's setCursor will reach it and go further
// down.
void LayoutComponent::handCursorDown()
{
    const auto& property = describedStyle.cursor;
    if (! property.isSet || property.isFromParent())
        return;
    const auto cursorText = property.toString();
    for (int i = 0; i < getNumChildLayoutComponents(); ++i)
    {
        auto* child = getChildLayoutComponent (i);
        if (child->describedStyle.cursor.isSet && child->describedStyle.cursor.isFromParent())
            child->setCursor (cursorText);
    }
}

// Entry 0 of the effect names it and the rest are its numbers: "glow", "4", "ff00ff00" is a glow
// of radius 4 in opaque green. The filters exclude each other. Before one is destroyed the
// widget's effect is set to null, as the widget keeps a plain pointer and would paint through a
// dead one.
void LayoutComponent::applyEffect()
{
    const auto& effect = describedStyle.effect;
    if (! effect.isSet || effect.size() == 0)
    {
        removeEffects();
        return;
    }
    if (content == nullptr)
        return;

    const auto name = effect.get (0);
    auto parameter = [&effect] (int index) { return effect.get (index).getFloatValue(); };

    if (name == "opacity")
    {
        // Opacity is the widget's alpha and no filter, so a filter attached earlier stays in
        // place.
        content->setAlpha (parameter (1));
    }
    else if (name == "glow")
    {
        content->setComponentEffect (nullptr);
        dropShadowEffect.reset();
        desaturateEffect.reset();
        if (glowEffect == nullptr)
            glowEffect = std::make_unique<juce::GlowEffect>();
        glowEffect->setGlowProperties (parameter (1), juce::Colour (layout_component::hexDigitsToArgb (effect.get (2))));
        content->setComponentEffect (glowEffect.get());
    }
    else if (name == "shadow")
    {
        content->setComponentEffect (nullptr);
        glowEffect.reset();
        desaturateEffect.reset();
        if (dropShadowEffect == nullptr)
            dropShadowEffect = std::make_unique<juce::DropShadowEffect>();
        // The entries are radius, opacity of the black, then the x and y offset: "shadow", "6",
        // "0.5", "0", "2" gives a half-transparent shadow of radius 6, two pixels down.
        dropShadowEffect->setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (parameter (2)), (int) parameter (1),
                                                                 { (int) parameter (3), (int) parameter (4) }));
        content->setComponentEffect (dropShadowEffect.get());
    }
    else if (name == "desaturate")
    {
        content->setComponentEffect (nullptr);
        glowEffect.reset();
        dropShadowEffect.reset();
        if (desaturateEffect == nullptr)
            desaturateEffect = std::make_unique<DesaturateEffect>();
        content->setComponentEffect (desaturateEffect.get());
    }
    // Other names ("desaturate-icon"...) are read by the widget itself.
}

// Detaches before destroying, for the widget does not own its filter. Calling it with no effect or
// no widget is harmless.
void LayoutComponent::removeEffects()
{
    if (content != nullptr)
        content->setComponentEffect (nullptr);
    glowEffect.reset();
    dropShadowEffect.reset();
    desaturateEffect.reset();
}

// Clearing first matters when the style changes from a filter to "opacity" or a name read by the
// widget: applyEffect alone would leave the old filter attached.
void LayoutComponent::reapplyEffect()
{
    removeEffects();
    applyEffect();
}

juce::ImageEffectFilter* LayoutComponent::getAttachedEffect() const
{
    return content != nullptr ? content->getComponentEffect() : nullptr;
}

// The widget takes its style first, because that may change whether it is opaque, and the last
// branch copies that answer to this component. Listeners hear of it when all is in place.
void LayoutComponent::applyStyleToWidget()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* behaviour = getBehaviour())
        behaviour->applyStyle (describedStyle, skinSource, true);

    if (describedStyle.forceOpaque.isSet)
    {
        if (content != nullptr)
            content->setOpaque (describedStyle.forceOpaque.getValue());
        setOpaque (describedStyle.forceOpaque.getValue());
    }
    else
    {
        setOpaque (content != nullptr && content->isOpaque());
    }
    callListeners ([this] (Listener& l) { l.layoutComponentStyleChanged (*this); });
}

// Works in three steps: the whole subtree takes the arguments, the host restyles it once, then the
// listeners of each changed component are told. Returns whether anything changed; without a change
// there is neither restyle nor notice.
bool LayoutComponent::applyTemplateArguments (const juce::StringPairArray& arguments)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::Component::SafePointer<LayoutComponent>> changedComponents;
    if (! takeTemplateArguments (arguments, changedComponents))
        return false;

    // One restyle of the subtree from here: a changed component below would otherwise be
    // restyled with its own subtree first, and this pass would restyle all of it again,
    // leaving the same styles (the visibility a component below kept included: this pass
    // drops it as it always did).
    if (auto* host = LayoutComponentHost::getCurrent())
    {
        // Re-styling would drop a visibility set since; it is kept across.
        const juce::Component::SafePointer<LayoutComponent> self (this);
        const auto visible = describedStyle.visible;
        host->reapplyStyles (*this);
        // The restyle may delete this component, after which no member may be touched. The answer
        // is still true, as the arguments did change something.
        if (self == nullptr)
            return true;
        describedStyle.visible = visible;
    }

    // Children before their parents, as each one's arguments were taken.
    for (auto& changed : changedComponents)
        if (auto* component = changed.getComponent())
            component->callListeners ([component] (Listener& l) { l.layoutComponentStyleChanged (*component); });
    return true;
}

// Returns whether this component or one below changed, and adds each such component to the list.
// Arguments equal to those last taken end the walk here without visiting the children.
bool LayoutComponent::takeTemplateArguments (const juce::StringPairArray& arguments,
                                             std::vector<juce::Component::SafePointer<LayoutComponent>>& changedComponents)
{
    if (arguments == templateArguments)
        return false;
    templateArguments = arguments;

    auto* host = LayoutComponentHost::getCurrent();
    bool changed = false;

    if (id.hasArgumentNames())
    {
        // The host has to drop the component under the old id before the arguments alter it, and
        // gets it back under the new one after setName.
        const auto before = id.getText();
        if (host != nullptr)
            host->unregisterComponent (*this, true);
        id.setArguments (arguments);
        changed = id.getText() != before;
        setName (id.getText());
        if (host != nullptr)
            host->registerComponent (*this, true);
    }

    // A text without placeholders keeps its text when it takes arguments: only templated
    // ones are compared.
    if (! describedStyle.classes.hasArgumentNames())
    {
        describedStyle.classes.setArguments (arguments);
    }
    else
    {
        const auto classesBefore = describedStyle.classes.joinTexts();
        describedStyle.classes.setArguments (arguments);
        changed = describedStyle.classes.joinTexts() != classesBefore || changed;
    }

    // Handler texts are script source: a value (a pack's or a file's name) goes in as the
    // text a string literal holds, so it never becomes code.
    // Escaped only when a handler has arguments to fill: the rows of a list mostly have none.
    juce::StringPairArray scriptArguments;
    if (onClick.hasArgumentNames() || onLMouseUp.hasArgumentNames() || onRMouseUp.hasArgumentNames())
        for (int i = 0; i < arguments.size(); ++i)
            scriptArguments.set (arguments.getAllKeys()[i], escapeScriptText (arguments.getAllValues()[i]));
    for (auto* templated : { &onClick, &onLMouseUp, &onRMouseUp, &dragDescription })
    {
        // The drag description is handed to the drag container as plain text, so it takes the
        // values unescaped. When no handler has a placeholder the script values are still empty,
        // which such texts do not notice.
        const auto& handlerArguments = templated == &dragDescription ? arguments : scriptArguments;
        if (! templated->hasArgumentNames())
        {
            templated->setArguments (handlerArguments);
            continue;
        }
        const auto before = templated->getText();
        templated->setArguments (handlerArguments);
        changed = templated->getText() != before || changed;
    }

    // The call stands before "changed" on purpose: the other way round, an earlier change would
    // short-circuit it and the widget would miss its arguments. The same holds for the recursive
    // call below.
    if (auto* behaviour = getBehaviour())
        changed = behaviour->applyTemplateArguments (arguments) || changed;

    // The children as one list, read again whenever a child's arguments changed the
    // children this component holds: a child added then is reached at its place in the
    // list, as counting them at each step would reach it. Held weakly, so that one deleted
    // meanwhile is skipped.
    const auto heldCount = [this]
    {
        // A version is used because a count misses an exchange: one child removed and one added
        // leave the count equal but raise the version by two.
        return std::make_pair (childrenVersion + (proxy != nullptr ? proxy->childrenVersion : 0u),
                               nativeProxy != nullptr ? nativeProxy->getNumChildComponents() : 0);
    };
    std::vector<LayoutComponent*> found;
    collectChildLayoutComponents (found);
    std::vector<juce::Component::SafePointer<LayoutComponent>> children (found.begin(), found.end());
    for (size_t i = 0; i < children.size(); ++i)
    {
        auto* child = children[i].getComponent();
        if (child == nullptr)
            continue;
        const auto countBefore = heldCount();
        changed = child->takeTemplateArguments (arguments, changedComponents) || changed;
        if (heldCount() == countBefore)
            continue;
        // The index goes on from where it was. If the child at 0 of A, B adds C, the new list is
        // A, B, C and the loop reaches C at 2. Meeting a child again costs little, since equal
        // arguments return at once.
        found.clear();
        collectChildLayoutComponents (found);
        children.assign (found.begin(), found.end());
    }

    // Added after the loop over the children, which puts them before their parent in the list.
    if (changed)
        changedComponents.emplace_back (this);
    return changed;
}

// The set passed on holds this one pair and replaces templateArguments; it is not merged with
// pairs given earlier. To change several names, pass them together to applyTemplateArguments.
bool LayoutComponent::setTemplateArgument (const juce::String& name, const juce::String& value)
{
    juce::StringPairArray arguments;
    arguments.set (name, value);
    return applyTemplateArguments (arguments);
}

// Gathers names from this component, its widget and the whole subtree. They are appended as found,
// so a name used in two places can appear twice.
void LayoutComponent::collectTemplateArgumentNames (juce::StringArray& names) const
{
    names.addArray (describedStyle.classes.getAllArgumentNames());
    for (auto* templated : { &onClick, &onLMouseUp, &onRMouseUp, &dragDescription })
        names.addArray (templated->getArgumentNames());
    if (auto* behaviour = getBehaviour())
        behaviour->addTemplateArgumentNames (names);
    std::vector<LayoutComponent*> children;
    collectChildLayoutComponents (children);
    for (auto* child : children)
        child->collectTemplateArgumentNames (names);
}

void LayoutComponent::bindDataSource()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (dataSource.isEmpty())
        return;
    // Leaves the earlier source first, so that binding again does not keep the widget listening to
    // two.
    unbindDataSource();

    auto& registry = DataSourceRegistry::getInstance();
    auto* behaviour = getBehaviour();

    if (dataSource.contains (","))
    {
        // A comma makes a list: "a,b" becomes one virtual source fed by the registry's sources a
        // and b, and the widget listens to that one. It belongs to this component, unlike the
        // registry's sources.
        virtualDataSource = std::make_unique<VirtualDataSource> (dataSource);
        for (auto& uri : juce::StringArray::fromTokens (dataSource, ",", {}))
            virtualDataSource->addSource (&registry.getDataSource (uri), false);
        if (behaviour != nullptr)
            virtualDataSource->addListener (*behaviour, true);
    }
    else if (behaviour != nullptr)
    {
        registry.getDataSource (dataSource).addListener (*behaviour, true);
    }
}

void LayoutComponent::unbindDataSource()
{
    auto* behaviour = getBehaviour();
    if (virtualDataSource != nullptr)
    {
        // The widget has to leave before the virtual source is destroyed. Without one, the widget
        // itself is asked which source it listens to.
        if (behaviour != nullptr)
            virtualDataSource->removeListener (*behaviour);
        virtualDataSource.reset();
    }
    else if (behaviour != nullptr)
    {
        if (auto* source = behaviour->getDataSource())
            source->removeListener (*behaviour);
    }
}

control::ControlValue LayoutComponent::getControlValue (const control::ControlAddress& address) const
{
    if (auto* behaviour = getBehaviour())
        return behaviour->getControlValue (address);
    return {};
}

void LayoutComponent::dispatchControlValue (const control::ControlAddress& address, const control::ControlValue& value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* behaviour = getBehaviour())
        behaviour->setControlState (address, value);

    // When the width follows the text, a new string may change it and with it the places of the
    // siblings, so the enclosing component is laid out and not just this one.
    if (value.isString() && describedStyle.width.getKind() == LayoutPosition::text)
        if (auto* host = LayoutComponentHost::getCurrent())
            host->updateLayout (dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (this)), true,
                                juce::Time::getMillisecondCounter());
}

void LayoutComponent::layOutAfterStyleChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* host = LayoutComponentHost::getCurrent())
        host->updateLayout (dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (this)), true,
                            juce::Time::getMillisecondCounter());
}

void LayoutComponent::notifyAddedToParent()
{
    if (auto* behaviour = getBehaviour())
        behaviour->addedToParent();
}

void LayoutComponent::notifyLaidOut()
{
    if (auto* behaviour = getBehaviour())
        behaviour->layoutComputed();
}

int LayoutComponent::scrollBarThicknessFor (int height) noexcept
{
    // Half the height within 12 to 20: a height of 30 gives 15, 10 gives 12 and 100 gives 20.
    return juce::jlimit (12, 20, height / 2);
}

// The host's measurement is preferred; failing that, the bounds of the proxy's children are
// united. Without children the extent is empty, so no bar is needed.
juce::Rectangle<int> LayoutComponent::getContentExtent() const
{
    if (auto* host = LayoutComponentHost::getCurrent())
        if (auto measured = host->measureContent (*this))
            return *measured;

    juce::Rectangle<int> extent;
    if (proxy != nullptr)
        for (auto* child : proxy->getChildren())
            extent = extent.getUnion (child->getBounds());
    return extent;
}

// Needs a viewport, which resized checks before calling. At height 100 with content down to 140 a
// vertical bar is needed; its thickness is 20, and paddingRight grows by that so the content makes
// room.
void LayoutComponent::updateScrollBars()
{
    const auto extent = getContentExtent();
    const bool needsVertical = showScrollBars && getHeight() < extent.getBottom();
    const bool needsHorizontal = showScrollBars && getWidth() < extent.getRight();
    const bool showsVertical = viewport->isVerticalScrollBarShown();
    const bool showsHorizontal = viewport->isHorizontalScrollBarShown();

    // The padding changes just when a bar appears or goes. Adjusting it on each call would add the
    // thickness again with every resize.
    if (showScrollBars && (needsVertical != showsVertical || needsHorizontal != showsHorizontal))
    {
        const int thickness = scrollBarThicknessFor (getHeight());
        viewport->setScrollBarThickness (thickness);
        if (needsVertical != showsVertical)
            layout_component::addToInt (describedStyle.paddingRight, needsVertical ? thickness : -thickness);
        if (needsHorizontal != showsHorizontal)
            layout_component::addToInt (describedStyle.paddingBottom, needsHorizontal ? thickness : -thickness);
    }

    // Comes after the comparison above, which needs the former state. With the last two flags
    // false, the viewport does not scroll by itself in a direction whose bar is hidden.
    viewport->setScrollBarsShown (needsVertical, needsHorizontal, false, false);
    restoreViewPosition();
}

// The position is kept as a fraction of the content: 0.25 of a height of 400 is 100, and after
// growth to 800 it is 200. The view thus keeps its relative place when the content's size changes.
void LayoutComponent::restoreViewPosition()
{
    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return;
    const auto* viewed = viewport->getViewedComponent();
    viewport->setViewPosition ((int) (relativeScrollX * (float) viewed->getWidth()),
                               (int) (relativeScrollY * (float) viewed->getHeight()));
}

void LayoutComponent::mouseEnter (const juce::MouseEvent&)
{
    callListeners ([this] (Listener& l) { l.layoutComponentMouseEnter (*this); });
}

void LayoutComponent::mouseExit (const juce::MouseEvent&)
{
    callListeners ([this] (Listener& l) { l.layoutComponentMouseExit (*this); });
}

// Hears presses on this component and on its widget. One press makes one call: if several buttons
// are down, right goes before left and left before middle.
void LayoutComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        callListeners ([this] (Listener& l) { l.layoutComponentRMouseDown (*this); });
    else if (e.mods.isLeftButtonDown())
        callListeners ([this] (Listener& l) { l.layoutComponentLMouseDown (*this); });
    else if (e.mods.isMiddleButtonDown())
        callListeners ([this] (Listener& l) { l.layoutComponentMMouseDown (*this); });
}

// JUCE's release event still lists the button just let go, so the tests of mouseDown work here as
// well.
void LayoutComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        callListeners ([this] (Listener& l) { l.layoutComponentRMouseUp (*this); });
    else if (e.mods.isLeftButtonDown())
        callListeners ([this] (Listener& l) { l.layoutComponentLMouseUp (*this); });
    else if (e.mods.isMiddleButtonDown())
        callListeners ([this] (Listener& l) { l.layoutComponentMMouseUp (*this); });
}

// An empty description means the component cannot be dragged. The drag starts on the first
// movement, and later ones find it active and go straight to the listeners.
void LayoutComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragDescription.getText().isNotEmpty())
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            if (! container->isDragAndDropActive())
            {
                // The image's point under the mouse is where the mouse grabbed the component.
                const auto offset = -e.getEventRelativeTo (this).getPosition();
                // Grabbed at (12, 5), the offset is (-12, -5). The event is first made relative to
                // this component, as it may come from the widget. True lets the drag leave the
                // window, and the source ties it to the pointer that began it.
                container->startDragging (dragDescription.getText(), this, juce::ScaledImage (createDragImage()), true,
                                          &offset, &e.source);
            }
    callListeners ([this] (Listener& l) { l.layoutComponentMouseDrag (*this); });
}

void LayoutComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    callListeners ([this] (Listener& l) { l.layoutComponentMouseDoubleClick (*this); });
}

void LayoutComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Scripts hear modifier changes as a key press of their own code; the change is not
    // passed on to the parent, which would tell the scripts again.
    if (auto* host = LayoutComponentHost::getCurrent())
        if (auto* keyHandler = host->getKeyHandler())
            keyHandler->keyPressed (juce::KeyPress (43, modifiers, 0), this);
}

void LayoutComponent::userTriedToCloseWindow()
{
    setVisible (false);
    // Both styles are changed along with the window, so that neither still says visible after it
    // was closed.
    describedStyle.visible.setValue (false);
    displayedStyle.visible.setValue (false);
}

void LayoutComponent::enablementChanged()
{
    if (content != nullptr)
        content->setEnabled (isEnabled());
}

void LayoutComponent::moveChildrenIntoProxy()
{
    const juce::ScopedValueSetter<bool> moving (movingChildren, true);
    proxy->describedStyle = describedStyle;
    // Goes through a copy, as each move shortens the list of children. The widget and the viewport
    // stay: the widget lies behind the scrolled content, and the viewport contains the proxy.
    for (auto* child : juce::Array<juce::Component*> (getChildren()))
        if (child != content && child != viewport.get())
            proxy->addChildComponent (child);
}

// Gathers the children before moving any, since moving changes the list. The viewport is among
// them, so a scrolling component floats as a whole, and the native proxy is activated just when
// there is something to float.
void LayoutComponent::moveChildrenIntoNativeProxy()
{
    juce::Array<juce::Component*> floated;
    for (auto* child : getChildren())
        if (child != content)
            floated.add (child);
    if (floated.isEmpty())
        return;
    const juce::ScopedValueSetter<bool> moving (movingChildren, true);
    nativeProxy->activate();
    for (auto* child : floated)
        nativeProxy->addChildComponent (child);
}

void LayoutComponent::childrenChanged()
{
    // Counted before the early return, so that takeTemplateArguments also notices moves made under
    // the flag.
    ++childrenVersion;
    if (movingChildren)
        return;
    // Scrolling goes first: the children enter the proxy within the viewport, and the viewport
    // then floats with them inside. The cursor is handed down last, as the lookup finds the
    // children in either place.
    if (viewport != nullptr && proxy != nullptr)
        moveChildrenIntoProxy();
    if (nativeProxy != nullptr && showsNativeWindow())
        moveChildrenIntoNativeProxy();
    handCursorDown();
}

void LayoutComponent::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
    for (auto* painter : { dropBackgroundPainter.get(), dropBorderPainter.get() })
        if (painter != nullptr)
            painter->setSize (getWidth(), getHeight());
    if (viewport != nullptr)
    {
        // The viewport needs its new size before the bars are worked out, because the content is
        // compared with this component's size and the view position is then restored.
        viewport->setBounds (getLocalBounds());
        updateScrollBars();
    }
}

void LayoutComponent::moved()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
    if (viewport != nullptr)
        viewport->setBounds (getLocalBounds());
}

void LayoutComponent::childBoundsChanged (juce::Component*)
{
    if (nativeProxy != nullptr)
        nativeProxy->childrenChanged();
    if (viewport == nullptr || proxy == nullptr)
        return;
    proxy->childrenChanged();
    // The first child stands for a row, so one step of a scroll bar moves by one row's width or
    // height.
    if (auto* first = proxy->getChildComponent (0))
        viewport->setSingleStepSizes (first->getWidth(), first->getHeight());
}

// Forgets the pointers without touching the dying component. A widget can be watched too, so both
// tests run, and clearing ownsContent leaves nothing for deleteChildren to delete a second time.
void LayoutComponent::componentBeingDeleted (juce::Component& component)
{
    if (&component == contentWatch)
        contentWatch = nullptr;
    if (&component == content)
    {
        content = nullptr;
        contentBehaviour = nullptr;
        ownsContent = false;
    }
}

// Has no widget or skin source and does not own its children; the component that scrolls deletes
// them in its deleteChildren.
LayoutComponentProxy::LayoutComponentProxy (const LayoutComponentStyle* style)
    : LayoutComponent (nullptr, style, nullptr, false, true)
{
}

// The viewport lies between the proxy and its owner, so the search goes up to the nearest layout
// component. It gives null while the proxy is in no such tree.
LayoutComponent* LayoutComponentProxy::findOwner() const
{
    return dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (this));
}

// Unites the laid-out rectangles from displayedStyle, leaving out children without a width or
// height. With lessScrollBar and a bar of 16, a row 200 wide and declared as 100 percent counts as
// 184.
juce::Rectangle<int> LayoutComponentProxy::getChildrenExtent (bool lessScrollBar) const
{
    const auto* owner = findOwner();
    const int thickness = lessScrollBar && owner != nullptr && owner->getViewport() != nullptr
                              ? owner->getViewport()->getScrollBarThickness()
                              : 0;
    juce::Rectangle<int> extent;
    for (auto* child : getChildren())
    {
        auto* layoutChild = dynamic_cast<LayoutComponent*> (child);
        if (layoutChild == nullptr)
            continue;
        const auto& shown = layoutChild->displayedStyle;
        int width = shown.width.getValue();
        const int height = shown.height.getValue();
        if (width <= 0 || height <= 0)
            continue;
        // A full-width row would otherwise reach under the vertical bar and scroll sideways.
        const auto& declared = layoutChild->describedStyle.width;
        if (lessScrollBar && declared.getKind() == LayoutPosition::percent && declared.getValue() == 100)
            width = juce::jmax (0, width - thickness);
        extent = extent.getUnion ({ shown.xPosition.getValue(), shown.yPosition.getValue(), width, height });
    }
    return extent;
}

// Measures once as laid out, and again less the bar if that overflows. In a visible area of 184 by
// 100, rows 200 wide and 200 high in all overflow; measured again with a bar of 16 they are 184
// wide, so just the height scrolls. Uniting with the visible area keeps the proxy from being
// smaller than it.
void LayoutComponentProxy::sizeToChildren()
{
    const auto* visibleArea = getParentComponent();
    if (visibleArea == nullptr)
        return;
    const auto visible = visibleArea->getLocalBounds();
    auto extent = getChildrenExtent (false);
    const auto* owner = findOwner();
    if ((extent.getHeight() > visible.getHeight() || extent.getWidth() > visible.getWidth()) && owner != nullptr
        && owner->showScrollBars)
        extent = getChildrenExtent (true);
    const auto area = extent.isEmpty() ? visible : extent.getUnion (visible);
    setSize (area.getWidth(), area.getHeight());
}

void LayoutComponentProxy::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // One notch is one row, however far the device says it turned. The viewport would
    // scale a delta by its step size again, so the row is scrolled here directly.
    auto* owner = findOwner();
    auto* first = getChildComponent (0);
    auto* viewport = owner != nullptr ? owner->getViewport() : nullptr;
    if (wheel.deltaY == 0.0f || first == nullptr || viewport == nullptr)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    const auto position = viewport->getViewPosition();
    // With rows 24 high and the view at 48, turning up leads to 24 and turning down to 72. The
    // viewport holds the position within its content at either end.
    viewport->setViewPosition (position.x, position.y + (wheel.deltaY > 0.0f ? -first->getHeight() : first->getHeight()));
}

void LayoutComponentProxy::childBoundsChanged (juce::Component*)
{
    sizeToChildren();
}

// Grows with the visible area so that no part of it is left uncovered, but does not shrink here;
// sizeToChildren finds the smaller size when a child's bounds change.
void LayoutComponentProxy::parentSizeChanged()
{
    const auto* visibleArea = getParentComponent();
    if (visibleArea == nullptr)
        return;
    setSize (juce::jmax (getWidth(), visibleArea->getWidth()), juce::jmax (getHeight(), visibleArea->getHeight()));
}

// A new size gives the same scroll fraction another pixel position, so the owner sets the view
// again.
void LayoutComponentProxy::resized()
{
    LayoutComponent::resized();
    if (auto* owner = findOwner())
        owner->restoreViewPosition();
}

// Turns the picture the widget was painted into grey, in place, then draws it. A filter has to
// apply the alpha itself, or the widget would show at full opacity.
void DesaturateEffect::applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float, float alpha)
{
    sourceImage.desaturate();
    destContext.setOpacity (alpha);
    destContext.drawImageAt (sourceImage, 0, 0);
}

namespace layout_component
{
// Message thread only, like every host call.
LayoutComponentHost* currentHost = nullptr;
} // namespace layout_component

// Null while no host is set, so callers test the result before each use.
LayoutComponentHost* LayoutComponentHost::getCurrent() noexcept { return layout_component::currentHost; }
// The pointer is borrowed: it has to be replaced or set to null before the host is destroyed, as
// the callers' null test cannot tell a dead host from a living one.
void LayoutComponentHost::setCurrent (LayoutComponentHost* host) noexcept { layout_component::currentHost = host; }
} // namespace sorvane
