#pragma once

#include "foundation/core/Notifier.h"

namespace trelm
{
/** Hears the two focus events of a `FocusNotifier`. */
class FocusListener
{
public:
    virtual ~FocusListener() = default;
    virtual void focusEvent1() = 0;
    virtual void focusEvent2() = 0;
};

class FocusNotifier;

/** One call of a focus listener operation. */
using FocusNotification = core::Notification<FocusNotifier, FocusListener>;

/** Tells its focus listeners about two focus events, with the notifier's rules:
    synchronous, in the order of addition; listeners added during a notification
    miss it. Message thread only, like the components that own it. */
class FocusNotifier : public core::Notifier<FocusNotifier, FocusListener>
{
public:
    void notifyFocusEvent1();
    void notifyFocusEvent2();
};
} // namespace trelm
