#pragma once

// An X client that drags files onto a window by XDND, as a file manager does: a window of
// its own owns the XdndSelection, the target must be XdndAware, and the drag runs Enter,
// Position (waiting for each Status), then Drop (waiting for Finished, answering the
// target's selection requests meanwhile) or Leave. It runs on a thread of its own with a
// display connection of its own, so the message thread stays free to answer as the
// target; every wait polls the connection against a deadline.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <juce_core/juce_core.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kit_testing
{
class XdndSourceClient
{
public:
    struct Drag
    {
        unsigned long target = 0;  // X window id
        std::vector<juce::Point<int>> rootPositions;
        juce::StringArray files;
        /** The type offered; anything but text/uri-list is a drag of no files. */
        juce::String type { "text/uri-list" };
        bool drop = true;
    };

    struct Result
    {
        bool targetAware = false;
        int statusReplies = 0;
        bool accepted = false;   // every Status accepted the drop
        bool copyAction = false; // every Status asked for the copy action
        int selectionRequests = 0;
        bool finished = false;
        bool finishedAccepted = false;
        bool timedOut = false;
    };

    XdndSourceClient() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        const auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
        aware = atom ("XdndAware");
        enter = atom ("XdndEnter");
        position = atom ("XdndPosition");
        status = atom ("XdndStatus");
        leave = atom ("XdndLeave");
        dropAtom = atom ("XdndDrop");
        finished = atom ("XdndFinished");
        selection = atom ("XdndSelection");
        actionCopy = atom ("XdndActionCopy");
        XFlush (display);
    }

    ~XdndSourceClient()
    {
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    bool isOpen() const noexcept { return display != nullptr; }

    /** Runs the drag on the client's thread; `isDone` tells when it is over. */
    void start (Drag drag)
    {
        thread = std::thread ([this, d = std::move (drag)] {
            run (d);
            done = true;
        });
    }

    bool isDone() const noexcept { return done.load(); }

    /** Valid once `isDone`. */
    Result getResult() const { return result; }

    /** The text/uri-list the client serves for the files. */
    static juce::String uriListFor (const juce::StringArray& files)
    {
        juce::String list;
        for (auto& f : files)
            list << "file://" << juce::URL::addEscapeChars (f, false).replace ("%2F", "/") << "\r\n";
        return list;
    }

private:
    using Clock = std::chrono::steady_clock;

    void run (const Drag& drag)
    {
        deadline = Clock::now() + std::chrono::seconds (5);
        offered = XInternAtom (display, drag.type.toRawUTF8(), False);
        payload = uriListFor (drag.files);
        const auto target = (Window) drag.target;

        result.targetAware = isAware (target);
        if (! result.targetAware)
            return;
        XSetSelectionOwner (display, selection, window, CurrentTime);
        // The protocol version both sides speak: the lower of the two.
        send (target, enter, juce::jmin (5L, targetVersion) << 24, (long) offered, 0, 0);

        result.accepted = result.copyAction = true;
        for (auto p : drag.rootPositions)
        {
            send (target, position, 0, ((long) p.x << 16) | (long) p.y, CurrentTime, (long) actionCopy);
            if (! waitFor (status))
                return;
        }
        if (! drag.drop)
        {
            send (target, leave, 0, 0, 0, 0);
            return;
        }
        send (target, dropAtom, 0, CurrentTime, 0, 0);
        if (waitFor (finished))
            result.finished = true;
    }

    bool isAware (Window target)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty (display, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &remaining, &data)
                == Success
            && data != nullptr)
        {
            targetVersion = (long) *reinterpret_cast<const Atom*> (data);
            found = type == XA_ATOM && count == 1 && targetVersion >= 3;
            XFree (data);
        }
        return found;
    }

    void send (Window target, Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) window;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent (display, target, False, NoEventMask, &e);
        XFlush (display);
    }

    /** Handles events until a client message of the type comes; false at the deadline. */
    bool waitFor (Atom type)
    {
        while (Clock::now() < deadline)
        {
            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);
                if (e.type == SelectionRequest)
                    answer (e.xselectionrequest);
                else if (e.type == ClientMessage && e.xclient.message_type == type)
                {
                    if (type == status)
                    {
                        ++result.statusReplies;
                        result.accepted = result.accepted && (e.xclient.data.l[1] & 1) != 0;
                        result.copyAction = result.copyAction && e.xclient.data.l[4] == (long) actionCopy;
                    }
                    else if (type == finished)
                    {
                        result.finishedAccepted = (e.xclient.data.l[1] & 1) != 0;
                    }
                    return true;
                }
            }
            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            poll (&fd, 1, 20);
        }
        result.timedOut = true;
        return false;
    }

    void answer (const XSelectionRequestEvent& request)
    {
        ++result.selectionRequests;
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == offered && request.property != None)
        {
            XChangeProperty (display, request.requestor, request.property, offered, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (payload.toRawUTF8()),
                             (int) payload.getNumBytesAsUTF8());
            reply.xselection.property = request.property;
        }
        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }

    ::Display* display;
    Window window = None;
    Atom aware = None, enter = None, position = None, status = None, leave = None, dropAtom = None, finished = None,
         selection = None, actionCopy = None, offered = None;
    long targetVersion = 0;
    juce::String payload;
    Clock::time_point deadline;
    Result result;
    std::atomic<bool> done { false };
    std::thread thread;
};
} // namespace kit_testing
