#pragma once

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/StyledComponent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

namespace sorvane
{
class SkinSource;

/** One rule of a style sheet: a class name and the properties its attributes set. */
struct StyleRule
{
    juce::String name;
    LayoutComponentStyle style;
};

/** A page's style classes: what its style sheets define, how classes inherit from one
    another, and how a component's class list becomes its declared style.

    Sheets are XML. A sheet file's root has "head/style", whose child elements are the rules,
    and may have "head/script", run once its rules are registered. A head may also hold rules
    inline, as children of a "style" element without "source". A rule's element name is the
    class name; each attribute is one style property (see StyleVocabulary), and
    "inherit-from" lists parent classes separated by blanks:

        <style>
            <panel background-color="#1e2a38" padding="4"/>
            <pad-panel inherit-from="panel" border="1" border-color="steelblue"/>
        </style>

    A class defined again replaces the earlier definition whole. A class's style is its
    parents' styles merged in the order listed, then its own properties; a parent defined
    later (or again) is taken into account when it arrives. A sheet that a "style" element
    marks enable="false", or that was switched off, stays off for the life of this object,
    across page reloads.

    Problems go to the developer console: an unknown property name (severity 3, the rest of
    the rule still applies), an unknown class in a class list or "inherit-from" (severity 3),
    a sheet that cannot be read as XML (severity 4; the "style" element's own children are
    used as rules instead). Sheet files are read through the page's skin source and parsed
    by core::GuardedXml. Reading a head costs time linear in the length of its texts (past
    tens of thousands of distinct element names JUCE's parser itself slows down, as it pools
    every name it meets).

    Owned by the layout manager. Message thread only, except `reapplyStyles` with a weak
    reference, which posts itself to the message thread when called elsewhere. */
class StyleSheets
{
public:
    /** Where skin problems go: severity 3 a warning, 4 an error. */
    using ConsoleWriter = std::function<void (const juce::String& text, int severity)>;
    /** Runs script text under a source name (the page's script engine). */
    using ScriptRunner = std::function<void (const juce::String& text, const juce::String& sourceName)>;
    /** Answers a condition of a class name prefix or of "feature"/"notFeature" ("windows",
        "feature=Name", "!feature=Name", ...). */
    using ConditionEvaluator = std::function<bool (const juce::String& condition)>;

    static constexpr const char* unsupportedPropertyMessage = "Unsupported style property: ";
    static constexpr const char* unknownClassMessage = "Using unknown style class: ";
    static constexpr int warningSeverity = 3;
    static constexpr int errorSeverity = 4;

    StyleSheets();
    ~StyleSheets();

    /** Console lines go to the JUCE logger until this is given. */
    void setConsoleWriter (ConsoleWriter writer);
    /** Without one, sheet scripts and inline head scripts are not run. */
    void setScriptRunner (ScriptRunner runner);
    /** The layout manager gives the one that reads the build's feature switches; until then
        evaluateDefaultCondition answers. */
    void setConditionEvaluator (ConditionEvaluator evaluator);
    /** Booleans that name keys ask this; by default the real keyboard. */
    void setKeyIsDown (LayoutBool::KeyIsDown keyIsDown);
    /** The source sheet files are read from; not owned; null reads no files. */
    void setSkinSource (SkinSource* source) { skinSource = source; }

    /** Conditions as they read with every feature switch off: "win", "windows" and
        "!feature=Name" hold; "feature=Name", other platforms, "plugin-video" and any other
        text do not. */
    static bool evaluateDefaultCondition (const juce::String& condition);

    //==============================================================================
    /** Sets the named property of the style from the text (a shorthand sets four). True for a
        known or ignored name; false, after reporting it, for any other. */
    bool readStyleProperty (LayoutComponentStyle& style, const juce::String& name, const juce::String& text) const;

    /** The rule's name becomes the element's name; each attribute, in document order, goes
        through readStyleProperty (up to maxRuleProperties of them). */
    void readStyleRule (StyleRule& rule, const juce::XmlElement& element) const;

    /** Adds the rule to the class table, replacing a class of the same name whole. */
    void registerStyleClass (const StyleRule& rule);

    /** Reads the styles of an element's whole subtree (a page's root, an included file's
        head): inline rules and sheet files of its "style" elements (skipping those whose
        "feature"/"notFeature" conditions fail), and the inline scripts met on the way. */
    void readHead (const juce::XmlElement& element);

    /** Reads a sheet document's text as if a "style" element named it: registers the rules
        of its "head/style" and runs its "head/script" under the sheet's name. False when the
        sheet is switched off (nothing read), and, after an error on the console, when the
        text is not a readable XML document. */
    bool readStyleSheetText (const juce::String& text, const juce::String& sheetName);

    //==============================================================================
    /** Merges into the style, in list order, the classes of its class list (later classes
        override earlier ones property by property). Empty names and names still holding
        template placeholders are skipped. A name "condition:class" is skipped while the
        condition fails and, once it holds, is replaced for good by the class name. An unknown
        class is reported; the others still apply. */
    void applyClassList (LayoutComponentStyle& style);

    /** With append, adds the blank-separated names to the style's class list; then
        applyClassList. */
    void applyClassText (LayoutComponentStyle& style, const juce::String& text, bool append);

    /** The style of a class, its parents merged in; null for a class not defined. Valid
        until the class table next changes. */
    const LayoutComponentStyle* getClassStyle (const juce::String& className);

    bool hasClass (const juce::String& className) const { return classes.find (className) != classes.end(); }

    //==============================================================================
    /** Builds the declared style of the component again from its class list (a component
        with no classes is left with no property set and an empty list) and has its widget
        show it; with recurse, the same for its whole subtree, parents before children. */
    void reapplyStyles (StyledComponent& component, bool recurse);

    /** The same for a component that may be gone by the time the message thread gets to it:
        on the message thread it acts at once (a gone component is skipped); elsewhere it
        posts the request there and returns. The weak reference must have been taken on the
        message thread. */
    void reapplyStyles (juce::WeakReference<StyledComponent> component, bool recurse);

    /** Restyles the page's root: a new declared style from its class list, `placeRoot` with
        the declared width and height (the layout manager sizes the window and the root), the
        widget shows it, then every child subtree as reapplyStyles does. */
    void reapplyBodyStyles (StyledComponent& root, const std::function<void (int width, int height)>& placeRoot);

    /** Sets one property of a class from the text, then, children before their parents, every
        component under `root` whose class list holds the class is restyled and laid out
        again. False when the class is not defined (reported; nothing changes). */
    bool setClassStyle (const juce::String& className, const juce::String& propertyName, const juce::String& text,
                        StyledComponent* root);

    //==============================================================================
    /** Empties the class table and the list of sheets read, for a reload that reads styles
        again; which sheets are switched off is kept. */
    void clear();

    /** The names of the sheets read (an empty name stands for inline styles). */
    const juce::StringArray& getLoadedSheets() const noexcept { return loadedSheets; }
    /** Class names in the order their rules were registered, repeated when registered again. */
    const juce::StringArray& getStyleClassOrder() const noexcept { return styleClassOrder; }
    /** The sheets the page's head names, switched off or not, in the order met since the
        last clear (an empty name stands for inline styles): the list a skin author toggles. */
    const juce::StringArray& getStyleSources() const noexcept { return styleSources; }
    /** Which sheets are switched on or off, by name; a sheet never named is absent. */
    const std::map<juce::String, bool>& getSheetEnabledMap() const noexcept { return sheetEnabled; }
    /** True for a sheet never switched off, including one not read yet. */
    bool isSheetEnabled (const juce::String& sheetName) const;
    /** Takes effect the next time the page's head is read. */
    void setSheetEnabled (const juce::String& sheetName, bool enabled);

    /** A rule's attributes past this many are not read (reported): no rule needs more than
        the hundred or so names there are. */
    static constexpr int maxRuleProperties = 1024;
    /** Elements nested deeper than this below the element given to readHead are not read
        (reported). */
    static constexpr int maxHeadDepth = 256;

private:
    struct StyleClass
    {
        juce::String name;
        juce::String ruleName;
        LayoutComponentStyle own;      // as the rule wrote it
        LayoutComponentStyle resolved; // parents merged, then own; only with "inherit-from"
        std::uint64_t resolvedGeneration = 0;
        bool resolving = false;
    };

    void readHead (const juce::XmlElement& element, int depth);
    /** False when the element names a sheet that is switched off: it is left whole. */
    bool readStyleElement (const juce::XmlElement& styleElement);
    void registerRules (const juce::XmlElement* rules);
    void runScript (const juce::String& text, const juce::String& sourceName) const;
    bool isElementEnabled (const juce::XmlElement& element) const;
    void report (const juce::String& text, int severity) const;
    StyleClass* findClass (const juce::String& name);
    /** The class name an entry of a class list stands for; empty when it is to be skipped. */
    juce::String usableClassName (const juce::String& entry) const;
    const LayoutComponentStyle& resolve (StyleClass& styleClass);
    void resolveAll();
    void restyle (StyledComponent& component);

    std::unordered_map<juce::String, StyleClass> classes;
    juce::StringArray styleClassOrder;
    juce::StringArray loadedSheets;
    juce::StringArray styleSources;
    std::map<juce::String, bool> sheetEnabled;
    // Bumped whenever the class table changes; a class resolved under an older generation
    // is resolved again when it is next read.
    std::uint64_t generation = 1;

    SkinSource* skinSource = nullptr;
    ConsoleWriter console;
    ScriptRunner scriptRunner;
    ConditionEvaluator conditions;
    LayoutBool::KeyIsDown keyIsDown;
    juce::WeakReference<StyleSheets> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StyleSheets)
    JUCE_DECLARE_NON_COPYABLE (StyleSheets)
};
} // namespace sorvane
