#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <vector>

namespace control
{
class AliasTranslator;
class ControlAction;
class ControlAddress;
class ControlValue;
} // namespace control

namespace sorvane
{
/** What scripts do to controls named by text: send them actions (the dispatch functions and
    toggleLogicControl) and read their current values. Texts are alias texts or canonical
    address texts, resolved by the page's alias translator; actions go to the program's control
    centre with fresh modifiers.

    Until a translator exists, dispatches are kept, every call in call order within one text,
    and sent when it arrives: Logic, String, Integer, Real, Trigger and Normal ones, then the
    application controls. A reload keeps them.

        dispatch.dispatchNormalControl ("fam(Crossfader)", 0.5);   // kept
        dispatch.setAliasTranslator (&aliases);                    // sent now

    Threads: the dispatch and read operations come from the script thread, the translator from
    the message thread; one lock guards the kept dispatches and none is held while the control
    centre is called. An application control (a menu entry, Preferences, Quit) acts on windows:
    from any thread but the message thread it is posted there and runs when that thread gets
    to it, however long it is busy (a page load), rather than waited for. */
class ScriptControlDispatch
{
public:
    ScriptControlDispatch() = default;

    /** A new translator sends every kept dispatch through it. */
    void setAliasTranslator (control::AliasTranslator* translator);

    void dispatchAppControl (const juce::String& text);
    void dispatchTriggerControl (const juce::String& text);
    void dispatchLogicControl (const juce::String& text, bool value);
    void dispatchIntegerControl (const juce::String& text, int value);
    void dispatchNormalControl (const juce::String& text, double value);
    void dispatchRealControl (const juce::String& text, double value);
    void dispatchStringControl (const juce::String& text, const juce::String& value);
    /** 1 when the action was handed to the control centre, 0 without a translator or centre. */
    int toggleLogicControl (const juce::String& text);

    /** The control's current value read as the type; the type's default without a
        translator, or when the control has no value of that kind. */
    int getIntegerControlState (const juce::String& text) const;
    bool getLogicControlState (const juce::String& text) const;
    double getNormalControlState (const juce::String& text) const;
    juce::String getStringControlState (const juce::String& text) const;

    /** Sends the kept dispatches through the translator, in the order above. */
    void flushPendingDispatches();
    /** How many dispatches are kept. */
    int getNumPendingDispatches() const;

private:
    control::ControlAddress resolve (const juce::String& text) const;
    static bool send (const control::ControlAddress& address, const control::ControlAction& action);
    bool readValue (const juce::String& text, control::ControlValue& value) const;
    /** Keeps the dispatch while there is no translator; false when it is to be sent now. */
    template <typename Store, typename Value>
    bool keepUntilTranslated (Store& store, const juce::String& text, const Value& value);

    /** Sends what is kept, round after round, until nothing is; then ends the flush. */
    void sendKeptDispatches();
    void sendApp (const juce::String& text) const;
    static control::ControlAction logicAction (bool value);
    static control::ControlAction integerAction (int value);
    static control::ControlAction normalAction (double value);
    static control::ControlAction realAction (double value);
    static control::ControlAction stringAction (const juce::String& value);

    std::atomic<control::AliasTranslator*> translator { nullptr };
    // A flush is sending the kept dispatches: new ones are kept behind them.
    std::atomic<bool> flushing { false };

    mutable juce::CriticalSection lock;
    std::multimap<juce::String, bool> pendingLogic;
    std::multimap<juce::String, juce::String> pendingString;
    std::multimap<juce::String, int> pendingInteger;
    std::multimap<juce::String, double> pendingReal;
    std::multimap<juce::String, bool> pendingTrigger;
    std::multimap<juce::String, double> pendingNormal;
    std::vector<juce::String> pendingApp;

    JUCE_DECLARE_NON_COPYABLE (ScriptControlDispatch)
};
} // namespace sorvane
