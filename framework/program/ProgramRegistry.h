#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/text/FocusNotifier.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <map>
#include <vector>

namespace program
{
/** A focus notifier that the program registry can hold by counted reference. */
class RegisteredFocusNotifier : public trelm::FocusNotifier, public core::RefCounted
{
};

/** Focus notifiers of the program by name, with listeners that wait for a name:
    a listener added for a name reaches the name's notifier whenever one is
    registered, before or after the listener.

    The registry shares ownership of its notifiers and releases them last to
    first when it is destroyed. Membership follows the queue: positions are
    recomputed after each removal, so the notifiers that stay remain registered.
    Message thread only; nothing here locks. */
class ProgramRegistry
{
public:
    ProgramRegistry() = default;
    ~ProgramRegistry();

    /** Registers the notifier under the name, unless it is registered already;
        an earlier notifier of the name stays registered under its own name. */
    void add (const juce::String& name, const core::Ref<RegisteredFocusNotifier>& notifier);
    void addListener (const juce::String& name, trelm::FocusListener* listener);
    void removeListener (const juce::String& name, trelm::FocusListener* listener);
    bool contains (const RegisteredFocusNotifier* notifier) const;
    void remove (const juce::String& name, const RegisteredFocusNotifier* notifier);

    /** The notifier registered last under the name, or null. */
    RegisteredFocusNotifier* getNotifier (const juce::String& name) const;
    int size() const noexcept { return (int) queue.size(); }

private:
    void recomputePositions();

    std::deque<core::Ref<RegisteredFocusNotifier>> queue;
    std::map<const RegisteredFocusNotifier*, size_t> positions;
    std::map<juce::String, RegisteredFocusNotifier*> notifierOfName;
    std::map<const RegisteredFocusNotifier*, juce::String> nameOfNotifier;
    std::map<juce::String, std::vector<trelm::FocusListener*>> listenersOfName;

    JUCE_DECLARE_NON_COPYABLE (ProgramRegistry)
};
} // namespace program
