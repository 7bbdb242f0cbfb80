#pragma once

#include "skin/core/ComponentIndex.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/StyledComponent.h"
#include "skin/core/TemplatedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace control
{
class ControlAddress;
class ControlValue;
}

namespace sorvane
{
class ComponentAdditionalBehaviour;
class LayoutComponentPainter;
class LayoutComponentProxy;
class SkinSource;
class VirtualDataSource;

/** The component behind every element of a skin page. It shows its widget (the juce
    component the factory made for the element) filling its whole area, places its child
    layout components over it (inside a scrolling viewport when the style asks for
    overflow), applies the effect, cursor and opacity its style gives, carries the element's
    text, tooltip, template arguments and data-source binding into the widget, and tells its
    listeners (the script manager) of mouse events.

        auto* component = new LayoutComponent (widget, &style, skin, true);
        component->setName ("play");
        component->addListener (&scriptManager);
        parent->addAndMakeVisible (component);

    Ownership: a layout component deletes its child layout components when it goes, unless
    it was made with childrenNotOwned (a proxy, which only holds its owner's children); it
    deletes its widget when it was given ownership of it. `detachContent` hands a widget
    back first. Live instances are counted (`getNumLive`) so that a page reload can be
    checked to leave none behind.

    Drag and drop: an element with a drag description starts a drag inside its page's body
    (the drag-and-drop container); one with drop handlers asks its scripts whether it takes
    a dragged item or dragged files, paints a drop highlight while they are over it (over a
    widget with a native window, a transparent desktop window carries the highlight) and
    hands the drop to its scripts. Dragged file paths reach a script as one JSON array of
    strings (`filePathsText`), which it reads with JSON.parse.

    Threads: message thread only, except `setText`, `updateText` and `setTooltip`, which
    scripts call from their own thread: there they post the change to the message thread
    with a weak reference to the component, so a change whose component is deleted before
    it arrives is dropped. Listeners are called synchronously on the message thread. */
class LayoutComponent : public juce::Component,
                        public ControlBindingHolder,
                        public juce::ComponentListener,
                        public juce::FocusChangeListener,
                        public StyledComponent,
                        public juce::DragAndDropTarget,
                        public juce::FileDragAndDropTarget
{
public:
    /** Hears a layout component's mouse, drag, style and content events; every operation
        does nothing unless overridden. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void layoutComponentLMouseUp (LayoutComponent&) {}
        virtual void layoutComponentLMouseDown (LayoutComponent&) {}
        virtual void layoutComponentRMouseUp (LayoutComponent&) {}
        virtual void layoutComponentRMouseDown (LayoutComponent&) {}
        virtual void layoutComponentMMouseUp (LayoutComponent&) {}
        virtual void layoutComponentMMouseDown (LayoutComponent&) {}
        virtual void layoutComponentMouseEnter (LayoutComponent&) {}
        virtual void layoutComponentMouseExit (LayoutComponent&) {}
        virtual void layoutComponentMouseDoubleClick (LayoutComponent&) {}
        virtual void layoutComponentMouseDrag (LayoutComponent&) {}
        virtual void layoutComponentItemDragEnter (LayoutComponent&) {}
        virtual void layoutComponentItemDragExit (LayoutComponent&) {}
        virtual void layoutComponentStyleChanged (LayoutComponent&) {}
        virtual void layoutComponentContentChanged (LayoutComponent&) {}
    };

    /** With a style, the declared style starts as a copy of it; a style with "isOnDesktop"
        above 0 makes the component opaque, and "overflow" set and true gives it a viewport
        whose proxy holds its children. The widget (may be null) is installed as with
        `setContent`; the component and its widget take no clicks themselves until the
        factory says otherwise, while their children do. */
    LayoutComponent (juce::Component* widget, const LayoutComponentStyle* style, SkinSource* skinSource,
                     bool ownsWidget, bool childrenNotOwned = false);
    ~LayoutComponent() override;

    /** Layout components alive in the process (any thread). */
    static int getNumLive() noexcept { return numLive.load(); }

    /** A number no other layout component of this process has had: what a script's
        component object holds instead of a pointer, so that it finds nothing once the
        component is gone. Any thread. */
    uint64_t getSerial() const noexcept { return serial; }
    /** The live layout component with that serial; null when it is gone. Message thread,
        or a thread the message thread is parked waiting for (it then makes and deletes
        no component). */
    static LayoutComponent* findBySerial (uint64_t serial);

    /** Installs the widget: listened to, added as the rearmost visible child filling the
        component, given the effect and cursor, and made opaque or not by "forceOpaque". A
        widget with a native window gets a native proxy, into which the component's other
        children go from then on. */
    void setContent (juce::Component* widget);
    juce::Component* getContent() const noexcept { return content; }
    /** The widget's skin behaviour; null without a widget or when it has none. */
    ComponentAdditionalBehaviour* getBehaviour() const noexcept;
    /** Stops listening to the widget, takes it out of this component and forgets it
        (ownership included): code that registered the widget takes it back. Children
        floated above a native window come back into the component. */
    void detachContent();
    /** The giver's widget, with its ownership, becomes this component's widget (as with
        `setContent`); nothing happens when this component has a widget already or the
        giver has none. A switch hands a widget shared by its cases on this way. */
    void takeContentFrom (LayoutComponent& giver);

    /** False for a component that code adds to a page and owns itself (an overlay): the
        page's deletion takes it out of its parent instead of deleting it. */
    virtual bool isDeletedWithParent() const { return true; }

    /** The child layout components as one list, whichever component holds them: first
        this component's own, then those in the viewport's proxy, or without a viewport
        those floated in the native proxy. Null past the end. */
    int getNumChildLayoutComponents() const;
    LayoutComponent* getChildLayoutComponent (int index) const;
    /** The same list in one pass, appended to `children`. */
    void collectChildLayoutComponents (std::vector<LayoutComponent*>& children) const;

    /** Null and duplicates are ignored. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The id (templated text), component ID and widget name become the name; the juce
        component name becomes "[" + name + "]". */
    void setName (const juce::String& newName) override;
    /** The name state is saved under: the widget's name, else this component's. */
    juce::String getNameForSaving() const;

    /** The widget's text when it has the skin behaviour, else the stored text. */
    juce::String getText() const;
    /** Stores the text and runs `updateText`. Any thread (off the message thread the text
        travels with the posted change). */
    void setText (const juce::String& newText);
    /** The widget takes the stored text when its own differs; then the listeners hear
        `layoutComponentContentChanged`. Any thread (posted off the message thread). */
    void updateText();
    /** Stores the tooltip and gives it to a widget that shows tooltips. Any thread. */
    void setTooltip (const juce::String& newTooltip);
    const juce::String& getTooltip() const noexcept { return tooltip; }

    /** Gives "cursor" the text, applies it, and hands it to every child layout component
        whose cursor reads "FromParent". */
    void setCursor (const juce::String& cursorText);
    /** Makes the cursor from "cursor" (the normal cursor while unset; a custom image from
        the skin source) and gives it to the widget and, while a drag is over the component
        (`dragOver`), to the component under the mouse, which is then watched. */
    void applyCursor();
    const juce::MouseCursor& getCursor() const noexcept { return cursor; }
    /** The component that took the cursor during a drag; null when none or deleted. */
    juce::Component* getWatchedComponent() const noexcept { return contentWatch; }

    /** Attaches the component effect that "effect" names ("opacity", "glow", "shadow",
        "desaturate"); with none set, removes every effect. */
    void applyEffect();
    void removeEffects();
    void reapplyEffect();
    /** The effect attached to the widget; null when none. */
    juce::ImageEffectFilter* getAttachedEffect() const;

    /** The widget re-reads the declared style; opacity follows "forceOpaque" or the widget;
        the listeners hear `layoutComponentStyleChanged`. */
    void applyStyleToWidget();

    /** Applies a new set of template arguments to the id, the class list, the templated
        handler texts, the child layout components and the widgets; true when any of them
        changed. The same set twice changes nothing and answers false. */
    bool applyTemplateArguments (const juce::StringPairArray& arguments);
    bool setTemplateArgument (const juce::String& name, const juce::String& value);
    const juce::StringPairArray& getTemplateArguments() const noexcept { return templateArguments; }
    /** Appends the argument names used here and below. */
    void collectTemplateArgumentNames (juce::StringArray& names) const;

    /** Makes the widget listen to the source (or sources, separated by ",") that
        `dataSource` names; sources not registered yet are the registry's placeholders, whose
        listeners move to the real source when it comes. */
    void bindDataSource();
    void unbindDataSource();
    VirtualDataSource* getVirtualDataSource() const noexcept { return virtualDataSource.get(); }

    control::ControlValue getControlValue (const control::ControlAddress& address) const;
    /** Gives the widget the address and value; a text value under a "text"-sized width lays
        the tree out again from the nearest enclosing layout component. */
    void dispatchControlValue (const control::ControlAddress& address, const control::ControlValue& value);

    /** The saved position, size and desktop placement, as an XML document whose tag is
        `getNameForSaving`; empty when the component has no displayed height. A component
        on the desktop first takes its window's bounds (mode 1) or `desktopBounds` (modes
        2 to 4) as its displayed bounds. */
    juce::String getPersistentState();
    /** Applies a saved state to the declared style and `desktopBounds`: nothing for null,
        a state without width or height, or a state in mode 4 while there is one display.
        Saved window bounds (modes 1 to 4) whose display has gone are moved onto the main
        display (`DesktopPlacement::onExistingDisplay`). */
    void restorePersistentState (const juce::XmlElement* xml);

    /** Called by the layout manager once the component is in its parent. */
    void notifyAddedToParent();
    /** Called by the layout pass once the component is placed. */
    void notifyLaidOut();

    //==============================================================================
    // Drag and drop

    /** The text a script receives for dragged file paths: a JSON array of strings, in the
        order given, which the script reads with JSON.parse. A path may hold any character
        but NUL ("|", ", " and line ends too), so no separator could keep paths apart; in a
        JSON string each one stays whole. Pure: any thread. */
    static juce::String filePathsText (const juce::StringArray& paths);

    /** Gives the drop painters (when made) the style of the element's "dropHighlightClass". */
    void setDropHighlightStyle (const LayoutComponentStyle& style, SkinSource* skin);
    /** Gives the drag image painter (when made) the style of "dragHighlighClass"; drags then
        show its image instead of a snapshot of the component. */
    void setDragImageStyle (const LayoutComponentStyle& style, SkinSource* skin);
    /** Makes the drop background and border painters when missing, at this size. */
    void createDropPainters();
    /** New drop painters in place of the ones made (none made: nothing), so that a new
        highlight style keeps nothing of the old one; a drop window showing the old
        painter goes with it. */
    void remakeDropPainters();
    void createDragImagePainter();
    LayoutComponentPainter* getDropBackgroundPainter() const noexcept { return dropBackgroundPainter.get(); }
    LayoutComponentPainter* getDropBorderPainter() const noexcept { return dropBorderPainter.get(); }
    LayoutComponentPainter* getDragImagePainter() const noexcept { return dragImagePainter.get(); }
    bool hasDragImageClass = false;
    /** The image a drag from here shows: the drag image painter's, at this size; invalid
        without a drag image class (the container then snapshots the component). */
    juce::Image createDragImage() const;

    /** True when the item must be shown as refused: `canDrag` answered "false". */
    virtual bool isItemDragRefused (const SourceDetails& details);

    /** The desktop window that floats the children above a widget's native window; made
        with such a widget, active once it holds a child. Null for other widgets. */
    class NativeProxyComponent;
    NativeProxyComponent* getNativeProxy() const noexcept { return nativeProxy.get(); }

    /** The transparent desktop window that shows the drop highlight over a native widget;
        null while none is made. */
    class Window;
    Window* getDropWindow() const noexcept { return dropWindow.get(); }
    /** Hides and deletes the drop window. */
    void discardDropWindow();

    // juce::DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Changes scripts make (through their component objects)

    /** Each stores the value with its is-set flag in the declared style and acts on it:
        margins, paddings, x and y and their limits lay the page out again from the nearest
        layout-component ancestor (when a script manager runs the page); width and height
        take the sized update (laid out from the ancestor, or with `immediate` the new size
        at once and then laid out from the component itself); the minimum and maximum
        sizes wait for the next pass; colours go to the widget's own colour operation and
        the listeners hear `layoutComponentStyleChanged`; the background image makes the
        widget read the style again.

        Threads: any. On the message thread the change is made at once; elsewhere it is
        posted with a copy of the value and a weak reference to the component, applied in
        posting order, and dropped when the component is gone by then. */
    void grabFocus();
    /** "isOnDesktop": places the component by the mode (0 in its parent, 1 a window of
        its own at `desktopBounds`, moved onto the main display when the display they were
        on has gone, 2 covering the display that holds its centre, 3 covering
        another display than the main component's, 4 as 3 but covering the only display
        while the keyboard focus stays in the main window). The current mode again does
        nothing unless forced; a change that cannot be made puts the previous mode back.
        With three displays or more, modes 3 and 4 ask the user for the display in a menu;
        the placement goes on once it is answered (a dismissed menu puts the previous mode
        back), unless another placement was asked for meanwhile. */
    void setOnDesktop (int mode, bool force);
    void setDesktopFlags (const LayoutInt& flags);
    void setBackgroundImage (const LayoutString& image);
    void setMarginTop (const LayoutInt& margin);
    void setMarginBottom (const LayoutInt& margin);
    void setMarginLeft (const LayoutInt& margin);
    void setMarginRight (const LayoutInt& margin);
    void setPaddingTop (const LayoutInt& padding);
    void setPaddingBottom (const LayoutInt& padding);
    void setPaddingLeft (const LayoutInt& padding);
    void setPaddingRight (const LayoutInt& padding);
    void setWidth (const LayoutPosition& newWidth, bool immediate);
    void setMaxWidth (const LayoutPosition& limit);
    void setMinWidth (const LayoutPosition& limit);
    void setHeight (const LayoutPosition& newHeight, bool immediate);
    void setMaxHeight (const LayoutPosition& limit);
    void setMinHeight (const LayoutPosition& limit);
    void setX (const LayoutPosition& newX, bool immediate);
    void setMaxX (const LayoutPosition& limit);
    void setMinX (const LayoutPosition& limit);
    void setY (const LayoutPosition& newY, bool immediate);
    void setMaxY (const LayoutPosition& limit);
    void setMinY (const LayoutPosition& limit);
    void setBorderColor (const LayoutColor& colour);
    void setBorderColorOver (const LayoutColor& colour);
    void setBackgroundColor (const LayoutColor& colour);
    void setBackgroundColorActive (const LayoutColor& colour);
    void setBackgroundOverlayColor (const LayoutColor& colour);
    void setBackgroundOverlayColorActive (const LayoutColor& colour);

    /** Scrolls the viewport to x (y): at once with durationMs 0, else at an even pace over
        durationMs, 60 steps a second, after which the end script (when not empty) runs in
        the script manager under the name "timerCallback". Nothing without a viewport or
        when the view is there already. Any thread (posted as the setters above). */
    void setViewportX (int x, int durationMs, const juce::String& endScript);
    void setViewportY (int y, int durationMs, const juce::String& endScript);
    /** The view position of the viewport; 0 without one. Message thread. */
    int getViewportX() const;
    int getViewportY() const;

    juce::Viewport* getViewport() const noexcept { return viewport.get(); }
    /** The view position again from `relativeScrollX` and `relativeScrollY`. */
    void restoreViewPosition();
    LayoutComponentProxy* getProxy() const noexcept { return proxy; }
    /** The scroll-bar thickness for a component of this height: half of it, 12 to 20. */
    static int scrollBarThicknessFor (int height) noexcept;

    ControlBindings& getControlBindings() override { return bindings; }

    // StyledComponent: the style sheets restyle the page through these.
    LayoutComponentStyle& getDeclaredStyle() override { return describedStyle; }
    /** A code-provided widget without the skin behaviour keeps its own look. */
    bool takesStyles() const override { return content == nullptr || getBehaviour() != nullptr; }
    void applyDeclaredStyle() override { applyStyleToWidget(); }
    void layOutAfterStyleChange() override;
    int getNumStyledChildren() const override { return getNumChildLayoutComponents(); }
    StyledComponent* getStyledChild (int index) const override { return getChildLayoutComponent (index); }
    void collectStyledChildren (std::vector<StyledComponent*>& children) const override;

    // juce::Component
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void userTriedToCloseWindow() override;
    void childrenChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override {}
    /** The drop highlight while something is dragged over the component. */
    void paintOverChildren (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void resized() override;
    void moved() override;
    void childBoundsChanged (juce::Component* child) override;

    // juce::ComponentListener
    void componentBeingDeleted (juce::Component& component) override;

    // juce::FocusChangeListener: in single-display mode 4, focus taken by another window
    // goes back to the main window.
    void globalFocusChanged (juce::Component* focused) override;

    LayoutComponentStyle describedStyle;
    LayoutComponentDisplayedStyle displayedStyle;
    SkinSource* skinSource = nullptr;

    TemplatedText id;
    juce::String text;
    juce::String tooltip;
    juce::String dataSource;

    juce::String onResized, onVisibilityChanged, onDblClick, onLMouseDown, onRMouseDown, onMouseEnter, onMouseExit,
        onMouseDrag, onValueChanged, onSubmit, onEscape, isInterestedInDrop, isInterestedInFileDrop, onDropped,
        onFileDropped, canDrag, onItemDragEnter, onItemDragExit;
    TemplatedText onClick, onLMouseUp, onRMouseUp, dragDescription;

    /** Input addresses and the click and button addresses, rebound by the indexes. */
    ControlBindings bindings;
    juce::String mouseEnterAddress, mouseExitAddress, mouseDragAddress, itemDragEnterAddress, itemDragExitAddress;
    juce::StringArray valueChangedAddresses;
    juce::String switchId, switchCaseId;
    bool learnable = true;
    juce::String mappingHint;

    /** The window's bounds before it last covered a display: x, y, width, height. */
    juce::String desktopBounds;
    /** Registered with the desktop as focus listener (single-display mode 4). */
    bool focusListening = false;

    /** A drag or file drag is over the component. */
    bool dragOver = false;
    /** The classes the drop highlight is styled from ("dropHighlightClass"); kept without
        drop painters too, so that painters made later take them. */
    juce::String dropHighlightClass;

    bool showScrollBars = true;
    float relativeScrollX = 0.0f, relativeScrollY = 0.0f;

protected:
    /** Runs the change on the message thread: at once there, else posted with a weak
        reference and dropped when this component is gone by then. Any thread. */
    void runOnMessageThread (std::function<void (LayoutComponent&)> change);

    /** How far the viewport's content reaches: the page host's measure when it gives one,
        else the union of the proxy's children. */
    virtual juce::Rectangle<int> getContentExtent() const;

private:
    // In the header: the scripting setters in their own file call it too.
    template <typename Call>
    void callListeners (Call&& call)
    {
        // Last added first; a listener may remove listeners or delete this component.
        juce::Component::BailOutChecker checker (this);
        for (auto i = listeners.size(); i > 0; --i)
        {
            if (i > listeners.size())
                continue;
            call (*listeners[i - 1]);
            if (checker.shouldBailOut())
                return;
        }
    }
    /** Steps of `applyTemplateArguments` short of restyling, here and below: appends each
        component that changed, children before their parent. */
    bool takeTemplateArguments (const juce::StringPairArray& arguments,
                                std::vector<juce::Component::SafePointer<LayoutComponent>>& changedComponents);
    void watch (juce::Component* component);
    /** The watched component and the widget take `cursor` back. */
    void restoreCursors();
    void showDropWindow (const juce::MouseCursor& dragCursor);
    /** Runs a drop handler: synchronously with the answer, else without waiting. */
    juce::String runHandler (const juce::String& handler, const juce::String& argument, const juce::String& name,
                             bool synchronous) const;
    bool showsNativeWindow() const;
    void handCursorDown();
    void moveChildrenIntoProxy();
    void moveChildrenIntoNativeProxy();
    void takeBackNativeProxysChildren();
    void updateScrollBars();
    void makeViewport();
    void deleteChildren();
    /** Declared-style change shared by the setters: stores the value (posted off the
        message thread), then runs the follow-up there. */
    template <typename Property>
    void setDeclared (Property LayoutComponentStyle::*member, const Property& value,
                      std::function<void (LayoutComponent&)> followUp);
    void setColour (LayoutColor LayoutComponentStyle::*member, const LayoutColor& colour,
                    void (ComponentAdditionalBehaviour::*widgetSetter) (const juce::String&));
    static std::function<void (LayoutComponent&)> layoutUpdate (bool immediate);
    static std::function<void (LayoutComponent&)> sizedUpdate (bool horizontal, bool immediate);
    void scrollViewport (bool horizontal, int target, int durationMs, const juce::String& endScript);
    void placeOnDesktop (int mode, bool force);
    void placeInWindow (int mode);
    /** False when the change is refused. With three displays or more it asks the screen
        menu and answers true: `screenChosen` goes on with the menu's answer. */
    bool coverDisplay (int mode, int previousMode, bool wasListening);
    void screenChosen (int chosen, const juce::Array<int>& offered, int mode, int previousMode, bool wasListening);
    void coverDisplayAt (juce::Point<int> point, int mode, bool singleDisplay);
    void keepPreviousPlacement (int previousMode, bool wasListening);
    void stopFocusListening();
    void leaveDesktopForDeletion();

    static std::atomic<int> numLive;
    static std::atomic<uint64_t> lastSerial;
    const uint64_t serial;

    juce::Component* content = nullptr;
    /** The widget's behaviour, found once when the widget is installed: rows of a list ask
        for it at every argument, style and layout pass. */
    ComponentAdditionalBehaviour* contentBehaviour = nullptr;
    bool ownsContent = false;
    juce::Component* contentWatch = nullptr;
    const bool childrenNotOwned;
    std::unique_ptr<juce::Viewport> viewport;
    LayoutComponentProxy* proxy = nullptr;
    bool movingChildren = false;
    /** Counts the changes of the juce children: a walk over them sees whether a step changed them. */
    juce::uint32 childrenVersion = 0;

    juce::StringPairArray templateArguments;
    std::unique_ptr<VirtualDataSource> virtualDataSource;

    std::unique_ptr<juce::GlowEffect> glowEffect;
    std::unique_ptr<juce::DropShadowEffect> dropShadowEffect;
    std::unique_ptr<juce::ImageEffectFilter> desaturateEffect;
    juce::MouseCursor cursor;

    std::unique_ptr<LayoutComponentPainter> dropBackgroundPainter, dropBorderPainter, dragImagePainter;
    std::unique_ptr<Window> dropWindow;
    std::unique_ptr<NativeProxyComponent> nativeProxy;

    std::vector<Listener*> listeners;

    class ViewportScroller;
    std::unique_ptr<ViewportScroller> scroller;

    // Made on the message thread in the constructor: the first weak reference to a juce
    // component makes its shared master without atomics, so posting threads only copy it.
    juce::Component::SafePointer<LayoutComponent> self;
    // The parent a placement took the component from and its place there, for its way
    // back in mode 0.
    juce::Component::SafePointer<juce::Component> parentBeforeDesktop;
    juce::Rectangle<int> boundsBeforeDesktop;
    // Counts the placements asked for: a screen menu's answer is for the placement that
    // showed the menu only, not for one asked for while the menu was open.
    juce::uint32 placementRequests = 0;

    JUCE_DECLARE_NON_COPYABLE (LayoutComponent)
};

/** The component a scrolling layout component shows inside its viewport: it holds the
    owner's child layout components (never owning them) and carries the owner's style.

    It sizes itself to its children, never smaller than the visible area (the viewport's
    view); with scroll bars shown, children sized "100%" wide count without the bar's
    thickness. A wheel notch, whatever its size, scrolls by one first-child height. Made by
    its owner, viewed and deleted by the owner's viewport. Message thread only. */
class LayoutComponentProxy : public LayoutComponent
{
public:
    explicit LayoutComponentProxy (const LayoutComponentStyle* style);

    /** The union of the children's displayed rectangles (positive sizes only), as the
        proxy sizes itself to it before taking in the visible area. */
    juce::Rectangle<int> getChildrenExtent (bool lessScrollBar) const;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void childBoundsChanged (juce::Component* child) override;
    void parentSizeChanged() override;
    void resized() override;

private:
    /** The scrolling layout component this proxy holds the children of; null when loose. */
    LayoutComponent* findOwner() const;
    void sizeToChildren();
};

/** A component effect that draws the component without colour. */
class DesaturateEffect : public juce::ImageEffectFilter
{
public:
    void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor, float alpha) override;
};
} // namespace sorvane
