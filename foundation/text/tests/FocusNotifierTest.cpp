/*
 * Checks in which order a notifier calls its listeners and what happens when one is added halfway.
 * Each recorder logs its id times ten plus the event number, so 21 means that listener 2 received
 * event 1.
 */
#include "foundation/text/FocusNotifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace trelm;

namespace
{
struct FocusRecorder : FocusListener
{
    FocusRecorder (std::vector<int>& eventLog, int listenerId) : log (eventLog), id (listenerId) {}
    void focusEvent1() override { log.push_back (id * 10 + 1); if (onEvent) onEvent(); }
    void focusEvent2() override { log.push_back (id * 10 + 2); }

    std::vector<int>& log;
    int id;
    std::function<void()> onEvent;
};
} // namespace

TEST (FocusNotifier, DeliversEachEventToListenersInOrderOfAddition)
{
    std::vector<int> log;
    FocusRecorder a (log, 1), b (log, 2);
    FocusNotifier notifier;
    notifier.addListener (&a);
    notifier.addListener (&b);
    notifier.notifyFocusEvent1();
    notifier.notifyFocusEvent2();
    EXPECT_EQ ((std::vector<int> { 11, 21, 12, 22 }), log);
}

TEST (FocusNotifier, ListenerAddedDuringANotificationMissesIt)
{
    std::vector<int> log;
    FocusRecorder a (log, 1), late (log, 2);
    FocusNotifier notifier;
    // The new listener joins while 11 is being delivered, so 21 first shows up in the second
    // round. Clearing `onEvent` keeps that round from adding it again.
    a.onEvent = [&] { notifier.addListener (&late); a.onEvent = nullptr; };
    notifier.addListener (&a);
    notifier.notifyFocusEvent1();
    EXPECT_EQ ((std::vector<int> { 11 }), log);
    notifier.notifyFocusEvent1();
    EXPECT_EQ ((std::vector<int> { 11, 11, 21 }), log);
}
