/*
 * Turns the style rules in a page head, and in the sheets it points to, into named classes, and
 * merges those classes into the styles of components. Reading registers each rule as a class;
 * resolve then folds in the parents named by "inherit-from" and caches the result under a
 * generation number that a changed rule raises. Restyling empties a component's declared style,
 * merges its class list back in order and has the component apply it. The callbacks for
 * conditions, scripts and keys are consulted while the head is read, so they must be set before
 * readHead.
 */
#include "skin/core/StyleSheets.h"

#include "foundation/core/GuardedXml.h"
#include "skin/core/SkinSource.h"
#include "skin/core/StyleVocabulary.h"

#include <vector>

namespace sorvane
{
namespace
{
bool readBool (const juce::String& text)
{
    // An attribute of the head, not a style: key descriptions read as keys not held, and a
    // trailing "!" changes nothing.
    LayoutBool value;
    value.setFromText (text, {});
    return value.value;
}

juce::String innerText (const juce::XmlElement* element)
{
    return element != nullptr ? element->getAllSubText() : juce::String();
}

/** The nodes of a subtree, each before its children, children in order. */
std::vector<juce::WeakReference<StyledComponent>> subtreeInPreOrder (StyledComponent& top)
{
    std::vector<juce::WeakReference<StyledComponent>> order;
    std::vector<StyledComponent*> pending { &top }, children;
    while (! pending.empty())
    {
        auto* node = pending.back();
        pending.pop_back();
        order.emplace_back (node);
        children.clear();
        node->collectStyledChildren (children);
        // pending is a stack, so children go on in reverse: for A with children B and C it holds
        // C, B after A, and B with its whole subtree comes out before C.
        pending.insert (pending.end(), children.rbegin(), children.rend());
    }
    return order;
}
} // namespace

StyleSheets::StyleSheets()
{
    // Made here, on the message thread, so that copies taken on other threads never have to
    // create the shared reference themselves.
    selfReference = this;
}

StyleSheets::~StyleSheets() = default;

void StyleSheets::setConsoleWriter (ConsoleWriter writer) { console = std::move (writer); }
void StyleSheets::setScriptRunner (ScriptRunner runner) { scriptRunner = std::move (runner); }
void StyleSheets::setConditionEvaluator (ConditionEvaluator evaluator) { conditions = std::move (evaluator); }
void StyleSheets::setKeyIsDown (LayoutBool::KeyIsDown newKeyIsDown) { keyIsDown = std::move (newKeyIsDown); }

// Used when no evaluator is set: "win" holds, "feature=x" does not and "!feature=x" does.
bool StyleSheets::evaluateDefaultCondition (const juce::String& condition)
{
    if (condition == "win" || condition == "windows")
        return true;
    // No switch is known here, and an unknown switch is off.
    return condition.startsWith ("!feature=");
}

void StyleSheets::report (const juce::String& text, int severity) const
{
    if (console != nullptr)
        console (text, severity);
    else
        juce::Logger::writeToLog (text);
}

void StyleSheets::runScript (const juce::String& text, const juce::String& sourceName) const
{
    if (scriptRunner != nullptr)
        scriptRunner (text, sourceName);
}

// An element with both attributes must pass both tests. With the default conditions, feature="x"
// switches an element off and notFeature="x" leaves it on.
bool StyleSheets::isElementEnabled (const juce::XmlElement& element) const
{
    const auto holds = [this] (const juce::String& condition)
    { return conditions != nullptr ? conditions (condition) : evaluateDefaultCondition (condition); };

    if (element.hasAttribute ("feature") && ! holds ("feature=" + element.getStringAttribute ("feature")))
        return false;
    if (element.hasAttribute ("notFeature") && holds ("feature=" + element.getStringAttribute ("notFeature")))
        return false;
    return true;
}

//==============================================================================
bool StyleSheets::readStyleProperty (LayoutComponentStyle& style, const juce::String& name, const juce::String& text) const
{
    if (StyleVocabulary::read (style, name, text, keyIsDown))
        return true;
    report (unsupportedPropertyMessage + name, warningSeverity);
    return false;
}

void StyleSheets::readStyleRule (StyleRule& rule, const juce::XmlElement& element) const
{
    rule.name = element.getTagName();
    // An element's attributes are a list reached only by index, each step walking from the
    // front: bounding their number keeps a rule's cost linear in its length.
    const int count = element.getNumAttributes();
    // A property that cannot be read is reported and skipped; the rest of the rule still counts.
    for (int i = 0; i < juce::jmin (count, maxRuleProperties); ++i)
        readStyleProperty (rule.style, element.getAttributeName (i), element.getAttributeValue (i));
    if (count > maxRuleProperties)
        report ("Style rule " + rule.name + " has more than " + juce::String (maxRuleProperties)
                    + " properties, the rest are not read",
                warningSeverity);
}

void StyleSheets::registerStyleClass (const StyleRule& rule)
{
    styleClassOrder.add (rule.name);
    auto& entry = classes[rule.name];
    entry.name = rule.name;
    entry.ruleName = rule.name;
    // Replaces the rule whole: with two rules of one name the later one wins and none of the
    // earlier properties remain.
    entry.own = rule.style;
    // A class list belongs to an element; a class's style carries none, so merging a class
    // never adds names to the list being applied.
    entry.own.classes.clear();
    // Resolved styles carry the generation they were built in, so this one step outdates all of
    // them, including classes that inherit from this one.
    ++generation;
}

void StyleSheets::registerRules (const juce::XmlElement* rules)
{
    if (rules == nullptr)
        return;
    for (auto* element : rules->getChildIterator())
    {
        if (element->isTextElement())
            continue;
        StyleRule rule;
        readStyleRule (rule, *element);
        registerStyleClass (rule);
    }
}

//==============================================================================
void StyleSheets::readHead (const juce::XmlElement& element)
{
    readHead (element, 0);
    // Parents named by "inherit-from" may come in any order; once the head is read, every
    // class is completed and the parents still missing are reported.
    resolveAll();
}

// Descends through nested elements as well as direct children, so styles and scripts take effect
// in document order wherever they stand. depth is 0 for the element first passed in, and the limit
// keeps a deeply nested page from exhausting the stack.
void StyleSheets::readHead (const juce::XmlElement& element, int depth)
{
    loadedSheets.addIfNotAlreadyThere ({});
    styleSources.addIfNotAlreadyThere ({});
    sheetEnabled[{}] = true;

    if (depth > maxHeadDepth)
    {
        report ("Page nested deeper than " + juce::String (maxHeadDepth) + " elements, styles below are not read",
                errorSeverity);
        return;
    }

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        if (child->hasTagName ("style"))
        {
            // False from readStyleElement means a switched-off sheet, whose nested elements are
            // then skipped too.
            if (isElementEnabled (*child) && readStyleElement (*child))
                readHead (*child, depth + 1);
        }
        else if (child->hasTagName ("script"))
        {
            // A script switched off, or meant for other builds, runs in neither pass.
            const bool disabled = child->hasAttribute ("disabled") && child->getBoolAttribute ("disabled");
            const auto text = child->getAllSubText();
            // Scripts run in the middle of the walk: classes from later elements are not
            // registered yet, and an inheriting class resolved now is resolved again once another
            // rule is registered.
            if (text.isNotEmpty() && ! disabled && isElementEnabled (*child))
                runScript (text, {});
            readHead (*child, depth + 1);
        }
        else
        {
            readHead (*child, depth + 1);
        }
    }
}

// Returns false only for a sheet that is switched off. A source that gives no text or does not
// parse falls back to the rules written inside the element itself and returns true.
bool StyleSheets::readStyleElement (const juce::XmlElement& styleElement)
{
    if (! styleElement.hasAttribute ("source"))
    {
        registerRules (&styleElement);
        return true;
    }

    const auto url = styleElement.getStringAttribute ("source");
    const auto text = skinSource != nullptr ? skinSource->getFileTextWithParameters (url) : juce::String();
    if (text.isEmpty())
    {
        registerRules (&styleElement);
        return true;
    }

    auto read = core::GuardedXml::parse (text);
    if (read.root == nullptr)
    {
        report (url + ", " + read.refusal, errorSeverity);
        registerRules (&styleElement);
        return true;
    }

    // A stored flag wins over the "enable" attribute, which only decides on first sight: after
    // setSheetEnabled (url, true) a sheet with enable="false" is read.
    const auto known = sheetEnabled.find (url);
    const bool enabled = known != sheetEnabled.end()
                           ? known->second
                           : ! (styleElement.hasAttribute ("enable") && ! readBool (styleElement.getStringAttribute ("enable")));
    sheetEnabled[url] = enabled;
    // Listed before the enabled test, so styleSources also names sheets that are switched off,
    // while loadedSheets gets only those that pass it.
    styleSources.addIfNotAlreadyThere (url);
    if (! enabled)
        return false;

    loadedSheets.addIfNotAlreadyThere (url);
    const auto* head = read.root->getChildByName ("head");
    registerRules (head != nullptr ? head->getChildByName ("style") : nullptr);
    const auto script = innerText (head != nullptr ? head->getChildByName ("script") : nullptr);
    if (script.isNotEmpty())
        runScript (script, url);
    return true;
}

// Takes text already at hand instead of a url. Unlike readStyleElement it has no inline rules to
// fall back on, so a parse failure returns false and registers nothing.
bool StyleSheets::readStyleSheetText (const juce::String& text, const juce::String& sheetName)
{
    styleSources.addIfNotAlreadyThere (sheetName);
    if (! isSheetEnabled (sheetName))
        return false;

    auto read = core::GuardedXml::parse (text);
    if (read.root == nullptr)
    {
        report (sheetName + ", " + read.refusal, errorSeverity);
        return false;
    }

    loadedSheets.addIfNotAlreadyThere (sheetName);
    sheetEnabled[sheetName] = true;
    const auto* head = read.root->getChildByName ("head");
    registerRules (head != nullptr ? head->getChildByName ("style") : nullptr);
    // Resolved before the script runs, so missing parents are reported first and the script finds
    // finished classes.
    resolveAll();
    const auto script = innerText (head != nullptr ? head->getChildByName ("script") : nullptr);
    if (script.isNotEmpty())
        runScript (script, sheetName);
    return true;
}

//==============================================================================
StyleSheets::StyleClass* StyleSheets::findClass (const juce::String& name)
{
    const auto found = classes.find (name);
    return found == classes.end() ? nullptr : &found->second;
}

// Gives the class name an entry stands for, or empty when it is to be skipped. With the default
// conditions "win:big" gives "big" and "mac:big" gives nothing; only the first colon splits, so
// "win:a:b" gives "a:b".
juce::String StyleSheets::usableClassName (const juce::String& entry) const
{
    if (entry.isEmpty() || isTemplated (entry))
        return {};

    const int colon = entry.indexOfChar (':');
    if (colon < 0)
        return entry;

    const auto condition = entry.substring (0, colon);
    const bool holds = conditions != nullptr ? conditions (condition) : evaluateDefaultCondition (condition);
    return holds ? entry.substring (colon + 1) : juce::String();
}

void StyleSheets::applyClassList (LayoutComponentStyle& style)
{
    for (int i = 0; i < style.classes.size(); ++i)
    {
        const auto entry = style.classes.getReference (i).getText();
        const auto name = usableClassName (entry);
        if (name.isEmpty())
            continue;
        // The condition is dropped from the entry once it holds, so containsText in setClassStyle
        // finds the bare name. An entry whose condition fails keeps its prefix and is tested again
        // next time.
        if (name != entry)
            style.classes.getReference (i).setText (name);

        if (auto* styleClass = findClass (name))
            style.mergeFrom (resolve (*styleClass), {});
        else
            report (unknownClassMessage + name, warningSeverity);
    }
}

void StyleSheets::applyClassText (LayoutComponentStyle& style, const juce::String& text, bool append)
{
    if (append)
        style.classes.addTokens (text, false);
    applyClassList (style);
}

// Points at the class's stored style, not a copy, so it changes or goes away with the class. An
// unknown name gives null without a report.
const LayoutComponentStyle* StyleSheets::getClassStyle (const juce::String& className)
{
    auto* styleClass = findClass (className);
    return styleClass != nullptr ? &resolve (*styleClass) : nullptr;
}

// Builds a class from its parents, in the order named, then its own properties. For A inheriting
// from "B C", and B from D: A is opened, then B; B closes as D plus B, C needs no frame, and A
// closes as B's result, C, then A.
const LayoutComponentStyle& StyleSheets::resolve (StyleClass& target)
{
    // A class without parents is its own rule: no second copy is kept.
    if (! target.own.inheritFrom.isSet)
        return target.own;
    // Returning here also keeps unknown parents from being reported again until the generation
    // changes.
    if (target.resolvedGeneration == generation)
        return target.resolved;

    // Depth first without recursion: a chain of "inherit-from" may be as long as the sheet
    // has rules. A parent met again while it is being resolved (a cycle) is left out.
    struct Frame
    {
        StyleClass* styleClass;
        std::vector<StyleClass*> parents;
        size_t next = 0;
    };
    std::vector<Frame> stack;

    const auto open = [this, &stack] (StyleClass& styleClass)
    {
        // Stays set while the class is on the stack, which is how a cycle is noticed.
        styleClass.resolving = true;
        Frame frame { &styleClass, {}, 0 };
        if (styleClass.own.inheritFrom.isSet)
        {
            TemplatedTextList names;
            names.addTokens (styleClass.own.inheritFrom.getValue(), false);
            for (const auto& entry : names)
            {
                const auto name = usableClassName (entry.getText());
                if (name.isEmpty())
                    continue;
                if (auto* parent = findClass (name))
                    frame.parents.push_back (parent);
                else
                    report (unknownClassMessage + name, warningSeverity);
            }
        }
        stack.push_back (std::move (frame));
    };

    open (target);
    while (! stack.empty())
    {
        // Fetched anew each round: open pushes onto the vector, which may move its frames and
        // leave this reference dangling.
        auto& frame = stack.back();
        if (frame.next < frame.parents.size())
        {
            auto* parent = frame.parents[frame.next++];
            if (parent->own.inheritFrom.isSet && parent->resolvedGeneration != generation && ! parent->resolving)
                open (*parent);
            continue;
        }

        LayoutComponentStyle style;
        // With A and B inheriting from each other, resolving A opens B; A is then still resolving,
        // so B closes with its own properties alone, and A closes as B plus A.
        for (auto* parent : frame.parents)
        {
            if (! parent->own.inheritFrom.isSet)
                style.mergeFrom (parent->own, {});
            else if (parent->resolvedGeneration == generation)
                style.mergeFrom (parent->resolved, {});
        }
        style.mergeFrom (frame.styleClass->own, {});
        style.classes.clear();

        auto& done = *frame.styleClass;
        done.resolved = style;
        done.resolvedGeneration = generation;
        done.resolving = false;
        stack.pop_back();
    }
    return target.resolved;
}

void StyleSheets::resolveAll()
{
    for (const auto& name : styleClassOrder)
        if (auto* styleClass = findClass (name))
            resolve (*styleClass);
}

//==============================================================================
void StyleSheets::restyle (StyledComponent& component)
{
    if (! component.takesStyles())
        return;

    auto& style = component.getDeclaredStyle();
    if (style.classes.isEmpty())
        style.unsetAll (true);
    else
    {
        // The false call must leave the class list in place, since applyClassList reads it next.
        style.unsetAll (false);
        applyClassList (style);
    }
    component.applyDeclaredStyle();
}

// With recurse the walk is pre-order, so a parent has its new style before its children are
// restyled.
void StyleSheets::reapplyStyles (StyledComponent& component, bool recurse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! recurse)
    {
        restyle (component);
        return;
    }

    // Weak references: a widget that changes the tree while it is restyled cannot leave a
    // dangling node behind.
    for (auto& node : subtreeInPreOrder (component))
        if (auto* styled = node.get())
            restyle (*styled);
}

void StyleSheets::reapplyStyles (juce::WeakReference<StyledComponent> component, bool recurse)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* styled = component.get())
            reapplyStyles (*styled, recurse);
        return;
    }

    // Any thread (the script thread) -> message thread. Only weak references cross: both
    // shared references were made on the message thread, copying them only counts, and they
    // are read there, where the style sheets and the components are deleted, so a request
    // for either that has gone meanwhile is simply dropped.
    juce::MessageManager::callAsync ([self = selfReference, component, recurse]
    {
        if (auto* sheets = self.get())
            if (auto* styled = component.get())
                sheets->reapplyStyles (*styled, recurse);
    });
}

void StyleSheets::reapplyBodyStyles (StyledComponent& root, const std::function<void (int width, int height)>& placeRoot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! root.takesStyles())
        return;

    LayoutComponentStyle style;
    // Only the class list is carried over: the root's other properties are rebuilt from its
    // classes in a fresh style, which then replaces the old one.
    style.classes = root.getDeclaredStyle().classes;
    applyClassList (style);
    root.getDeclaredStyle() = style;
    // The root is placed from the merged size before it applies the style and before its children
    // are restyled.
    if (placeRoot != nullptr)
        placeRoot (style.width.getValue(), style.height.getValue());
    root.applyDeclaredStyle();

    // Collected first, since restyling a child may add or remove others.
    std::vector<juce::WeakReference<StyledComponent>> children;
    for (int i = 0; i < root.getNumStyledChildren(); ++i)
        if (auto* child = root.getStyledChild (i))
            children.emplace_back (child);
    for (auto& child : children)
        if (auto* styled = child.get())
            reapplyStyles (*styled, true);
}

bool StyleSheets::setClassStyle (const juce::String& className, const juce::String& propertyName,
                                 const juce::String& text, StyledComponent* root)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* styleClass = findClass (className);
    if (styleClass == nullptr)
    {
        report (unknownClassMessage + className, warningSeverity);
        return false;
    }

    // Set on the rule's own properties, so that the change outlives its parents' next
    // redefinition and reaches the classes that inherit from it.
    readStyleProperty (styleClass->own, propertyName, text);
    ++generation;
    // Without a tree the change is only stored; the raised generation makes the next resolve pick
    // it up.
    if (root == nullptr)
        return true;

    // Children before their parents: walk the pre-order list backwards.
    auto order = subtreeInPreOrder (*root);
    for (auto node = order.rbegin(); node != order.rend(); ++node)
    {
        // Applying or laying out an earlier node may have deleted this one.
        auto* styled = node->get();
        if (styled == nullptr || ! styled->takesStyles() || ! styled->getDeclaredStyle().classes.containsText (className))
            continue;
        styled->getDeclaredStyle().unsetAll (false);
        applyClassList (styled->getDeclaredStyle());
        styled->applyDeclaredStyle();
        styled->layOutAfterStyleChange();
    }
    return true;
}

//==============================================================================
void StyleSheets::clear()
{
    // sheetEnabled is not cleared, so a sheet switched off before stays off when the head is read
    // again.
    classes.clear();
    styleClassOrder.clear();
    loadedSheets.clear();
    styleSources.clear();
    ++generation;
}

bool StyleSheets::isSheetEnabled (const juce::String& sheetName) const
{
    const auto found = sheetEnabled.find (sheetName);
    return found == sheetEnabled.end() || found->second;
}

// Takes effect when the sheet is next read; classes already registered from it stay.
void StyleSheets::setSheetEnabled (const juce::String& sheetName, bool enabled) { sheetEnabled[sheetName] = enabled; }
} // namespace sorvane
