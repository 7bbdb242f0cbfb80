/*
 * Keeps the process-wide list of script functions that the help texts are made from, and builds
 * the V8 templates through which scripts call C++ functions. Registering a function puts its
 * template on the global object and its texts in the list. A script's call enters callGuarded,
 * which finds the function's binding in the template's data, wraps V8's call info in a ScriptCall
 * and runs the body; the body reads arguments and sets its result through that object. The list
 * and the bindings each have their own lock, and both outlast the contexts that use them.
 */
#include "skin/scripting/ScriptFunctionRegistry.h"

#include "skin/scripting/GuiActionManager.h"

#include <v8.h>

#include <cmath>
#include <deque>
#include <limits>

namespace sorvane
{
//==============================================================================
ScriptFunctionRegistry& ScriptFunctionRegistry::getInstance()
{
    // Lives until the process ends, as the entries do: contexts come and go, the list stays.
    static ScriptFunctionRegistry registry;
    return registry;
}

// The first entry for a name wins: registering "log" again with other texts changes neither its
// texts nor its place, so each new context can register the same functions without making
// duplicates.
void ScriptFunctionRegistry::add (const juce::String& name, const juce::String& signature, const juce::String& help)
{
    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : entries)
        if (entry.name == name)
            return;
    entries.push_back ({ name, signature, help });
}

// Returns a copy made under the lock, so callers can walk it while other threads add entries.
std::vector<ScriptFunctionEntry> ScriptFunctionRegistry::getEntries() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries;
}

// Copies the entry out, because a reference into the vector could dangle after a later add. When
// the name is unknown, the caller's entry is left as it was.
bool ScriptFunctionRegistry::find (const juce::String& name, ScriptFunctionEntry& found) const
{
    const std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : entries)
    {
        if (entry.name == name)
        {
            found = entry;
            return true;
        }
    }
    return false;
}

int ScriptFunctionRegistry::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (entries.size());
}

juce::StringArray ScriptFunctionRegistry::getListingLines() const
{
    juce::StringArray lines ("Availlable functions:");
    for (const auto& entry : getEntries())
        lines.add (" " + entry.name);
    return lines;
}

// An unknown name gives the heading alone. For "log" a second element follows, " log, void
// log(msg)" and the help text; it is one array element with a line break inside, not two.
juce::StringArray ScriptFunctionRegistry::getHelpLines (const juce::String& name) const
{
    juce::StringArray lines (name + " help :");
    ScriptFunctionEntry entry;
    if (find (name, entry))
        lines.add (" " + entry.name + ", " + entry.signature + "\n   " + entry.help);
    return lines;
}

// Empties the help list only. The bindings behind existing templates stay, so functions already
// installed can still be called, and a name can then be added with new texts.
void ScriptFunctionRegistry::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.clear();
}

//==============================================================================
const std::vector<ScriptFunctionEntry>& getScriptFunctionTable()
{
    // The texts are what skins and their authors see in help(): kept exactly, spelling too.
    static const std::vector<ScriptFunctionEntry> table {
        { "help", "void help()", "Print this page." },
        { "alert", "void alert(msg)", "Display an alert box containing a message." },
        { "yesNoAlert", "void yesNoAlert(title,msg,icon)", "Display an alert box containing a message." },
        { "prompt", "String prompt(title, message, defaultText)", "" },
        { "log", "void log(msg)", "Print message in console." },
        { "dbg", "void dbg(msg)", "Print message in debugger." },
        { "getTempFilePath", "String getTempFilePath(fileName)", "" },
        { "hasFeature", "void hasFeature(feature)", "hasFeature" },
        { "loadFileOnPad", "String loadFileOnPad(column, row, path)",
          "Put a dropped audio file on a pad; answers why not, or nothing when it was taken." },
        { "answerProgramQuestion", "void answerProgramQuestion(token, button)",
          "Answer a question of the program with the number of its button, from 1." },
        { "postNotice", "void postNotice(kind, title, text)", "Show and log a notice: kind error, warning or info." },
        { "assert", "void assert(test)", "Assertion test." },
        { "logStack", "void logStack()", "Print current call stack." },
        { "getMonitorCount", "int getMonitorCount()", "Get current monitor count." },
        { "giveAwayFocus", "void giveAwayFocus()", "Give away focus." },
        { "fileChooser", "String fileChooser(initialDirectory)", "Opens a file chooser." },
        { "setTimeout", "int setTimeout(triggerDelay, triggerFunction)",
          "Calls a function or evaluates an expression after a specified number of milliseconds." },
        { "clearTimeout", "int setTimeout(timeoutID)", "Clears a timer set with the setTimeout() method." },
        { "setSettingValue", "void setSettingValue(key, value)", "" },
        { "getSettingValue", "string getSettingValue(value, defautValue)", "" },
        { "setProgramSettingValue", "void setProgramSettingValue(key, value)", "" },
        { "getProgramSettingValue", "string getProgramSettingValue(value)", "" },
        { "getComponent", "component getComponent(componentID)", "" },
        { "getComponents", "componentArray getComponents(componentID)", "" },
        { "createDatasource", "", "" },
        { "getFirstSelectedIndexFromDataSource", "", "" },
        { "setDataSourceSelectedIndex", "setDataSourceSelectedIndex(dataURI, index, shouldSelect=true)", "" },
        { "getDataSourceStringAt", "", "" },
        { "setDataSourceStringAt", "", "" },
        { "registerDatasourceSelectionHandler", "", "" },
        { "unregisterDatasourceSelectionHandler", "", "" },
        { "dispatchStringControl", "", "" },
        { "dispatchNormalControl", "", "" },
        { "dispatchIntegerControl", "", "" },
        { "dispatchRealControl", "", "" },
        { "dispatchLogicControl", "", "" },
        { "toggleLogicControl", "", "" },
        { "dispatchTriggerControl", "", "" },
        { "dispatchAppControl", "", "" },
        { "broadcastState", "", "" },
        { "getStringControlState", "", "" },
        { "getNormalControlState", "", "" },
        { "getIntegerControlState", "", "" },
        { "getLogicControlState", "", "" },
        { "getAnswerFromRequest", "", "" },
        { "hasClass", "", "" },
        { "addClass", "", "" },
        { "removeClass", "", "" },
        { "modifyClasses", "", "" },
        { "editStyleClass", "", "" },
        { "appendChild", "", "" },
        { "removeChild", "", "" },
        { "removeAllChildren", "", "" },
        { "moveComponent", "", "" },
        { "scrollComponentTo", "", "" },
        { "switchCase", "", "" },
        { "updateLayout", "", "" },
        { "updateWholeLayout", "", "" },
        { "preventLayoutUpdate", "", "" },
        { "preventComponentMotion", "", "" },
        { "isModalComponentPresent", "", "" },
        { "exitModalState", "", "" },
        { "isMouseOver", "", "" },
        { "isCopyModifierKeyDown", "", "" },
        { "registerKeyPressHandler", "", "" },
        { "unregisterKeyPressHandler", "", "" },
        { "registerCommandHandler", "", "" },
        { "unregisterCommandHandler", "", "" },
        { "registerSettingHandler", "", "" },
        { "unregisterSettingHandler", "", "" },
        { "invokeMethod", "", "" },
        { "invokeMethodSync", "", "" },
        { "setTemplateArgument", "", "" },
        { "setActiveTouchbar", "", "" },
        { "getActiveTouchbar", "", "" },
        { "setComponentsVisibility", "", "" },
        { "setComponentsActive", "", "" },
    };
    // Built on the first call and shared by reference from then on. Nothing here enters the table
    // in the registry.
    return table;
}

//==============================================================================
namespace script_text
{
// Follows script conversion rules, so undefined becomes the text "undefined" and 0.5 becomes
// "0.5". An empty handle, a toString that throws or a symbol gives an empty string.
juce::String toText (v8::Isolate& isolate, v8::Local<v8::Value> value)
{
    if (value.IsEmpty())
        return {};
    // Converting an object runs its toString, which may throw: that must end here, not in
    // the calling script.
    const v8::TryCatch guard (&isolate);
    const v8::String::Utf8Value utf8 (&isolate, value);
    return *utf8 != nullptr ? juce::String::fromUTF8 (*utf8, utf8.length()) : juce::String();
}

v8::Local<v8::String> toScriptString (v8::Isolate& isolate, const juce::String& text)
{
    v8::Local<v8::String> made;
    // The length is in bytes, not characters: a text of one "é" has length 2 here. Creation fails
    // when the text exceeds V8's string limit, and the caller then still gets a valid handle, to
    // an empty string.
    if (v8::String::NewFromUtf8 (&isolate, text.toRawUTF8(), v8::NewStringType::kNormal,
                                 static_cast<int> (text.getNumBytesAsUTF8()))
            .ToLocal (&made))
        return made;
    return v8::String::Empty (&isolate);
}
} // namespace script_text

//==============================================================================
ScriptCall::ScriptCall (const v8::FunctionCallbackInfo<v8::Value>& callInfo)
    : info (callInfo), isolate (callInfo.GetIsolate())
{
}

// Counts what the script passed, an explicit undefined included: f(undefined) has one argument
// although isUndefined (0) is true.
int ScriptCall::getNumArguments() const noexcept
{
    return info.Length();
}

v8::Local<v8::Value> ScriptCall::get (int index) const
{
    // V8 answers undefined itself for an index past the end.
    return info[index];
}

bool ScriptCall::isUndefined (int index) const
{
    return get (index)->IsUndefined();
}

// An omitted argument reads as the text "undefined", so a body with optional text has to ask
// isUndefined first.
juce::String ScriptCall::getText (int index) const
{
    return script_text::toText (*isolate, get (index));
}

// Converts as the script's Number() does for ordinary values: "12" gives 12, null gives 0,
// undefined and "abc" give NaN. When a valueOf throws, the guard swallows the exception and the
// result is NaN too.
double ScriptCall::getNumber (int index) const
{
    const v8::TryCatch guard (isolate);
    return get (index)->NumberValue (isolate->GetCurrentContext()).FromMaybe (std::numeric_limits<double>::quiet_NaN());
}

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2; NaN becomes 0. Values beyond
// the range, infinities included, stop at its ends, because casting such a double is undefined in
// C++.
int64_t ScriptCall::getInteger (int index) const
{
    const auto number = std::trunc (getNumber (index));
    if (std::isnan (number))
        return 0;
    // 2^63 is the first double past the type's range.
    if (number >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t> (number);
}

// Clamps where getInt32 wraps: 3000000000 gives 2147483647 for a 32-bit int.
int ScriptCall::getInt (int index) const
{
    return static_cast<int> (juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                     getInteger (index)));
}

// Uses the script's own 32-bit conversion, which wraps modulo 2^32: 3000000000 gives -1294967296
// and 4294967297 gives 1. NaN, or a conversion that throws, gives 0.
int32_t ScriptCall::getInt32 (int index) const
{
    const v8::TryCatch guard (isolate);
    return get (index)->Int32Value (isolate->GetCurrentContext()).FromMaybe (0);
}

// Script truthiness, so the text "false" is true, while 0, NaN, null and undefined are false. The
// test runs no script code and cannot throw, which is why there is no guard.
bool ScriptCall::getBool (int index) const
{
    return get (index)->BooleanValue (isolate);
}

// Only undefined counts as omitted; a null argument reads as false even when the default is true.
bool ScriptCall::getBool (int index, bool whenOmitted) const
{
    return isUndefined (index) ? whenOmitted : getBool (index);
}

// Each return function overwrites the value set before it, so the last one called decides what the
// script gets. A body that calls none returns undefined.
void ScriptCall::returnText (const juce::String& text) const
{
    info.GetReturnValue().Set (script_text::toScriptString (*isolate, text));
}

void ScriptCall::returnNumber (double number) const
{
    info.GetReturnValue().Set (number);
}

void ScriptCall::returnBool (bool value) const
{
    info.GetReturnValue().Set (value);
}

void ScriptCall::returnUndefined() const
{
    info.GetReturnValue().SetUndefined();
}

void ScriptCall::returnValue (v8::Local<v8::Value> value) const
{
    info.GetReturnValue().Set (value);
}

// The object the function was called on, such as obj in obj.f().
v8::Local<v8::Object> ScriptCall::getThis() const
{
    return info.This();
}

//==============================================================================
namespace
{
void reportFailure (const juce::String& functionName, const juce::String& what)
{
    // Without a manager the report is dropped; a failing script call does not bring one into
    // being.
    if (auto* manager = GuiActionManager::getInstanceWithoutCreating())
        manager->report ("Script function " + functionName + " failed: " + what, GuiActionManager::errorLevel);
}

/** What a registered function's template carries as its data: the body and its name. */
struct Binding
{
    ScriptFunction function;
    juce::String name;
};

/** One binding per function and name for the whole process: templates of later contexts
    reuse them, and a deque keeps their addresses while it grows. */
Binding& bindingFor (ScriptFunction function, const juce::String& name)
{
    static std::mutex lock;
    static std::deque<Binding> bindings;
    const std::lock_guard<std::mutex> guard (lock);
    // Both parts must match: one function registered under two names gets two bindings, so a
    // failure is reported under the name the script used.
    for (auto& binding : bindings)
        if (binding.function == function && binding.name == name)
            return binding;
    return bindings.emplace_back (Binding { function, name });
}

/** Every global function is entered here. A C++ exception must not unwind through V8's
    frames, so it ends here. */
void callGuarded (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // The data is the External set by makeScriptFunctionTemplate and must point to a Binding. It
    // is read without the lock because a binding is not changed once made.
    const auto& binding = *static_cast<const Binding*> (info.Data().As<v8::External>()->Value());
    ScriptCall call (info);
    try
    {
        binding.function (call);
        return;
    }
    catch (const std::exception& e)
    {
        // The body may have set a result before it threw; this clears it. The script sees
        // undefined and carries on, with no script exception raised.
        call.returnUndefined();
        reportFailure (binding.name, e.what());
    }
    catch (...)
    {
        call.returnUndefined();
        reportFailure (binding.name, "unknown exception");
    }
}
} // namespace

v8::Local<v8::FunctionTemplate> makeScriptFunctionTemplate (v8::Isolate& isolate, ScriptFunction function,
                                                            const juce::String& name)
{
    // V8 stores the bare address and does not own the binding, which must therefore outlive every
    // function made from this template. That holds because bindings are not removed.
    auto data = v8::External::New (&isolate, &bindingFor (function, name));
    auto functionTemplate = v8::FunctionTemplate::New (&isolate, &callGuarded, data);
    // Gives the function its name in script, as stack traces show it.
    functionTemplate->SetClassName (script_text::toScriptString (isolate, name));
    return functionTemplate;
}

// Has to run before a context is made from the global template, as a context receives the
// properties the template holds at that moment.
void registerScriptFunction (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global, ScriptFunction function,
                             const juce::String& name, const juce::String& signature, const juce::String& help)
{
    // With no attributes set, scripts can list, replace or delete the function like any ordinary
    // property.
    global->Set (script_text::toScriptString (isolate, name), makeScriptFunctionTemplate (isolate, function, name),
                 v8::None);
    ScriptFunctionRegistry::getInstance().add (name, signature, help);
}

// Adds the help texts alone: the name shows up in the listing, but nothing becomes callable
// through this.
void registerScriptFunctionTexts (const juce::String& name, const juce::String& signature, const juce::String& help)
{
    ScriptFunctionRegistry::getInstance().add (name, signature, help);
}
} // namespace sorvane
