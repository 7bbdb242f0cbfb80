/*
 * Checks how a notifier delivers notification objects to its listeners, with weight on what
 * happens when the list changes while a delivery is under way. The listeners append their names
 * and arguments to one log held by the subject, so an expected log states both who was reached and
 * in what order. A listener can also run a one-shot action from inside its callback, which is how
 * a test adds, removes or notifies in the middle of a delivery. Changes made that way count once
 * the outermost delivery has finished, so tests often deliver twice and compare the two logs.
 */
#include "foundation/core/Notifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Declared ahead because the listener's signatures name the subject, while the subject's notifier
// needs the listener type.
struct Subject;

struct Listener
{
    virtual ~Listener() = default;
    virtual void changed (Subject* subject) = 0;
    virtual void valueSet (Subject* subject, int value) = 0;
    virtual void pair (Subject* subject, int a, const std::string& b) = 0;
};

struct Subject
{
    core::Notifier<Subject, Listener> notifier;
    std::vector<std::string> log;

    // The callback is a template argument, so the notification object holds only the call's
    // arguments, which for this one means nothing at all.
    void notifyChanged()
    {
        core::NullaryNotification<Subject, Listener, &Listener::changed> n;
        notifier.notify (this, n);
    }
    void notifyValue (int v)
    {
        core::UnaryNotification<Subject, Listener, int, &Listener::valueSet> n (v);
        notifier.notify (this, n);
    }
};

// Logs each callback under its own name: valueSet with 7 on "X" gives "X7", and pair with 4 and
// "x" on "A" gives "A4x". It keeps a reference to the subject, which must therefore outlive it.
struct Named : Listener
{
    Named (std::string n, Subject& s) : name (std::move (n)), subject (s) {}
    void changed (Subject*) override
    {
        subject.log.push_back (name);
        if (onChanged)
        {
            // The action is moved out before it runs, so it fires once. A nested or second
            // delivery finds onChanged empty and just logs the name, and the action can be
            // replaced from inside itself.
            auto action = std::exchange (onChanged, nullptr);
            action();
        }
    }
    void valueSet (Subject*, int v) override { subject.log.push_back (name + std::to_string (v)); }
    void pair (Subject*, int a, const std::string& b) override { subject.log.push_back (name + std::to_string (a) + b); }

    std::string name;
    Subject& subject;
    std::function<void()> onChanged;
};

using Log = std::vector<std::string>;

// The subject is declared before the four listeners because they bind a reference to it. The
// listeners start unregistered; each test adds the ones it needs.
struct NotifierFixture : ::testing::Test
{
    Subject subject;
    Named a { "A", subject }, b { "B", subject }, c { "C", subject }, d { "D", subject };

    void addABC()
    {
        subject.notifier.addListener (&a);
        subject.notifier.addListener (&b);
        subject.notifier.addListener (&c);
    }
    // Clears the log first, so the result holds this delivery alone and two calls in a row can be
    // compared.
    Log deliver()
    {
        subject.log.clear();
        subject.notifyChanged();
        return subject.log;
    }
};
} // namespace

TEST_F (NotifierFixture, DeliversInOrderOfAdditionWithFrontInsertionsFirst)
{
    addABC();
    subject.notifier.addListener (&d, true);
    EXPECT_EQ ((Log { "D", "A", "B", "C" }), deliver());
}

TEST_F (NotifierFixture, AddingTwiceKeepsOneEntry)
{
    addABC();
    subject.notifier.addListener (&a);
    EXPECT_EQ ((Log { "A", "B", "C" }), deliver());
}

TEST_F (NotifierFixture, ListenerRemovedDuringDeliveryGetsNothingMore)
{
    addABC();
    // The removal happens while A is being called, before B's turn, so B has to be skipped in the
    // delivery already running and not just in the next one.
    a.onChanged = [&] { subject.notifier.removeListener (&b); };
    EXPECT_EQ ((Log { "A", "C" }), deliver());
    EXPECT_FALSE (subject.notifier.isRegistered (&b));
    EXPECT_EQ ((Log { "A", "C" }), deliver());
}

TEST_F (NotifierFixture, ListenerAddedDuringDeliveryJoinsAfterIt)
{
    addABC();
    // D misses the running delivery even though it would stand at the end of the list, where the
    // loop has yet to arrive. The second delivery includes it.
    a.onChanged = [&] { subject.notifier.addListener (&d); };
    EXPECT_EQ ((Log { "A", "B", "C" }), deliver());
    EXPECT_EQ ((Log { "A", "B", "C", "D" }), deliver());
}

TEST_F (NotifierFixture, AddThenRemoveDuringDeliveryLeavesItUnregistered)
{
    addABC();
    // The two changes concern the same listener and must take effect in call order. With the
    // removal applied first, D would end up registered and the count would be 4.
    a.onChanged = [&] {
        subject.notifier.addListener (&d);
        subject.notifier.removeListener (&d);
    };
    deliver();
    EXPECT_FALSE (subject.notifier.isRegistered (&d));
    EXPECT_EQ (3, subject.notifier.getNumListeners());
}

TEST_F (NotifierFixture, SelfRemoveAndReAddDuringDeliveryEndsRegisteredAtTheEnd)
{
    addABC();
    // Remove followed by add has to move A behind C, not cancel out to its old place. The first
    // delivery uses up the action, so the second one shows the resulting order unchanged.
    a.onChanged = [&] {
        subject.notifier.removeListener (&a);
        subject.notifier.addListener (&a);
    };
    deliver();
    EXPECT_EQ ((Log { "B", "C", "A" }), deliver());
}

TEST_F (NotifierFixture, NestedDeliveryReachesTheRestFirstAndAppliesPendingOnce)
{
    // Overrides the notifier's hooks to count when additions and removals are actually applied.
    struct Counting : core::Notifier<Subject, Listener>
    {
        int added = 0, removed = 0;
        void listenerAdded (Listener*) override { ++added; }
        void listenerRemoved (Listener*) override { ++removed; }
    };

    Subject s;
    Counting counting;
    Named x { "X", s }, y { "Y", s }, z { "Z", s }, w { "W", s };
    counting.addListener (&x);
    counting.addListener (&y);
    counting.addListener (&z);
    // The three additions above took effect at once and ran the hook, so the count restarts here
    // to cover the pending one alone.
    counting.added = 0;

    // Runs inside the outer delivery, at X. W's addition stays pending and Z's removal already
    // hides Z, so the inner delivery reaches X and Y. Its end must leave the pending changes alone
    // because the outer delivery is still walking the list.
    x.onChanged = [&] {
        counting.addListener (&w);
        counting.removeListener (&z);
        core::UnaryNotification<Subject, Listener, int, &Listener::valueSet> inner (7);
        counting.notify (&s, inner);
        EXPECT_EQ (0, counting.added) << "no pending change is applied by the nested delivery";
        EXPECT_EQ (0, counting.removed);
    };
    core::NullaryNotification<Subject, Listener, &Listener::changed> outer;
    counting.notify (&s, outer);

    // Outer reaches X ("X"), the nested one runs in full ("X7", "Y7"), then outer resumes with
    // "Y". Z is absent from both, and W appears in neither.
    EXPECT_EQ ((Log { "X", "X7", "Y7", "Y" }), s.log);
    EXPECT_EQ (1, counting.added);
    EXPECT_EQ (1, counting.removed);
    EXPECT_TRUE (counting.isRegistered (&w));
    EXPECT_FALSE (counting.isRegistered (&z));
}

// The hooks follow the calls, not the changes to the list: adding A twice counts 2 though one
// entry results, and removing B, which was not registered, still counts 1.
TEST_F (NotifierFixture, HooksRunForRepeatedAddsAndUnknownRemoves)
{
    struct Counting : core::Notifier<Subject, Listener>
    {
        int added = 0, removed = 0;
        void listenerAdded (Listener*) override { ++added; }
        void listenerRemoved (Listener*) override { ++removed; }
    } counting;

    counting.addListener (&a);
    counting.addListener (&a);
    counting.removeListener (&b);
    EXPECT_EQ (2, counting.added);
    EXPECT_EQ (1, counting.removed);
    EXPECT_EQ (1, counting.getNumListeners());
}

TEST_F (NotifierFixture, CarriesArgumentsAndEmptyListsDeliverNothing)
{
    // The log is cleared here for the last time; the two notifications below both add to it.
    EXPECT_TRUE (deliver().empty());
    subject.notifier.addListener (&a);
    subject.notifyValue (3);
    const std::string text = "x";
    core::BinaryNotification<Subject, Listener, int, const std::string&, &Listener::pair> n (4, text);
    subject.notifier.notify (&subject, n);
    EXPECT_EQ ((Log { "A3", "A4x" }), subject.log);
}

// A callback may take the subject by reference as well as by pointer, and the listener needs
// neither a base class nor virtual functions. Comparing addresses proves that each listener saw
// the subject itself and not a copy.
TEST (NotifierReferenceForm, NullaryNotificationPassesTheSubjectByReference)
{
    struct RefSubject;
    struct RefListener
    {
        void touched (RefSubject& s) { seen.push_back (&s); }
        std::vector<RefSubject*> seen;
    };
    struct RefSubject
    {
        core::Notifier<RefSubject, RefListener> notifier;
    } subject;

    RefListener first, second;
    subject.notifier.addListener (&first);
    subject.notifier.addListener (&second);
    core::NullaryNotification<RefSubject, RefListener, &RefListener::touched> n;
    subject.notifier.notify (&subject, n);
    EXPECT_EQ (std::vector<RefSubject*> { &subject }, first.seen);
    EXPECT_EQ (std::vector<RefSubject*> { &subject }, second.seen);
}
