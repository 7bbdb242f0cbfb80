#pragma once

#include <juce_core/juce_core.h>

#include <v8-forward.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace sorvane
{
/** One global script function as the help page lists it. */
struct ScriptFunctionEntry
{
    juce::String name, signature, help;
};

/** The global script functions that skins may call, in the order they are put on the global
    object, each with its signature and help texts, as `help()` prints them.

    The whole list is known at build time: `getScriptFunctionTable` gives it. The registry
    itself fills as functions are registered on a new context's global template (see
    `registerScriptFunction`), and lists each name once however often a context is made: a
    skin change or a reload makes a new one each time.

    Process-wide. Registration runs on the script thread; reads may come from any thread
    (the registry takes its own lock). */
class ScriptFunctionRegistry
{
public:
    static ScriptFunctionRegistry& getInstance();

    /** Records a function; a name already listed keeps its entry and place. */
    void add (const juce::String& name, const juce::String& signature, const juce::String& help);

    /** The entries in registration order. */
    std::vector<ScriptFunctionEntry> getEntries() const;

    /** The first entry with exactly this name (case-sensitive), if any. */
    bool find (const juce::String& name, ScriptFunctionEntry& found) const;

    int size() const;

    /** The lines `help()` prints: "Availlable functions:" and then " " + name per entry. */
    juce::StringArray getListingLines() const;

    /** What `help(name)` prints: the heading line, name + " help :", then, when the name is
        listed, " " + name + ", " + signature + "\n   " + help. */
    juce::StringArray getHelpLines (const juce::String& name) const;

    /** Forgets every entry (tests). */
    void clear();

private:
    ScriptFunctionRegistry() = default;

    mutable std::mutex lock;
    std::vector<ScriptFunctionEntry> entries;
};

/** The texts of every global script function, in registration order (74 entries). */
const std::vector<ScriptFunctionEntry>& getScriptFunctionTable();

//==============================================================================
/** The arguments and result of one call of a global script function, with the conversions
    every function uses, so that none checks counts or types and none throws into the engine:

    - argument i is the i-th value of the call, or undefined when the call has no more;
    - texts are the UTF-8 text of the value's string form ("undefined" for undefined,
      numbers in their decimal form);
    - numbers are ToNumber of the value, integers that number truncated toward zero (0 for
      NaN, limited to the type's range), 32-bit integers ToInt32 (modulo 2^32);
    - booleans are ToBoolean (script truthiness), unless a function gives an omitted flag a
      default;
    - a conversion that would run script code which throws (an object whose toString throws,
      a Symbol) gives the empty text, NaN or false, and the exception is dropped.

    The result is undefined unless a function sets one. Lives on the script thread for the
    length of one call. */
class ScriptCall
{
public:
    explicit ScriptCall (const v8::FunctionCallbackInfo<v8::Value>& callInfo);

    v8::Isolate& getIsolate() const noexcept { return *isolate; }
    int getNumArguments() const noexcept;
    /** True when the call has an argument at this index (even an explicit undefined). */
    bool isGiven (int index) const noexcept { return index < getNumArguments(); }
    bool isUndefined (int index) const;

    /** The argument, or undefined when the call has no such argument. */
    v8::Local<v8::Value> get (int index) const;

    juce::String getText (int index) const;
    double getNumber (int index) const;
    int64_t getInteger (int index) const;
    int getInt (int index) const;
    int32_t getInt32 (int index) const;
    bool getBool (int index) const;
    /** ToBoolean, or `whenOmitted` for an undefined or missing argument. */
    bool getBool (int index, bool whenOmitted) const;

    void returnText (const juce::String& text) const;
    void returnNumber (double number) const;
    void returnBool (bool value) const;
    void returnUndefined() const;
    void returnValue (v8::Local<v8::Value> value) const;

    /** The object the function was called on (a method's owner). */
    v8::Local<v8::Object> getThis() const;

private:
    const v8::FunctionCallbackInfo<v8::Value>& info;
    v8::Isolate* isolate;
};

/** The body of a global script function. */
using ScriptFunction = void (*) (ScriptCall& call);

/** Puts `function` on the global object template under `name` (a function of declared length
    0, no property attributes) and records name, signature and help in the registry. The
    function runs inside a guard: a C++ exception it throws ends the call with an undefined
    result and a console error; the engine never sees it. Script thread. */
void registerScriptFunction (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global, ScriptFunction function,
                             const juce::String& name, const juce::String& signature, const juce::String& help);

/** The guarded function template `registerScriptFunction` puts on the global template, for
    callers that place a function elsewhere (or, in tests, outside the registry). */
v8::Local<v8::FunctionTemplate> makeScriptFunctionTemplate (v8::Isolate& isolate, ScriptFunction function,
                                                            const juce::String& name);

/** Records a function's texts without putting anything on the template: for the listed
    functions this build does not offer yet (scripts see them as undefined). Script thread. */
void registerScriptFunctionTexts (const juce::String& name, const juce::String& signature, const juce::String& help);

namespace script_text
{
/** Conversions for values outside a call (results of script calls, object fields). */
juce::String toText (v8::Isolate& isolate, v8::Local<v8::Value> value);
v8::Local<v8::String> toScriptString (v8::Isolate& isolate, const juce::String& text);
} // namespace script_text
} // namespace sorvane
