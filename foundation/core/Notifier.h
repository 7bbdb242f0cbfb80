#pragma once

#include <algorithm>
#include <type_traits>
#include <vector>

namespace core
{
/** One call of one listener operation, built on the stack by the subject that
    notifies and handed to its notifier for the duration of one delivery. */
template <typename Subject, typename Listener>
class Notification
{
public:
    virtual ~Notification() = default;
    virtual void deliver (Subject* subject, Listener* listener) = 0;
};

/** Calls one listener operation with the subject; the operation takes the subject by
    pointer or by reference. */
template <typename Subject, typename Listener, auto operation>
class NullaryNotification : public Notification<Subject, Listener>
{
public:
    void deliver (Subject* subject, Listener* listener) override
    {
        if constexpr (std::is_invocable_v<decltype (operation), Listener*, Subject*>)
            (listener->*operation) (subject);
        else
            (listener->*operation) (*subject);
    }
};

template <typename Subject, typename Listener, typename Argument, void (Listener::*operation) (Subject*, Argument)>
class UnaryNotification : public Notification<Subject, Listener>
{
public:
    explicit UnaryNotification (Argument a) : argument (a) {}
    void deliver (Subject* subject, Listener* listener) override { (listener->*operation) (subject, argument); }

private:
    Argument argument;
};

template <typename Subject, typename Listener, typename Argument1, typename Argument2,
          void (Listener::*operation) (Subject*, Argument1, Argument2)>
class BinaryNotification : public Notification<Subject, Listener>
{
public:
    BinaryNotification (Argument1 a1, Argument2 a2) : argument1 (a1), argument2 (a2) {}
    void deliver (Subject* subject, Listener* listener) override { (listener->*operation) (subject, argument1, argument2); }

private:
    Argument1 argument1;
    Argument2 argument2;
};

/** The listener list of one subject.

    Delivery is synchronous, in the order of addition (front insertions first).
    Listeners added or removed during a delivery take effect when the outermost
    delivery on this notifier ends; a listener removed during a delivery is skipped
    at once. There is no lock: one thread at a time adds, removes and notifies.
    Listeners are not owned and must remove themselves before they are destroyed.
*/
template <typename Subject, typename Listener, typename NotificationType = Notification<Subject, Listener>>
class Notifier
{
public:
    Notifier() = default;
    Notifier (const Notifier&) = delete;
    Notifier& operator= (const Notifier&) = delete;
    virtual ~Notifier() = default;

    void addListener (Listener* listener, bool atFront = false)
    {
        if (depth > 0)
        {
            if (contains (pendingAdditions, listener))
                return;
            if (atFront)
                pendingAdditions.insert (pendingAdditions.begin(), listener);
            else
                pendingAdditions.push_back (listener);
            return;
        }

        addNow (listener, atFront);
    }

    void removeListener (Listener* listener)
    {
        if (depth > 0)
        {
            if (! contains (pendingRemovals, listener))
                pendingRemovals.push_back (listener);
            // The last request made during a delivery wins.
            std::erase (pendingAdditions, listener);
            return;
        }

        removeNow (listener);
    }

    void notify (Subject* subject, NotificationType& notification)
    {
        ++depth;
        for (size_t i = 0; i < listeners.size(); ++i)
        {
            auto* listener = listeners[i];
            if (listener != nullptr && ! contains (pendingRemovals, listener))
                notification.deliver (subject, listener);
        }
        if (--depth > 0)
            return;

        applyPendingChanges();
    }

    int getNumListeners() const noexcept { return (int) listeners.size(); }
    bool isRegistered (Listener* listener) const { return contains (listeners, listener); }
    const std::vector<Listener*>& getListeners() const noexcept { return listeners; }

protected:
    virtual void listenerAdded (Listener*) {}
    virtual void listenerRemoved (Listener*) {}

private:
    static bool contains (const std::vector<Listener*>& list, Listener* listener)
    {
        return std::find (list.begin(), list.end(), listener) != list.end();
    }

    void addNow (Listener* listener, bool atFront)
    {
        if (! contains (listeners, listener))
        {
            if (atFront)
                listeners.insert (listeners.begin(), listener);
            else
                listeners.push_back (listener);
        }
        listenerAdded (listener);
    }

    void removeNow (Listener* listener)
    {
        auto found = std::find (listeners.begin(), listeners.end(), listener);
        if (found != listeners.end())
            listeners.erase (found);
        listenerRemoved (listener);
    }

    void applyPendingChanges()
    {
        auto removals = std::move (pendingRemovals);
        pendingRemovals.clear();
        for (auto* listener : removals)
            removeNow (listener);

        // Held-back additions join at the back in the order they stand; a front
        // request only orders them among themselves.
        auto additions = std::move (pendingAdditions);
        pendingAdditions.clear();
        for (auto* listener : additions)
            addNow (listener, false);
    }

    int depth = 0;
    std::vector<Listener*> listeners;
    std::vector<Listener*> pendingAdditions;
    std::vector<Listener*> pendingRemovals;
};

/** A clone interface: `clone` returns a new T with the same content, owned by the caller. */
template <typename T>
class Clonable
{
public:
    virtual ~Clonable() = default;
    virtual T* clone() const = 0;
};

struct Empty
{
};
} // namespace core
