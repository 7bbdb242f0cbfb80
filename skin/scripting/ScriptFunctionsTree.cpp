/*
 * Bodies of the script functions that change or query the component tree, looked up by name
 * through one static table. Each body reads its arguments from the ScriptCall and works only if
 * the script manager has a layout manager; otherwise it does nothing, or returns false or no
 * value. Some bodies call the layout manager directly on the calling thread. Others copy their
 * arguments and post a change that looks components up only when the message thread runs it.
 * Posted changes therefore take effect after the script call has returned.
 */
#include "skin/scripting/ScriptFunctionsTree.h"

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/GuiActionManager.h"

#include <v8.h>

#include <algorithm>

namespace sorvane
{
namespace
{
// Asks for the existing script manager without creating one, so the result is null both when there
// is no manager and when it has no layout manager yet. Callers test it on every call and don't
// keep it.
LayoutManager* layoutOfScripts()
{
    auto* m = GuiActionManager::getInstanceWithoutCreating();
    return m != nullptr ? m->getLayoutManager() : nullptr;
}

/** Runs the change on the message thread, later, with the layout manager there is then. */
void onMessageThread (std::function<void (LayoutManager&)> change)
{
    // callAsync only queues the change and returns at once. The change must therefore own copies
    // of what it uses, and it is dropped if the layout manager is gone by the time the message
    // runs.
    juce::MessageManager::callAsync ([change = std::move (change)] {
        if (auto* layout = LayoutManager::getInstanceWithoutCreating())
            change (*layout);
    });
}

/** [update = true, animate = false] from the arguments at `first`: when the first is omitted
    both keep their defaults; when only the second is, it keeps its own. */
std::pair<bool, bool> updateFlags (ScriptCall& call, int first)
{
    // With an undefined first flag the second isn't read at all: the arguments (undefined, true)
    // still give update true and animate false.
    if (call.isUndefined (first))
        return { true, false };
    return { call.getBool (first), call.getBool (first + 1, false) };
}

// Entries past this count are ignored without an error: an array of 70000 ids yields the first
// 65536.
constexpr uint32_t maxIdsInAList = 65536;

/** An array of ids, or one id. */
juce::StringArray idsOf (ScriptCall& call, int index)
{
    juce::StringArray ids;
    auto value = call.get (index);
    if (! value->IsArray())
    {
        // Anything that isn't an array becomes a list of exactly one id, so callers can loop
        // without telling the two cases apart.
        ids.add (call.getText (index));
        return ids;
    }
    auto& isolate = call.getIsolate();
    auto context = isolate.GetCurrentContext();
    auto array = value.As<v8::Array>();
    // A script may give any length (a sparse array of a billion holes): no page has more
    // components than this, and a stopped script ends the list.
    const auto length = std::min<uint32_t> (array->Length(), maxIdsInAList);
    for (uint32_t i = 0; i < length; ++i)
    {
        v8::Local<v8::Value> element;
        // Reading an element can run script code, such as a getter, and gives an empty result when
        // that throws. The ids collected so far are still returned. A hole doesn't end the loop:
        // it reads as undefined and is converted like any other element.
        if (! array->Get (context, i).ToLocal (&element))
            break;
        ids.add (script_text::toText (isolate, element));
    }
    return ids;
}

// Answers during the call, so it asks the layout manager directly; with no layout manager the
// return value is left unset.
void hasClass (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        call.returnBool (layout->hasClass (call.getText (0), call.getText (1)));
}

void addClass (ScriptCall& call)
{
    const auto [update, animate] = updateFlags (call, 2);
    if (auto* layout = layoutOfScripts())
        layout->addClasses (call.getText (0), call.getText (1), update, animate);
}

void removeClass (ScriptCall& call)
{
    const auto [update, animate] = updateFlags (call, 2);
    if (auto* layout = layoutOfScripts())
        layout->removeClasses (call.getText (0), call.getText (1), update, animate);
}

void modifyClasses (ScriptCall& call)
{
    // Three texts come before the flags here, so they start at index 3 rather than 2 as in
    // addClass and removeClass.
    const auto [update, animate] = updateFlags (call, 3);
    if (auto* layout = layoutOfScripts())
        layout->replaceClasses (call.getText (0), call.getText (1), call.getText (2), update, animate);
}

void editStyleClass (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        layout->setClassStyle (call.getText (0), call.getText (1), call.getText (2));
}

void appendChild (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        layout->appendContent (call.getText (0), call.getText (1));
}

void removeChild (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        layout->removeComponent (call.getText (0), call.getInt32 (1));
}

void removeAllChildren (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        layout->removeChildren (call.getText (0), call.getInt32 (1));
}

void moveComponent (ScriptCall& call)
{
    // An omitted argument is passed on as an empty string, not as the text of an undefined value.
    auto optionalText = [&call] (int i) { return call.isUndefined (i) ? juce::String() : call.getText (i); };
    if (auto* layout = layoutOfScripts())
        layout->moveComponent (call.getText (0), call.getText (1), optionalText (2), optionalText (3));
}

/** Scrolls the component's viewport, x then y; the fifth argument is the script each axis
    runs when an animated scroll has arrived. */
void scrollComponentTo (ScriptCall& call)
{
    // The arguments are read before posting: the call and its script values belong to the running
    // script and can't be used later from the message thread.
    const auto id = call.getText (0);
    const int x = call.getInt32 (1), y = call.getInt32 (2), durationMs = call.getInt32 (3);
    const auto endScript = call.isUndefined (4) ? juce::String() : call.getText (4);
    if (layoutOfScripts() == nullptr)
        return;
    onMessageThread ([id, x, y, durationMs, endScript] (LayoutManager& layout) {
        // An id that no longer leads to a LayoutComponent when the message runs is skipped.
        if (auto* component = dynamic_cast<LayoutComponent*> (layout.getComponent (id, false)))
        {
            component->setViewportX (x, durationMs, endScript);
            component->setViewportY (y, durationMs, endScript);
        }
    });
}

void switchCase (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        layout->requestSwitchCase (call.getText (0), call.getText (1));
}

void updateLayout (ScriptCall& call)
{
    const bool animate = call.getBool (0);
    // "undefined" is no id: the pass starts at the root.
    const auto id = call.isUndefined (1) ? juce::String() : call.getText (1);
    if (layoutOfScripts() == nullptr)
        return;
    onMessageThread ([animate, id] (LayoutManager& layout) {
        auto& computation = layout.getLayoutComputation();
        // The id is resolved when the message runs, so components added in the meantime can be
        // found. If the lookup gives null, the pass gets the same null as without an id.
        auto* from = id.isEmpty() ? nullptr : layout.getComponent (id, false);
        computation.updateLayout (from, animate, false, false, computation.now());
    });
}

void updateWholeLayout (ScriptCall&)
{
    if (layoutOfScripts() == nullptr)
        return;
    onMessageThread ([] (LayoutManager& layout) {
        auto& computation = layout.getLayoutComputation();
        computation.updateWholeLayout (computation.now(), false);
    });
}

void preventLayoutUpdate (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        layout->setPreventLayoutUpdate (call.getBool (0));
}

void preventComponentMotion (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        layout->setPreventComponentMotion (call.getBool (0));
}

void isMouseOver (ScriptCall& call)
{
    auto* layout = layoutOfScripts();
    // The null test comes first, so a missing layout manager gives false and the argument isn't
    // read.
    call.returnBool (layout != nullptr && layout->isMouseOver (call.getText (0)));
}

void setComponentsVisibility (ScriptCall& call)
{
    const auto ids = idsOf (call, 0);
    const bool visible = call.getBool (1);
    if (layoutOfScripts() == nullptr)
        return;
    onMessageThread ([ids, visible] (LayoutManager& layout) {
        // One message handles the whole list in order; an id without a LayoutComponent is passed
        // over and the rest still change.
        for (const auto& id : ids)
            if (auto* component = dynamic_cast<LayoutComponent*> (layout.getComponent (id, false)))
                layout.setVisible (component, visible, false);
    });
}

void setComponentsActive (ScriptCall& call)
{
    const auto ids = idsOf (call, 0);
    const bool active = call.getBool (1);
    if (layoutOfScripts() == nullptr)
        return;
    // The road a control state takes to a widget, without an address.
    onMessageThread ([ids, active] (LayoutManager& layout) {
        // Each component gets a logic value through dispatchControlValue, the same entry point
        // ScriptStateRoad uses for bound components, here with a default-constructed address.
        for (const auto& id : ids)
            if (auto* component = dynamic_cast<LayoutComponent*> (layout.getComponent (id, false)))
                component->dispatchControlValue (control::ControlAddress(), control::ControlValue::logic (active));
    });
}

void setTemplateArgument (ScriptCall& call)
{
    if (auto* layout = layoutOfScripts())
        for (const auto& id : idsOf (call, 0))
            layout->setTemplateArgument (id, call.getText (1), call.getText (2));
}

// Differs from invokeMethodSync only in the last argument to callWidgetMethod, true here and false
// there. An omitted method argument becomes an empty string.
void invokeMethod (ScriptCall& call)
{
    const auto argument = call.isUndefined (2) ? juce::String() : call.getText (2);
    if (auto* layout = layoutOfScripts())
        layout->callWidgetMethod (call.getText (0), call.getText (1), argument, true);
}

void invokeMethodSync (ScriptCall& call)
{
    const auto argument = call.isUndefined (2) ? juce::String() : call.getText (2);
    if (auto* layout = layoutOfScripts())
        layout->callWidgetMethod (call.getText (0), call.getText (1), argument, false);
}

struct TreeFunction
{
    const char* name;
    ScriptFunction body;
};

// A body can be found by findTreeFunction only if it is listed here. The names are the ones
// scripts use, so changing one breaks scripts that call it; the order of the entries doesn't
// matter while names are unique.
const TreeFunction treeFunctions[] = {
    { "hasClass", &hasClass },
    { "addClass", &addClass },
    { "removeClass", &removeClass },
    { "modifyClasses", &modifyClasses },
    { "editStyleClass", &editStyleClass },
    { "appendChild", &appendChild },
    { "removeChild", &removeChild },
    { "removeAllChildren", &removeAllChildren },
    { "moveComponent", &moveComponent },
    { "scrollComponentTo", &scrollComponentTo },
    { "switchCase", &switchCase },
    { "updateLayout", &updateLayout },
    { "updateWholeLayout", &updateWholeLayout },
    { "preventLayoutUpdate", &preventLayoutUpdate },
    { "preventComponentMotion", &preventComponentMotion },
    { "isMouseOver", &isMouseOver },
    { "invokeMethod", &invokeMethod },
    { "invokeMethodSync", &invokeMethodSync },
    { "setTemplateArgument", &setTemplateArgument },
    { "setComponentsVisibility", &setComponentsVisibility },
    { "setComponentsActive", &setComponentsActive },
};
} // namespace

ScriptFunction findTreeFunction (const juce::String& name)
{
    // A linear search with an exact, case-sensitive comparison: "addClass" is found, "addclass"
    // gives null.
    for (const auto& function : treeFunctions)
        if (name == function.name)
            return function.body;
    return nullptr;
}
} // namespace sorvane
