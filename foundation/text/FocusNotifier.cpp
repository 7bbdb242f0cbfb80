/*
 * Wraps each of two focus events in a notification object that calls the matching listener
 * operation.
 */
#include "foundation/text/FocusNotifier.h"

namespace trelm
{
namespace
{
class FocusEvent1Notification final : public FocusNotification
{
public:
    void deliver (FocusNotifier*, FocusListener* listener) override { listener->focusEvent1(); }
};

class FocusEvent2Notification final : public FocusNotification
{
public:
    void deliver (FocusNotifier*, FocusListener* listener) override { listener->focusEvent2(); }
};
} // namespace

void FocusNotifier::notifyFocusEvent1()
{
    // A local object is enough because delivery is synchronous: `notify` is done with it before
    // this method returns.
    FocusEvent1Notification notification;
    notify (this, notification);
}

void FocusNotifier::notifyFocusEvent2()
{
    FocusEvent2Notification notification;
    notify (this, notification);
}
} // namespace trelm
