/*
 * Draws debug information over a page and lists its component tree, without the page taking part.
 * The proxy holds the page's content and an overlay as sibling children; mouse events from the
 * content reach the overlay as a listener, go to the proxy as a position, and come back to the
 * overlay as the component to outline. Both hold page components through pointers that become null
 * on deletion, and the proxy also listens for the content moving, leaving or dying. The window
 * works apart from that: a refresh copies the tree's text into rows.
 */
#include "skin/core/LayoutDebugWindow.h"

#include <cstdlib>
#include <typeinfo>
#include <utility>
#include <vector>

#if __has_include(<cxxabi.h>)
 #include <cxxabi.h>
 #define SORVANE_HAS_CXXABI 1
#endif

namespace sorvane
{
namespace
{
juce::String getDebugClassName (const juce::Component& component)
{
    const char* mangled = typeid (component).name();
   #ifdef SORVANE_HAS_CXXABI
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer is released with free rather
    // than delete.
    const std::unique_ptr<char, decltype (&std::free)> readable (abi::__cxa_demangle (mangled, nullptr, nullptr, &status),
                                                                 &std::free);
    if (status == 0 && readable != nullptr)
        return readable.get();
   #endif
    return mangled;
}

// What a developer knows a component by: the skin gives most of them a name, some only an id.
juce::String getDebugLabel (const juce::Component& component)
{
    if (component.getName().isNotEmpty())
        return component.getName();
    if (component.getComponentID().isNotEmpty())
        return component.getComponentID();
    return getDebugClassName (component);
}

juce::String describeForDebug (const juce::Component& component)
{
    const auto bounds = component.getBounds();
    return getDebugLabel (component) + " " + juce::String (bounds.getX()) + "," + juce::String (bounds.getY()) + " "
           + juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight());
}
} // namespace

//==============================================================================
/** Draws over the content; it takes no mouse clicks, so the page below works as usual, and
    hears the proxy's mouse moves as a mouse listener to know what lies under the mouse. */
class LayoutDebugBodyProxy::TrackingOverlay : public juce::Component
{
public:
    explicit TrackingOverlay (LayoutDebugBodyProxy& ownerProxy) : owner (ownerProxy)
    {
        setInterceptsMouseClicks (false, false);
        // Stays over the content however the content is reordered.
        setAlwaysOnTop (true);
        setName ("tracking overlay");
    }

    void track (juce::Component* component)
    {
        if (tracked.getComponent() == component)
            return;
        tracked = component;
        if (isVisible())
            repaint();
    }

    juce::Component* getTracked() const noexcept { return tracked.getComponent(); }

    void paint (juce::Graphics& g) override
    {
        // The frame says tracking is on even before the mouse reaches the page.
        g.setColour (frameColour);
        g.drawRect (getLocalBounds(), 1);

        auto* component = tracked.getComponent();
        if (component == nullptr)
            return;

        const auto area = getLocalArea (component, component->getLocalBounds());
        g.setColour (highlightColour.withAlpha (0.15f));
        g.fillRect (area);
        g.setColour (highlightColour);
        g.drawRect (area, 2);
        paintLabel (g, describeForDebug (*component), area);
    }

    void mouseMove (const juce::MouseEvent& e) override { follow (e); }
    void mouseDrag (const juce::MouseEvent& e) override { follow (e); }
    void mouseEnter (const juce::MouseEvent& e) override { follow (e); }
    void mouseExit (const juce::MouseEvent& e) override { follow (e); }

private:
    // The overlay listens to nested components, and an event's position is relative to the
    // component that got it. It is converted to the proxy's coordinates, which trackPosition
    // expects.
    void follow (const juce::MouseEvent& e) { owner.trackPosition (e.getEventRelativeTo (&owner).getPosition()); }

    // Above the outlined area when there is room, else just inside its top edge.
    void paintLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
    {
        const juce::Font font (12.0f);
        const int height = 16;
        const int width = font.getStringWidth (text) + 8;
        // With a height of 16, an area starting at y 40 gets its label at 24, while one starting
        // at y 10 has too little room above and gets it at 10.
        const int y = area.getY() >= height ? area.getY() - height : area.getY();
        // Keeps the label inside the right edge: in an overlay 300 wide, a label 100 wide for an
        // area at x 250 starts at 200. A label wider than the overlay would make the upper limit
        // negative, so the limit is held at 0.
        const int x = juce::jlimit (0, juce::jmax (0, getWidth() - width), area.getX());
        const juce::Rectangle<int> box (x, y, width, height);

        g.setColour (labelBackground);
        g.fillRect (box);
        g.setColour (labelText);
        g.setFont (font);
        g.drawText (text, box.reduced (4, 0), juce::Justification::centredLeft, false);
    }

    static inline const juce::Colour frameColour { 0xffff8000 };
    static inline const juce::Colour highlightColour { 0xff00c0ff };
    static inline const juce::Colour labelBackground { 0xe0101010 };
    static inline const juce::Colour labelText { 0xffffffff };

    LayoutDebugBodyProxy& owner;
    juce::Component::SafePointer<juce::Component> tracked;
};

//==============================================================================
LayoutDebugBodyProxy::LayoutDebugBodyProxy() : overlay (std::make_unique<TrackingOverlay> (*this))
{
    setName ("layout debug body proxy");
    addChildComponent (*overlay);
    // The true asks for events of nested children too; without it, moves over the page's
    // components would not reach the overlay.
    addMouseListener (overlay.get(), true);
}

LayoutDebugBodyProxy::~LayoutDebugBodyProxy()
{
    // The content outlives us: it must not keep us as a listener.
    setContent (nullptr);
    removeMouseListener (overlay.get());
}

void LayoutDebugBodyProxy::setContent (juce::Component* newContent)
{
    if (newContent == content.getComponent())
        return;

    if (auto* previous = content.getComponent())
    {
        // Listener and pointer go before the child is removed. Otherwise the removal would come
        // back as a change of parent and run forgetContent in the middle of this method.
        previous->removeComponentListener (this);
        content = nullptr;
        removeChildComponent (previous);
    }
    // The outlined component may belong to the previous content, which can live on elsewhere, so
    // the weak pointer would not clear itself.
    overlay->track (nullptr);

    if (newContent != nullptr)
    {
        addAndMakeVisible (newContent);
        content = newContent;
        newContent->addComponentListener (this);
    }
    followContent();
}

void LayoutDebugBodyProxy::setTracking (bool shouldTrack)
{
    tracking = shouldTrack;
    overlay->setVisible (shouldTrack);
    followContent();
    repaint();
}

void LayoutDebugBodyProxy::trackPosition (juce::Point<int> position)
{
    auto* shown = content.getComponent();
    // getComponentAt expects a point in the content's own coordinates and returns the deepest
    // component there, which may be the content itself, or null outside it.
    overlay->track (shown != nullptr ? shown->getComponentAt (shown->getLocalPoint (this, position)) : nullptr);
}

juce::Component* LayoutDebugBodyProxy::getTrackedComponent() const noexcept
{
    return overlay->getTracked();
}

juce::Component& LayoutDebugBodyProxy::getTrackingOverlay() noexcept
{
    return *overlay;
}

void LayoutDebugBodyProxy::resized()
{
    if (auto* shown = content.getComponent())
        shown->setBounds (getLocalBounds());
    followContent();
}

void LayoutDebugBodyProxy::componentMovedOrResized (juce::Component&, bool, bool)
{
    followContent();
}

void LayoutDebugBodyProxy::componentParentHierarchyChanged (juce::Component& component)
{
    // Shown somewhere else now: it is no longer ours to show.
    if (&component == content.getComponent() && component.getParentComponent() != this)
        forgetContent (component);
}

void LayoutDebugBodyProxy::componentBeingDeleted (juce::Component& component)
{
    if (&component == content.getComponent())
        forgetContent (component);
}

// Drops the content without removing it as a child: it either has another parent already or is in
// its own destructor, which takes it out of the proxy.
void LayoutDebugBodyProxy::forgetContent (juce::Component& component)
{
    component.removeComponentListener (this);
    content = nullptr;
    overlay->track (nullptr);
    followContent();
}

void LayoutDebugBodyProxy::followContent()
{
    auto* shown = content.getComponent();
    // Content and overlay share a parent, so the content's bounds can be used unconverted. With
    // nothing shown, the overlay covers the whole proxy and its frame still marks tracking.
    overlay->setBounds (shown != nullptr ? shown->getBounds() : getLocalBounds());
    // The false leaves keyboard focus where it is, so following the content does not take it from
    // the page.
    overlay->toFront (false);
}

//==============================================================================
/** One row of the structure view: a copy of the component's text, not the component, so
    the view stays valid whatever the page does until the next refresh. */
class LayoutDebugWindow::StructureItem : public juce::TreeViewItem
{
public:
    // The index keeps siblings with the same label apart: two rows labelled "play" become "play#0"
    // and "play#1". The view finds rows again by these names when it restores which ones were
    // open.
    StructureItem (const juce::Component& component, int indexInParent)
        : text (describeForDebug (component)), uniqueName (getDebugLabel (component) + "#" + juce::String (indexInParent))
    {
    }

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    juce::String getUniqueName() const override { return uniqueName; }
    juce::String getAccessibilityName() override { return text; }

    void paintItem (juce::Graphics& g, int width, int height) override
    {
        if (isSelected())
            g.fillAll (getOwnerView()->findColour (juce::TreeView::selectedItemBackgroundColourId));
        g.setColour (getOwnerView()->findColour (juce::Label::textColourId));
        g.setFont (juce::Font (13.0f));
        g.drawText (text, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
    }

private:
    const juce::String text;
    const juce::String uniqueName;
};

//==============================================================================
LayoutDebugWindow::LayoutDebugWindow (juce::ApplicationCommandManager* commandManager,
                                      std::function<juce::Component*()> rootSourceToUse)
    : juce::DocumentWindow ("Layout",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton,
                            false),
      commands (commandManager),
      rootSource (std::move (rootSourceToUse))
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (160, 120, 4096, 4096);
    structureView.setDefaultOpenness (true);
    structureView.setName ("structure");
    setContentNonOwned (&structureView, false);
    setSize (320, 480);

    if (commands != nullptr)
        addKeyListener (commands->getKeyMappings());
}

LayoutDebugWindow::~LayoutDebugWindow()
{
    if (commands != nullptr)
        removeKeyListener (commands->getKeyMappings());
    clearContentComponent();
    // The root item is declared after the view and so is destroyed before it; the view must let go
    // of it first.
    structureView.setRootItem (nullptr);
}

void LayoutDebugWindow::refreshStructure()
{
    const auto openness = structureView.getOpennessState (true);
    // The openness was taken above while the old rows still existed. The view keeps a plain
    // pointer to its root, so it is detached before the item is deleted.
    structureView.setRootItem (nullptr);
    rootItem.reset();

    auto* root = rootSource != nullptr ? rootSource() : nullptr;
    if (root == nullptr)
        return;

    // Walked with a list rather than recursion: a page may nest deeper than the stack allows.
    rootItem = std::make_unique<StructureItem> (*root, 0);
    // Each entry pairs a component with the row already made for it. The last entry is expanded
    // first, yet rows keep the child order, because a component's children are added in one pass:
    // with A and B under the root, B's children are read before A's, but A stays above B.
    std::vector<std::pair<const juce::Component*, StructureItem*>> pending { { root, rootItem.get() } };
    while (! pending.empty())
    {
        const auto [component, item] = pending.back();
        pending.pop_back();
        for (int i = 0; i < component->getNumChildComponents(); ++i)
        {
            const auto* child = component->getChildComponent (i);
            // The parent item takes ownership of the new one, so deleting the root item deletes
            // the whole tree.
            auto* childItem = new StructureItem (*child, i);
            item->addSubItem (childItem);
            pending.emplace_back (child, childItem);
        }
    }

    structureView.setRootItem (rootItem.get());
    if (openness != nullptr)
        structureView.restoreOpennessState (*openness, true);
}

std::unique_ptr<LayoutDebugBodyProxy> LayoutDebugWindow::makeBodyProxy() const
{
    return std::make_unique<LayoutDebugBodyProxy>();
}

void LayoutDebugWindow::closeButtonPressed()
{
    setVisible (false);
}

void LayoutDebugWindow::visibilityChanged()
{
    // Made off the desktop so that a debug set-up opens no window until it is shown.
    if (isVisible() && ! isOnDesktop())
        addToDesktop();
    juce::DocumentWindow::visibilityChanged();
}
} // namespace sorvane
