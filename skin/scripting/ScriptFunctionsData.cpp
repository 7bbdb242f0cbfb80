/*
 * Gives scripts access to settings, data sources, event handlers and controls. Each function finds
 * the script manager anew at the call, or the data source by its URI, and passes converted
 * arguments on; no pointer is kept between calls, so a skin change leaves nothing stale here. When
 * the target is missing, setters do nothing and getters answer with a fallback or leave the result
 * undefined. Data-source objects made for scripts carry just the URI, which their methods read
 * back to find the source. The list at the end ties the script names to the functions.
 */
#include "skin/scripting/ScriptFunctionsData.h"

#include "skin/core/DataSource.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/InternalSettings.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptControlDispatch.h"
#include "skin/scripting/ScriptStateRoad.h"

#include <v8.h>

namespace sorvane
{
namespace
{
GuiActionManager* scriptManager()
{
    return GuiActionManager::getInstanceWithoutCreating();
}

// Null without a manager or while it has no layout manager. The settings belong to the layout
// manager, so use the pointer within the call and do not store it.
InternalSettings* skinSettings()
{
    auto* m = scriptManager();
    auto* layout = m != nullptr ? m->getLayoutManager() : nullptr;
    return layout != nullptr ? &layout->getInternalSettings() : nullptr;
}

//==============================================================================
// Settings: booleans stay booleans, every number is stored as a double, texts as texts;
// anything else stores nothing.

template <typename Store>
void storeByType (ScriptCall& call, Store&& store)
{
    // The value's own type decides, with no conversion between types: 5 is stored as 5.0, "5"
    // stays a text, true stays a boolean. null, undefined and objects, even a Number object, match
    // no branch. The store callback is generic, so each branch selects the setter overload for its
    // type.
    const auto value = call.get (1);
    if (value->IsBoolean())
        store (call.getBool (1));
    else if (value->IsNumber())
        store (call.getNumber (1));
    else if (value->IsString())
        store (call.getText (1));
}

void setSettingValue (ScriptCall& call)
{
    auto* settings = skinSettings();
    const auto key = call.getText (0);
    // The undefined test is needed beside the empty one: a missing key converts to the text
    // "undefined", which is not empty and would otherwise become a setting of that name.
    if (settings == nullptr || key.isEmpty() || call.isUndefined (0))
        return;
    storeByType (call, [&] (auto value) { settings->setValue (key, value); });
}

void getSettingValue (ScriptCall& call)
{
    // An omitted fallback must read as empty, not as the text "undefined". The same fallback
    // serves when there are no settings to ask.
    const auto fallback = call.isUndefined (1) ? juce::String() : call.getText (1);
    auto* settings = skinSettings();
    call.returnText (settings != nullptr ? settings->getValue (call.getText (0), fallback) : fallback);
}

// Program settings go through the skin's internal settings, which let scripts reach only the
// settings the program lists for them and never a secret.
void setProgramSettingValue (ScriptCall& call)
{
    auto* settings = skinSettings();
    const auto key = call.getText (0);
    if (settings == nullptr || key.isEmpty())
        return;
    storeByType (call, [&] (auto value) { settings->setProgramSetting (key, value); });
}

void getProgramSettingValue (ScriptCall& call)
{
    auto* settings = skinSettings();
    // Without settings the script gets the empty text rather than undefined.
    call.returnText (settings != nullptr ? settings->getProgramSetting (call.getText (0)) : juce::String());
}

//==============================================================================
// Data sources. A script's data-source object names its source by URI and finds it in the
// registry at each call, so a source the skin engine has since dropped is never reached.

DataSource* sourceOf (const juce::String& uri)
{
    // The registry hands out a reference, and the cast turns a source of another type into null.
    // Callers must therefore test the result, and should use it only within the current call.
    return dynamic_cast<DataSource*> (&DataSourceRegistry::getInstance().getDataSource (uri));
}

// Copies the object's own enumerable properties into a flat entry of texts: { name: "Kick", level:
// 3 } becomes name "Kick" and level "3". A nested object is stored as its string form, not as a
// structure.
juce::NamedValueSet entryOf (ScriptCall& call, v8::Local<v8::Object> object)
{
    juce::NamedValueSet entry;
    auto& isolate = call.getIsolate();
    auto context = isolate.GetCurrentContext();
    // Getters and proxies are script code that may throw: a property that throws is left
    // out, and the exception ends here instead of in the calling script.
    const v8::TryCatch guard (&isolate);
    v8::Local<v8::Array> names;
    if (! object->GetOwnPropertyNames (context).ToLocal (&names))
        return entry;
    for (uint32_t i = 0; i < names->Length(); ++i)
    {
        v8::Local<v8::Value> name, value;
        if (! names->Get (context, i).ToLocal (&name) || ! object->Get (context, name).ToLocal (&value))
            continue;
        const auto key = script_text::toText (isolate, name);
        // A property may have the empty string as its name, but juce::Identifier must not be
        // empty, so such a property is left out.
        if (key.isNotEmpty())
            entry.set (juce::Identifier (key), script_text::toText (isolate, value));
    }
    return entry;
}

juce::String uriOfThis (ScriptCall& call)
{
    auto self = call.getThis();
    // A script can call these methods on another object, for example with call(). The field count
    // is tested first because reading an internal field that does not exist is an error in V8, and
    // a field that holds no string gives no URI either.
    if (self->InternalFieldCount() < 1)
        return {};
    auto field = self->GetInternalField (0);
    return field->IsString() ? script_text::toText (call.getIsolate(), field) : juce::String();
}

void addEntry (ScriptCall& call)
{
    const auto uri = uriOfThis (call);
    // Values that are not objects are ignored, so As below is a valid cast. An empty URI means
    // that the method was called on something other than an object from createDatasource.
    if (uri.isEmpty() || ! call.get (0)->IsObject())
        return;
    auto object = call.get (0).As<v8::Object>();
    if (auto* source = sourceOf (uri))
        source->addEntry (entryOf (call, object), true);
}

void replaceEntry (ScriptCall& call)
{
    const auto uri = uriOfThis (call);
    if (uri.isEmpty() || ! call.get (1)->IsObject())
        return;
    auto object = call.get (1).As<v8::Object>();
    auto* source = sourceOf (uri);
    // The index is truncated toward zero, so 2.7 addresses entry 2.
    const auto index = call.getInt (0);
    // An index outside the entries changes nothing.
    if (source != nullptr && index >= 0 && index < source->getNumEntries())
        source->replaceEntry (index, entryOf (call, object), true);
}

void createDatasource (ScriptCall& call)
{
    const auto uri = call.getText (0);
    auto made = std::make_unique<DataSource> (uri, 0, 0);
    // The registry keeps its source when the URI has one already; the object then works on
    // that source.
    if (DataSourceRegistry::getInstance().registerDataSource (*made, true))
        made.release();

    auto& isolate = call.getIsolate();
    auto context = isolate.GetCurrentContext();
    // The internal field must be declared on the template before the instance is made, since an
    // object cannot gain one later. It is out of reach of script code, so a script cannot redirect
    // the object to another URI.
    auto shape = v8::ObjectTemplate::New (&isolate);
    shape->SetInternalFieldCount (1);
    shape->Set (script_text::toScriptString (isolate, "addEntry"), makeScriptFunctionTemplate (isolate, &addEntry, "addEntry"));
    shape->Set (script_text::toScriptString (isolate, "replaceEntry"),
                makeScriptFunctionTemplate (isolate, &replaceEntry, "replaceEntry"));
    v8::Local<v8::Object> object;
    // If the object cannot be made the script gets undefined, though the source registered above
    // stays registered.
    if (! shape->NewInstance (context).ToLocal (&object))
        return;
    // Stores the URI text, not the source's address; uriOfThis reads it back at each method call.
    object->SetInternalField (0, script_text::toScriptString (isolate, uri));
    call.returnValue (object);
}

void getFirstSelectedIndexFromDataSource (ScriptCall& call)
{
    auto* source = sourceOf (call.getText (0));
    // -1 answers for an unknown source.
    call.returnNumber (source != nullptr ? source->getFirstSelectedIndex() : -1);
}

void setDataSourceSelectedIndex (ScriptCall& call)
{
    // Leaving out the third argument selects the entry; passing false deselects it.
    if (auto* source = sourceOf (call.getText (0)))
        source->setSelected (call.getInt (1), call.getBool (2, true), true);
}

void getDataSourceStringAt (ScriptCall& call)
{
    auto* source = sourceOf (call.getText (0));
    const auto index = call.getInt (1);
    // The index is tested against the current number of entries, so with three entries 0 to 2 are
    // valid. Outside that range, or without a source, the answer is the empty text.
    if (source == nullptr || index < 0 || index >= source->getNumEntries())
        return call.returnText ({});
    // An entry can hold several values by key; this function reads the one under "default",
    // whereas setDataSourceStringAt writes under a key the script names.
    call.returnText (source->getValue (index, "default"));
}

void setDataSourceStringAt (ScriptCall& call)
{
    auto* source = sourceOf (call.getText (0));
    const auto index = call.getInt (1);
    const auto key = call.getText (2);
    if (source == nullptr || key.isEmpty() || index < 0 || index >= source->getNumEntries())
        return;
    // The entries may have changed since the check: a missing entry changes nothing.
    {
        auto entry = source->getEntryForEditing (index);
        if (! entry)
            return;
        entry->set (juce::Identifier (key), call.getText (3));
    }
    // The block above has ended, so the editing handle is destroyed before the change is
    // announced.
    source->postSelectionChanged();
}

//==============================================================================
// Handlers: true once the pair is with the script manager.

template <void (ScriptStateRoad::*operation) (const juce::String&, const juce::String&)>
void handlerPair (ScriptCall& call)
{
    // The operation is a template argument, so each instance is a plain function that fits
    // ScriptFunction and needs no wrapper of its own. True says that the pair was passed on, not
    // that a register call added something or an unregister call found a match.
    auto* m = scriptManager();
    if (m == nullptr)
        return call.returnBool (false);
    (m->getStateRoad().*operation) (call.getText (0), call.getText (1));
    call.returnBool (true);
}

//==============================================================================
// Controls, through the script manager's dispatch (kept until the translator exists).

ScriptControlDispatch* dispatch()
{
    // The dispatch belongs to the manager and is fetched anew at each call. The control setters
    // below do nothing when it is null.
    auto* m = scriptManager();
    return m != nullptr ? &m->getControlDispatch() : nullptr;
}

void dispatchStringControl (ScriptCall& call)
{
    if (auto* d = dispatch())
        d->dispatchStringControl (call.getText (0), call.getText (1));
}

void dispatchNormalControl (ScriptCall& call)
{
    // Any number is passed on as it is, NaN included; this function applies no range.
    if (auto* d = dispatch())
        d->dispatchNormalControl (call.getText (0), call.getNumber (1));
}

void dispatchRealControl (ScriptCall& call)
{
    if (auto* d = dispatch())
        d->dispatchRealControl (call.getText (0), call.getNumber (1));
}

void dispatchIntegerControl (ScriptCall& call)
{
    // Fractions are cut toward zero before the dispatch sees them: 3.9 sends 3 and -3.9 sends -3.
    if (auto* d = dispatch())
        d->dispatchIntegerControl (call.getText (0), call.getInt (1));
}

void dispatchLogicControl (ScriptCall& call)
{
    // Script truthiness applies, so the text "false" switches the control on, while 0, "" and an
    // omitted value switch it off.
    if (auto* d = dispatch())
        d->dispatchLogicControl (call.getText (0), call.getBool (1));
}

void dispatchTriggerControl (ScriptCall& call)
{
    if (auto* d = dispatch())
        d->dispatchTriggerControl (call.getText (0));
}

void dispatchAppControl (ScriptCall& call)
{
    if (auto* d = dispatch())
        d->dispatchAppControl (call.getText (0));
}

void toggleLogicControl (ScriptCall& call)
{
    if (auto* d = dispatch())
        d->toggleLogicControl (call.getText (0));
}

void broadcastState (ScriptCall&)
{
    // Both the control centre and the settings publish through the message thread's road.
    if (scriptManager() != nullptr)
        juce::MessageManager::callAsync ([] {
            // The manager is looked up again because this runs later on the message thread, by
            // which time the one seen by the script may be gone. The script does not wait, so the
            // states are republished after the call has returned.
            if (auto* manager = GuiActionManager::getInstanceWithoutCreating())
                manager->getStateRoad().republishAll();
        });
}

void getIntegerControlState (ScriptCall& call)
{
    // With no manager the result stays undefined, which a script can tell apart from a state of 0.
    // The other state getters below follow the same rule.
    if (auto* d = dispatch())
        call.returnNumber (d->getIntegerControlState (call.getText (0)));
}

void getNormalControlState (ScriptCall& call)
{
    if (auto* d = dispatch())
        call.returnNumber (d->getNormalControlState (call.getText (0)));
}

void getLogicControlState (ScriptCall& call)
{
    if (auto* d = dispatch())
        call.returnBool (d->getLogicControlState (call.getText (0)));
}

void getStringControlState (ScriptCall& call)
{
    if (auto* d = dispatch())
        call.returnText (d->getStringControlState (call.getText (0)));
}

void getAnswerFromRequest (ScriptCall& call)
{
    auto* m = scriptManager();
    auto* layout = m != nullptr ? m->getLayoutManager() : nullptr;
    if (m == nullptr)
        return;
    // There are three outcomes: undefined without a manager, false when the manager has no layout
    // manager, and otherwise the layout manager's own answer.
    call.returnBool (layout != nullptr && layout->getAnswerFromRequest (call.getText (0), call.getText (1)));
}

struct DataFunction
{
    const char* name;
    ScriptFunction body;
};

// Names are matched by text with those of the function table, so a misspelt one here leaves its
// function listed in help() but without this body. The handler entries are instances of one
// template that differ only in the operation they name.
const DataFunction dataAndControlFunctions[] = {
    { "setSettingValue", &setSettingValue },
    { "getSettingValue", &getSettingValue },
    { "setProgramSettingValue", &setProgramSettingValue },
    { "getProgramSettingValue", &getProgramSettingValue },
    { "createDatasource", &createDatasource },
    { "getFirstSelectedIndexFromDataSource", &getFirstSelectedIndexFromDataSource },
    { "setDataSourceSelectedIndex", &setDataSourceSelectedIndex },
    { "getDataSourceStringAt", &getDataSourceStringAt },
    { "setDataSourceStringAt", &setDataSourceStringAt },
    { "registerDatasourceSelectionHandler", &handlerPair<&ScriptStateRoad::registerDatasourceSelectionHandler> },
    { "unregisterDatasourceSelectionHandler", &handlerPair<&ScriptStateRoad::unregisterDatasourceSelectionHandler> },
    { "dispatchStringControl", &dispatchStringControl },
    { "dispatchNormalControl", &dispatchNormalControl },
    { "dispatchIntegerControl", &dispatchIntegerControl },
    { "dispatchRealControl", &dispatchRealControl },
    { "dispatchLogicControl", &dispatchLogicControl },
    { "toggleLogicControl", &toggleLogicControl },
    { "dispatchTriggerControl", &dispatchTriggerControl },
    { "dispatchAppControl", &dispatchAppControl },
    { "broadcastState", &broadcastState },
    { "getStringControlState", &getStringControlState },
    { "getNormalControlState", &getNormalControlState },
    { "getIntegerControlState", &getIntegerControlState },
    { "getLogicControlState", &getLogicControlState },
    { "getAnswerFromRequest", &getAnswerFromRequest },
    { "registerKeyPressHandler", &handlerPair<&ScriptStateRoad::registerKeyPressHandler> },
    { "unregisterKeyPressHandler", &handlerPair<&ScriptStateRoad::unregisterKeyPressHandler> },
    { "registerCommandHandler", &handlerPair<&ScriptStateRoad::registerCommandHandler> },
    { "unregisterCommandHandler", &handlerPair<&ScriptStateRoad::unregisterCommandHandler> },
    { "registerSettingHandler", &handlerPair<&ScriptStateRoad::registerSettingHandler> },
    { "unregisterSettingHandler", &handlerPair<&ScriptStateRoad::unregisterSettingHandler> },
};
} // namespace

// A linear search is enough, because it runs while functions are installed or listed and not when
// a script calls one. Null lets bodyFor go on to the next source.
ScriptFunction findDataAndControlFunction (const juce::String& name)
{
    for (const auto& function : dataAndControlFunctions)
        if (name == function.name)
            return function.body;
    return nullptr;
}
} // namespace sorvane
