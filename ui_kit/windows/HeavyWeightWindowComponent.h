#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelt
{
/** Told where a heavy-weight component's child window sits and whether it shows.
    Held by the component as a plain pointer, never owned; not deleted through it. */
class HeavyWeightListener
{
public:
    /** The component moved or resized; the rectangle is in its window's coordinates. */
    virtual void heavyWeightBoundsChanged (void* childWindow, int x, int y, int width, int height);
    virtual void heavyWeightVisibilityChanged (void* childWindow, bool showing);

protected:
    ~HeavyWeightListener() = default;
};

/** Lets the user of a heavy-weight component keep its child window still while the user
    redraws into it: the component moves or creates the child only under `lock`, and only
    when `canUpdateBounds` says so (otherwise it retries every 200 ms). */
class HeavyWeightWindowComponentResizeLocker : public HeavyWeightListener
{
public:
    virtual ~HeavyWeightWindowComponentResizeLocker() = default;
    virtual bool canUpdateBounds() = 0;

    juce::CriticalSection lock;
    /** Set each time the component leaves the lock after placing the child. */
    bool boundsCommitted = false;
    /** Whether the component's window is minimised. */
    bool minimised = false;
};

/** The file drop target of a child window: the platform's drag protocol hands it the files
    and the pointer's screen position, and it passes both to the top-level window's peer,
    which delivers them as ordinary file drags to the juce::FileDragAndDropTarget components
    under the point. A drag that offers no file list reaches the peer as a drag of no files.

    Made and owned by the heavy-weight component while its drop target is on. Message thread. */
class DropTarget
{
public:
    explicit DropTarget (juce::ComponentPeer* peer);

    /** The paths of the drag in progress (of the last one once it ended). */
    const juce::StringArray& getFiles() const noexcept { return files; }

    /** Screen positions are in JUCE's desktop coordinates. */
    void dragEnter (const juce::StringArray& draggedFiles, juce::Point<float> screenPosition);
    void dragOver (juce::Point<float> screenPosition);
    void dragLeave();
    void drop (const juce::StringArray& droppedFiles, juce::Point<float> screenPosition);

private:
    juce::ComponentPeer* getLivePeer() const;
    juce::ComponentPeer::DragInfo makeInfo (juce::Point<float> screenPosition) const;

    juce::StringArray files;
    juce::String text;
    juce::ComponentPeer* peer;

    JUCE_DECLARE_NON_COPYABLE (DropTarget)
};

/** A component that hosts a native child window of the operating system inside the
    top-level window that holds it (video output, a renderer of another library): the child
    follows the component as it moves, resizes, shows, hides or changes window, its mouse
    input comes back into JUCE through the window's peer, and files dropped on it reach the
    peer's file drag handling while the drop target is on.

    The child exists only once `createNativeWindow` was called (after the component is in a
    window); until then the component paints opaque black.

        kelt::HeavyWeightWindowComponent video (false);
        window.setContentNonOwned (&video, false);
        if (video.createNativeWindow())
            renderer.attach (video.getNativeWindowHandle());
        video.setDropTargetEnabled (true);

    On Linux the child is an X11 window of the kit's own display connection, a child of the
    peer's window: see HeavyWeightNativeWindow.h.

    Threads: message thread, except the child window's own `setBounds` and `setVisible`,
    which any thread may call (they post to the message thread). */
class HeavyWeightWindowComponent : public juce::Component,
                                   public juce::Timer
{
public:
    class HeavyWeightWindowContext;

    /** With reparentAtFirstPaint the child is moved to the current window at the first paint. */
    explicit HeavyWeightWindowComponent (bool reparentAtFirstPaint);
    ~HeavyWeightWindowComponent() override;

    /** Replaces the child with a new one in the top-level component's window; false when
        there is no window or the child could not be made. Calls `nativeWindowCreated`. */
    bool createNativeWindow();
    /** The child window (an X window id on Linux) or null. */
    void* getNativeWindowHandle() const;

    void addHeavyWeightListener (HeavyWeightListener* listener);
    void removeHeavyWeightListener (HeavyWeightListener* listener);
    /** Not owned; null for none. */
    void setResizeLocker (HeavyWeightWindowComponentResizeLocker* locker);

    /** Turns the child's file drop target on or off; nothing while there is no child. */
    void setDropTargetEnabled (bool shouldBeEnabled);
    bool isDropTargetEnabled() const noexcept { return dropTargetEnabled; }
    /** The registered drop target, or null. */
    DropTarget* getDropTarget() const noexcept;

    HeavyWeightWindowContext& getContext() const noexcept { return *context; }

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void minimisationStateChanged (bool isNowMinimised) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;

    /** After every attempt to create the child, with its handle (null when it failed). */
    virtual void nativeWindowCreated (void* nativeWindowHandle);

private:
    class HeavyWeightWindowComponentWatcher;

    void timerCallback() override;
    bool updateBounds();
    void updateNativeBounds();
    void destroyNativeWindow();
    void tellListenersBounds();
    void tellListenersVisibility (bool showing);

    std::unique_ptr<HeavyWeightWindowContext> context;
    std::unique_ptr<HeavyWeightWindowComponentWatcher> watcher;
    bool reparentPending;
    bool dropTargetEnabled = false;
    HeavyWeightWindowComponentResizeLocker* resizeLocker = nullptr;
    juce::Array<HeavyWeightListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (HeavyWeightWindowComponent)
};
} // namespace kelt
