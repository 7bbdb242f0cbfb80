#include "skin/scripting/ScriptControlDispatch.h"

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "control/modifiers/Modifiers.h"
#include "control/values/ControlAction.h"
#include "control/values/ControlCommand.h"

#include <juce_events/juce_events.h>

namespace sorvane
{
using control::ControlAction;
using control::ControlAddress;
using control::ControlValue;

void ScriptControlDispatch::setAliasTranslator (control::AliasTranslator* newTranslator)
{
    {
        const juce::ScopedLock hold (lock);
        const bool sendsKept = newTranslator != nullptr && newTranslator != translator.load() && ! flushing.load();
        // The flush is marked before the translator shows, so a dispatch that sees the
        // translator also sees that kept ones go first.
        if (sendsKept)
            flushing = true;
        translator = newTranslator;
        if (! sendsKept)
            return;
    }
    sendKeptDispatches();
}

ControlAddress ScriptControlDispatch::resolve (const juce::String& text) const
{
    // A text that names nothing gives an invalid address, which the control centre refuses.
    ControlAddress address;
    if (auto* aliases = translator.load())
        aliases->textToAddress (text, address);
    return address;
}

bool ScriptControlDispatch::send (const ControlAddress& address, const ControlAction& action)
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return false;
    return centre->performAction (control::ControlCommand (address, action), control::Modifiers());
}

template <typename Store, typename Value>
bool ScriptControlDispatch::keepUntilTranslated (Store& store, const juce::String& text, const Value& value)
{
    // Checked again under the lock: a translator arriving meanwhile flushes what is kept.
    // While that flush runs, new dispatches queue behind the kept ones, so none overtakes
    // an older one.
    if (translator.load() != nullptr && ! flushing.load())
        return false;
    const juce::ScopedLock hold (lock);
    if (translator.load() != nullptr && ! flushing.load())
        return false;
    store.emplace (text, value);
    return true;
}

void ScriptControlDispatch::dispatchAppControl (const juce::String& text)
{
    if (translator.load() == nullptr || flushing.load())
    {
        const juce::ScopedLock hold (lock);
        if (translator.load() == nullptr || flushing.load())
        {
            pendingApp.push_back (text);
            return;
        }
    }
    sendApp (text);
}

void ScriptControlDispatch::sendApp (const juce::String& text) const
{
    auto address = resolve (text);
    // A canonical text is read as one, whatever the translator made of it.
    ControlAddress canonical;
    if (canonical.fromString (text))
        address = canonical;
    // Waited for from here, a command gives up when the message thread stays busy past the
    // centre's bound, and the user's choice is lost: it goes there instead. The centre is
    // looked up when it runs, so a program that ends meanwhile drops it safely.
    if (! juce::MessageManager::existsAndIsCurrentThread()
        && juce::MessageManager::callAsync ([address] { send (address, ControlAction::trigger()); }))
        return;
    send (address, ControlAction::trigger());
}

void ScriptControlDispatch::dispatchTriggerControl (const juce::String& text)
{
    if (! keepUntilTranslated (pendingTrigger, text, true))
        send (resolve (text), ControlAction::trigger());
}

void ScriptControlDispatch::dispatchLogicControl (const juce::String& text, bool value)
{
    if (! keepUntilTranslated (pendingLogic, text, value))
        send (resolve (text), logicAction (value));
}

void ScriptControlDispatch::dispatchIntegerControl (const juce::String& text, int value)
{
    if (! keepUntilTranslated (pendingInteger, text, value))
        send (resolve (text), integerAction (value));
}

void ScriptControlDispatch::dispatchNormalControl (const juce::String& text, double value)
{
    if (! keepUntilTranslated (pendingNormal, text, value))
        send (resolve (text), normalAction (value));
}

void ScriptControlDispatch::dispatchRealControl (const juce::String& text, double value)
{
    if (! keepUntilTranslated (pendingReal, text, value))
        send (resolve (text), realAction (value));
}

void ScriptControlDispatch::dispatchStringControl (const juce::String& text, const juce::String& value)
{
    if (! keepUntilTranslated (pendingString, text, value))
        send (resolve (text), stringAction (value));
}

ControlAction ScriptControlDispatch::logicAction (bool v) { return ControlAction (ControlAction::SetLogic, ControlValue::logic (v)); }
ControlAction ScriptControlDispatch::integerAction (int v) { return ControlAction (ControlAction::SetInteger, ControlValue::integer (v)); }
ControlAction ScriptControlDispatch::normalAction (double v) { return ControlAction (ControlAction::SetNormal, ControlValue::normal (v)); }
ControlAction ScriptControlDispatch::realAction (double v) { return ControlAction (ControlAction::SetReal, ControlValue::real (v)); }
ControlAction ScriptControlDispatch::stringAction (const juce::String& v) { return ControlAction (ControlAction::SetString, ControlValue::string (v)); }

int ScriptControlDispatch::toggleLogicControl (const juce::String& text)
{
    if (translator.load() == nullptr)
        return 0;
    return send (resolve (text), ControlAction::toggle()) ? 1 : 0;
}

bool ScriptControlDispatch::readValue (const juce::String& text, ControlValue& value) const
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr || translator.load() == nullptr)
        return false;
    const auto address = resolve (text);
    return address.isValid() && centre->getControlValue (address, value);
}

int ScriptControlDispatch::getIntegerControlState (const juce::String& text) const
{
    ControlValue value;
    return readValue (text, value) && value.getType() == ControlValue::Integer ? (int) value.getInteger() : 0;
}

bool ScriptControlDispatch::getLogicControlState (const juce::String& text) const
{
    ControlValue value;
    return readValue (text, value) && value.getType() == ControlValue::Logic && value.getLogic();
}

double ScriptControlDispatch::getNormalControlState (const juce::String& text) const
{
    ControlValue value;
    return readValue (text, value) && value.getType() == ControlValue::Normal ? value.getNormal() : 0.0;
}

juce::String ScriptControlDispatch::getStringControlState (const juce::String& text) const
{
    ControlValue value;
    return readValue (text, value) && value.getType() == ControlValue::String ? value.getString() : juce::String();
}

void ScriptControlDispatch::flushPendingDispatches()
{
    {
        // One flush at a time: the one under way sends what comes meanwhile.
        const juce::ScopedLock hold (lock);
        if (flushing.load())
            return;
        flushing = true;
    }
    sendKeptDispatches();
}

void ScriptControlDispatch::sendKeptDispatches()
{
    for (;;)
    {
        // Taken out whole under the lock, sent outside it: the control centre is never
        // called with the lock held. Dispatches made meanwhile are kept for the next round.
        std::multimap<juce::String, bool> logic, trigger;
        std::multimap<juce::String, juce::String> strings;
        std::multimap<juce::String, int> integers;
        std::multimap<juce::String, double> reals, normals;
        std::vector<juce::String> app;
        {
            const juce::ScopedLock hold (lock);
            logic.swap (pendingLogic);
            strings.swap (pendingString);
            integers.swap (pendingInteger);
            reals.swap (pendingReal);
            trigger.swap (pendingTrigger);
            normals.swap (pendingNormal);
            app.swap (pendingApp);
            if (logic.empty() && strings.empty() && integers.empty() && reals.empty() && trigger.empty() && normals.empty()
                && app.empty())
            {
                flushing = false;
                return;
            }
        }

        for (auto& [text, value] : logic)
            send (resolve (text), logicAction (value));
        for (auto& [text, value] : strings)
            send (resolve (text), stringAction (value));
        for (auto& [text, value] : integers)
            send (resolve (text), integerAction (value));
        for (auto& [text, value] : reals)
            send (resolve (text), realAction (value));
        for (auto& entry : trigger)
            send (resolve (entry.first), ControlAction::trigger());
        for (auto& [text, value] : normals)
            send (resolve (text), normalAction (value));
        for (auto& text : app)
            sendApp (text);
    }
}

int ScriptControlDispatch::getNumPendingDispatches() const
{
    const juce::ScopedLock hold (lock);
    return (int) (pendingLogic.size() + pendingString.size() + pendingInteger.size() + pendingReal.size() + pendingTrigger.size()
                  + pendingNormal.size() + pendingApp.size());
}
} // namespace sorvane
