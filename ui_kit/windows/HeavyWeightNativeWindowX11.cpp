// The heavy-weight component's child window on X11: a window of the kit's own display
// connection, made a child of the JUCE peer's window. Its events come to this connection
// alone, read on the message thread through JUCE's event loop, so the kit can forward
// its mouse input to the peer and speak XDND for its drop target.

#include "ui_kit/windows/HeavyWeightNativeWindow.h"

#if JUCE_LINUX || JUCE_BSD

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <map>

namespace kelt
{
using Context = HeavyWeightWindowComponent::HeavyWeightWindowContext;
using NativeWindow = Context::NativeWindow;

namespace heavyweight_x11
{
// Kept as a long because registerDropTarget passes its address to XChangeProperty, and Xlib reads
// format 32 property data as an array of longs, even where a long has 64 bits.
constexpr long xdndVersion = 5;
// A file list larger than this is not a drag of files a user could mean.
constexpr long maxFileListBytes = 4 * 1024 * 1024;

// The cast goes through a pointer-sized integer, so a window id survives the way through toHandle
// and back. None is zero and so matches the null handle that marks a missing child.
Window toWindow (void* handle)
{
    return (Window) (juce::pointer_sized_uint) handle;
}

void* toHandle (Window window)
{
    return (void*) (juce::pointer_sized_uint) window;
}

/** The paths of the file URIs in a text/uri-list; other URIs and comments are skipped. */
juce::StringArray filesFromUriList (const juce::String& list)
{
    juce::StringArray files;
    for (auto line : juce::StringArray::fromLines (list))
    {
        line = line.trim();
        if (! line.startsWithIgnoreCase ("file:"))
            continue;
        auto rest = line.substring (5);
        if (rest.startsWith ("//"))
        {
            // For //host/tmp/a the two slashes go first, the next slash is found at index 4 and
            // /tmp/a remains. With an empty host, as in ///tmp/a, that slash is at index 0 and
            // nothing more is cut.
            rest = rest.substring (2);
            const int slash = rest.indexOfChar ('/');
            if (slash < 0)
                continue;
            rest = rest.substring (slash);  // drops the host part
        }
        // The short form file:/tmp/a comes here without the host step. What has no leading slash
        // is not an absolute path and is left out; the escapes are decoded, so /tmp/a%20b gives
        // "/tmp/a b".
        if (rest.startsWithChar ('/'))
            files.add (juce::URL::removeEscapeChars (rest));
    }
    return files;
}
} // namespace heavyweight_x11

using namespace heavyweight_x11;

/** The kit's one display connection for child windows and its XDND atoms. Made on first
    use; without a display (`display` null) no child can be made. Message thread. */
class Context::NativeWindowClass : public juce::DeletedAtShutdown
{
public:
    static NativeWindowClass& getInstance()
    {
        if (instance == nullptr)
            instance = new NativeWindowClass();
        return *instance;
    }

    // For callbacks and for calls on an existing child: they must not open a new connection after
    // shutdown has deleted this object.
    static NativeWindowClass* getInstanceWithoutCreating() noexcept { return instance; }

    ~NativeWindowClass() override
    {
        if (display != nullptr)
        {
            // The callback goes before the connection closes: the descriptor is read from the
            // display, and a callback left behind would watch a closed descriptor.
            juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
            XCloseDisplay (display);
        }
        // Dispatches still queued on the message loop look the instance up again and do nothing
        // once it is null.
        instance = nullptr;
    }

    // The map holds plain pointers. A NativeWindow adds itself once its child exists and must
    // remove itself before it is gone, as dispatchPending calls straight through the pointer.
    void add (Window w, NativeWindow* window) { windows[w] = window; }
    void remove (Window w) { windows.erase (w); }

    /** Reads what came since the last round; later, as Xlib may have queued events while
        it waited for a reply. */
    /** Waits until the server made the changes asked for, so that other clients see them. */
    void sync()
    {
        XSync (display, False);
        // While XSync waits, Xlib can move events from the socket into its own queue. The
        // descriptor then has nothing to read and its callback stays silent, so without this call
        // those events would sit until the next traffic.
        dispatchSoon();
    }

    void dispatchSoon()
    {
        // Posted rather than called, so that no event handler runs inside the placing, showing or
        // creating call that asked for the sync. The instance is looked up at delivery because it
        // may be deleted in between.
        juce::MessageManager::callAsync ([] {
            if (auto* c = getInstanceWithoutCreating())
                c->dispatchPending();
        });
    }

    void dispatchPending();

    ::Display* display = nullptr;
    Atom xdndAware = None, xdndEnter = None, xdndPosition = None, xdndStatus = None, xdndLeave = None, xdndDrop = None,
         xdndFinished = None, xdndSelection = None, xdndTypeList = None, xdndActionCopy = None, uriList = None,
         fileListProperty = None;

private:
    NativeWindowClass()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        // The False makes the server create an atom that does not exist yet, so a name nobody has
        // used still gets a value to compare with.
        const auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
        xdndAware = atom ("XdndAware");
        xdndEnter = atom ("XdndEnter");
        xdndPosition = atom ("XdndPosition");
        xdndStatus = atom ("XdndStatus");
        xdndLeave = atom ("XdndLeave");
        xdndDrop = atom ("XdndDrop");
        xdndFinished = atom ("XdndFinished");
        xdndSelection = atom ("XdndSelection");
        xdndTypeList = atom ("XdndTypeList");
        xdndActionCopy = atom ("XdndActionCopy");
        uriList = atom ("text/uri-list");
        fileListProperty = atom ("KELT_HWWC_FILES");
        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [] (int) {
            if (auto* c = getInstanceWithoutCreating())
                c->dispatchPending();
        });
    }

    static inline NativeWindowClass* instance = nullptr;
    std::map<Window, NativeWindow*> windows;

    JUCE_DECLARE_NON_COPYABLE (NativeWindowClass)
};

using NativeWindowClass = Context::NativeWindowClass;

//==============================================================================
/** The X side of one child window: its drag in progress for the drop target. */
struct NativeWindow::Platform
{
    // Not owned; null means that handleDropMessage ignores the drag protocol. Whoever deletes the
    // target must unregister it first.
    DropTarget* dropTarget = nullptr;
    // The window that sent the last XdndEnter, or None when no drag is running. Messages that name
    // another source are dropped.
    Window source = None;
    juce::StringArray files;
    juce::Point<float> lastScreenPosition;
    // Counts the requests for the file list that have no answer yet. It can reach 2 when the drop
    // comes before the answer to the request made at the enter.
    int conversionsPending = 0;
    bool dropPending = false;
    // True once the drop target has heard of the drag. A leave is passed on only then, so the peer
    // gets no exit for a drag it never saw.
    bool entered = false;
    bool positionKnown = false;

    void enter()
    {
        entered = true;
        dropTarget->dragEnter (files, lastScreenPosition);
    }

    void handleEvent (NativeWindow& w, XEvent& event);
    void forwardMouse (NativeWindow& w, juce::Point<int> positionInChild, int button, bool pressed);
    void handleDropMessage (NativeWindow& w, const XClientMessageEvent& message);
    void handleFileList (NativeWindow& w, const XSelectionEvent& selection);

    // Ends the drag but leaves the target, the files and the last position as they are;
    // handleDropMessage clears the files itself when the next drag enters.
    void resetDrag()
    {
        source = None;
        conversionsPending = 0;
        dropPending = false;
        entered = false;
        positionKnown = false;
    }
};

// Runs until Xlib's queue and the socket are both empty, so events that were queued while a
// handler waited for a reply are taken in the same round. Events for a window no longer in the map
// are discarded.
void NativeWindowClass::dispatchPending()
{
    while (display != nullptr && XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
        auto found = windows.find (event.xany.window);
        if (found != windows.end())
            found->second->platform->handleEvent (*found->second, event);
    }
}

NativeWindow::NativeWindow (void* parent, Context* userData)
    : context (userData), parentHandle (parent), platform (std::make_unique<Platform>())
{
    // On each early return below childHandle stays null, and the shared code takes that as having
    // no child.
    auto& cls = NativeWindowClass::getInstance();
    if (cls.display == nullptr || parent == nullptr)
        return;

    XSetWindowAttributes attributes {};
    // No background: nothing is erased under what the window's user renders.
    attributes.background_pixmap = None;
    // Mouse events must be asked for here. Client messages and selection answers, which carry the
    // drag protocol, are delivered without a mask.
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // X has no empty windows: the child starts as one pixel until it is placed.
    const Window child = XCreateWindow (cls.display, toWindow (parent), 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    if (child == None)
        return;
    cls.sync();
    // The dispatch that sync posted runs from the message loop, after this constructor, so the
    // child is already in the map when its first events are read.
    cls.add (child, this);
    childHandle = toHandle (child);
}

NativeWindow::~NativeWindow()
{
    // When shutdown has deleted the shared object first, closing its connection has already
    // destroyed the child on the server, and nothing is left to do.
    auto* cls = NativeWindowClass::getInstanceWithoutCreating();
    if (childHandle == nullptr || cls == nullptr || cls->display == nullptr)
        return;
    // Out of the map before the window is destroyed, so events already queued for it no longer
    // reach this object.
    cls->remove (toWindow (childHandle));
    XDestroyWindow (cls->display, toWindow (childHandle));
    cls->sync();
}

// The bounds are physical pixels relative to the parent window. X refuses a width or height of
// zero, so 0 by 40 is sent as 1 by 40.
void NativeWindow::placeChild (juce::Rectangle<int> bounds)
{
    auto* cls = NativeWindowClass::getInstanceWithoutCreating();
    if (cls == nullptr || cls->display == nullptr)
        return;
    XMoveResizeWindow (cls->display, toWindow (childHandle), bounds.getX(), bounds.getY(),
                       (unsigned int) juce::jmax (1, bounds.getWidth()), (unsigned int) juce::jmax (1, bounds.getHeight()));
    cls->sync();
}

void NativeWindow::showChild (bool shouldShow)
{
    auto* cls = NativeWindowClass::getInstanceWithoutCreating();
    if (cls == nullptr || cls->display == nullptr)
        return;
    // A child window never takes the focus by being mapped, so showing activates nothing.
    if (shouldShow)
        XMapRaised (cls->display, toWindow (childHandle));
    else
        XUnmapWindow (cls->display, toWindow (childHandle));
    cls->sync();
}

bool NativeWindow::reparentChild (void* newParent, juce::Point<int> position)
{
    auto* cls = NativeWindowClass::getInstanceWithoutCreating();
    if (cls == nullptr || cls->display == nullptr)
        return false;
    // The server unmaps a mapped window and maps it again as part of this request, so a visible
    // child stays visible. The position is in the new parent's pixels.
    XReparentWindow (cls->display, toWindow (childHandle), toWindow (newParent), position.x, position.y);
    cls->sync();
    return true;
}

void NativeWindow::registerDropTarget (DropTarget* target)
{
    auto* cls = NativeWindowClass::getInstanceWithoutCreating();
    if (cls == nullptr || cls->display == nullptr)
        return;
    const Window child = toWindow (childHandle);
    if (target != nullptr)
    {
        // Sources look for this property to learn that a window takes drops, and which protocol
        // version it speaks.
        XChangeProperty (cls->display, child, cls->xdndAware, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&xdndVersion), 1);
    }
    else
    {
        // With the property gone new drags pass the child by. A drag already announced to the old
        // target is ended here, while that target still exists, because later messages will find
        // no target.
        XDeleteProperty (cls->display, child, cls->xdndAware);
        if (platform->entered && platform->dropTarget != nullptr)
            platform->dropTarget->dragLeave();
        platform->resetDrag();
    }
    platform->dropTarget = target;
    cls->sync();
}

//==============================================================================
void NativeWindow::Platform::handleEvent (NativeWindow& w, XEvent& event)
{
    switch (event.type)
    {
        case ButtonPress:
        case ButtonRelease:
            // Buttons above 3, which X uses for the wheel, are not forwarded.
            if (event.xbutton.button >= Button1 && event.xbutton.button <= Button3)
                forwardMouse (w, { event.xbutton.x, event.xbutton.y }, (int) event.xbutton.button, event.type == ButtonPress);
            break;
        case MotionNotify:
            forwardMouse (w, { event.xmotion.x, event.xmotion.y }, 0, false);
            break;
        case ClientMessage:
            handleDropMessage (w, event.xclient);
            break;
        case SelectionNotify:
            handleFileList (w, event.xselection);
            break;
        default:
            break;
    }
}

void NativeWindow::Platform::forwardMouse (NativeWindow& w, juce::Point<int> positionInChild, int button, bool pressed)
{
    auto* owner = w.context->owner;
    auto* peer = owner->getPeer();
    if (! owner->isVisible() || peer == nullptr)
        return;
    // Motion comes with button 0 and leaves the modifiers alone. The flag changes before the event
    // is handed over, since the peer tells press, drag and release apart by the buttons held: with
    // left down, pressing right sets both flags, and releasing left leaves right.
    if (button != 0)
    {
        const int flag = button == Button1   ? juce::ModifierKeys::leftButtonModifier
                         : button == Button3 ? juce::ModifierKeys::rightButtonModifier
                                             : juce::ModifierKeys::middleButtonModifier;
        auto& current = juce::ModifierKeys::currentModifiers;
        current = pressed ? current.withFlags (flag) : current.withoutFlags (flag);
    }
    // The child's place in the window is added in physical pixels, then the sum is scaled down.
    // With the child at (200, 100), the pointer at (30, 10) in it and a scale of 2, the peer gets
    // (115, 55).
    const auto inPeer = (w.physicalBounds.getPosition() + positionInChild).toFloat() / (float) peer->getPlatformScaleFactor();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys::currentModifiers,
                            1.0f, juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

namespace
{
// The first data field carries our own window, by which the source knows who answers; the other
// four depend on the message type. The flush sends the reply now, as nothing else may push Xlib's
// output buffer out soon.
void sendToSource (NativeWindowClass& cls, Window source, Atom type, long l1, long l2, long l3, long l4, Window from)
{
    XEvent reply {};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = cls.display;
    reply.xclient.window = source;
    reply.xclient.message_type = type;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = (long) from;
    reply.xclient.data.l[1] = l1;
    reply.xclient.data.l[2] = l2;
    reply.xclient.data.l[3] = l3;
    reply.xclient.data.l[4] = l4;
    XSendEvent (cls.display, source, False, NoEventMask, &reply);
    XFlush (cls.display);
}

bool sourceOffersFiles (NativeWindowClass& cls, const XClientMessageEvent& enter)
{
    const Window source = (Window) enter.data.l[0];
    // Bit 0 of the second field says that the source has more than three types. When it is clear,
    // the types stand in the last three fields and no round trip to the server is needed.
    if ((enter.data.l[1] & 1) == 0)
        return enter.data.l[2] == (long) cls.uriList || enter.data.l[3] == (long) cls.uriList
               || enter.data.l[4] == (long) cls.uriList;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool offers = false;
    if (XGetWindowProperty (cls.display, source, cls.xdndTypeList, 0, 1024, False, XA_ATOM, &type, &format, &count,
                            &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (type == XA_ATOM && format == 32)
        {
            // Xlib returns format 32 data as an array of longs, the size of an Atom, so the items
            // can be read in place.
            const auto* atoms = reinterpret_cast<const Atom*> (data);
            for (unsigned long i = 0; i < count && ! offers; ++i)
                offers = atoms[i] == cls.uriList;
        }
        XFree (data);
    }
    return offers;
}
} // namespace

void NativeWindow::Platform::handleDropMessage (NativeWindow& w, const XClientMessageEvent& message)
{
    auto& cls = NativeWindowClass::getInstance();
    auto& drag = *this;
    const Window child = toWindow (w.childHandle);
    if (drag.dropTarget == nullptr || message.format != 32)
        return;

    if (message.message_type == cls.xdndEnter)
    {
        drag.resetDrag();
        drag.files.clear();
        // Set even when no files are offered, so that such a drag is still followed and answered,
        // with an empty list.
        drag.source = (Window) message.data.l[0];
        if (sourceOffersFiles (cls, message))
        {
            // This only asks. The source writes the list into our property on the child, and the
            // answer comes later as a SelectionNotify for handleFileList.
            XConvertSelection (cls.display, cls.xdndSelection, cls.uriList, cls.fileListProperty, child, CurrentTime);
            ++drag.conversionsPending;
        }
        XFlush (cls.display);
        return;
    }
    if ((Window) message.data.l[0] != drag.source || drag.source == None)
        return;

    auto* peer = w.context->owner->getPeer();
    // XDND gives root window pixels, and dividing by the scale yields the position for the target.
    // At scale 2, x 640 and y 480, packed as 640 * 65536 + 480, become (320, 240).
    const float scale = peer != nullptr ? (float) peer->getPlatformScaleFactor() : 1.0f;
    if (message.message_type == cls.xdndPosition)
    {
        const long packed = message.data.l[2];
        drag.lastScreenPosition = juce::Point<float> ((float) ((packed >> 16) & 0xffff), (float) (packed & 0xffff)) / scale;
        drag.positionKnown = true;
        // The peer picks its target by the files, so it hears of the drag once they are read.
        if (drag.entered)
            drag.dropTarget->dragOver (drag.lastScreenPosition);
        else if (drag.conversionsPending == 0)
            drag.enter();
        // Always the copy action, whether files come or not; positions keep coming.
        sendToSource (cls, drag.source, cls.xdndStatus, 3, 0, 0, (long) cls.xdndActionCopy, child);
    }
    else if (message.message_type == cls.xdndLeave)
    {
        if (drag.entered)
            drag.dropTarget->dragLeave();
        drag.resetDrag();
    }
    else if (message.message_type == cls.xdndDrop)
    {
        // The list is read again at the drop, as the source may have changed it.
        drag.dropPending = true;
        // Asks with the time stamp of the drop message, so the source can answer for this drop.
        // The target hears of the drop in handleFileList, once no request is open.
        XConvertSelection (cls.display, cls.xdndSelection, cls.uriList, cls.fileListProperty, child,
                           (Time) message.data.l[2]);
        ++drag.conversionsPending;
        XFlush (cls.display);
    }
}

void NativeWindow::Platform::handleFileList (NativeWindow& w, const XSelectionEvent& selection)
{
    auto& cls = NativeWindowClass::getInstance();
    auto& drag = *this;
    if (selection.selection != cls.xdndSelection || drag.conversionsPending == 0)
        return;
    // Counted before the result is looked at, so a refused request, which has no property, also
    // closes and cannot hold up the drop.
    --drag.conversionsPending;

    juce::StringArray files;
    if (selection.property != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // The length is given in units of four bytes, hence the division: 4194304 bytes are
        // 1048576 units. The True deletes the property once it has been read whole.
        if (XGetWindowProperty (cls.display, toWindow (w.childHandle), selection.property, 0, maxFileListBytes / 4, True,
                                AnyPropertyType, &type, &format, &count, &remaining, &data)
                == Success
            && data != nullptr)
        {
            // A list that is cut off at the limit or is not made of bytes counts as no files; a
            // partial list is never passed on.
            if (format == 8 && remaining == 0)
                files = filesFromUriList (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count));
            XFree (data);
        }
    }
    drag.files = files;
    // A position that arrived before the list could not start the drag, so it starts here. If a
    // drop is waiting as well, the target gets its enter first and the drop right after.
    if (! drag.entered && drag.positionKnown && drag.conversionsPending == 0)
        drag.enter();

    if (drag.dropPending && drag.conversionsPending == 0)
    {
        // Kept aside because resetDrag clears the source, which must still be told that the drop
        // is finished.
        const Window source = drag.source;
        drag.dropTarget->drop (drag.files, drag.lastScreenPosition);
        drag.resetDrag();
        sendToSource (cls, source, cls.xdndFinished, 1, (long) cls.xdndActionCopy, 0, 0, toWindow (w.childHandle));
    }
}
} // namespace kelt

#endif
