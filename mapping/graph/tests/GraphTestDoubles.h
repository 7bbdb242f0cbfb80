/*
 * Provides a configurable in-memory plug-in and engine, plus a listener, for tests of the graph
 * code. The plug-in owns the settings and the log; its engines keep a reference to it and consult
 * it on every call, so it must outlive them, and a changed setting takes effect at once. Calls
 * that change something or show a window are logged before they are checked, so refused calls
 * appear too, while queries leave no line. Pointing a listener at the plug-in's log interleaves
 * model notifications with engine calls.
 */
#pragma once

#include "mapping/graph/GraphEngine.h"
#include "mapping/graph/GraphModel.h"
#include "mapping/graph/GraphPlugin.h"
#include "mapping/graph/GraphPluginFactory.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// A plug-in and engine of the tests' own that keep their live objects and links in
// plain containers and write every call they receive into one shared log, together
// with whatever the recording listeners write there, so a test sees the order of
// everything.
namespace graph_test
{
using Log = std::vector<std::string>;

inline std::string idText (trelm::Id id) { return std::to_string (id.getValue()); }

/** What the recording engine lets objects of one class do. */
struct ClassRules
{
    std::set<juce::String> inputs, outputs;
    bool canHaveParent = false;
    bool canHaveChildren = false;
    bool writesLimit = false;
    int maxChildren = -1;
    bool severalParents = false;
};

/** What the engine hands out as the live object. */
struct LiveToken : core::RefCounted
{
    explicit LiveToken (juce::String c) : className (std::move (c)) {}
    juce::String className;
};

// The engine needs the name for its reference, and the plug-in needs the whole engine to create
// one. Engine members that reach into the plug-in are therefore defined after both classes.
class RecordingPlugin;

class RecordingEngine : public graph_plugin::GraphEngine
{
public:
    // Equality covers all four fields, which is what connect relies on to spot a duplicate and
    // disconnect to find its link.
    struct Link
    {
        trelm::Id source;
        juce::String sourcePort;
        trelm::Id destination;
        juce::String destinationPort;
        bool operator== (const Link&) const = default;
    };

    // ports holds only values that setPortValue accepted, so a port that was never set has no
    // entry. children is in position order.
    struct LiveObject
    {
        juce::String className;
        std::map<juce::String, juce::String> ports;
        std::vector<trelm::Id> children;
        core::Ref<LiveToken> token;
    };

    explicit RecordingEngine (RecordingPlugin& owner);

    bool createObject (const juce::String& className, trelm::Id id) override;
    void deleteObject (trelm::Id id) override;
    std::optional<juce::String> getObjectTypeName (trelm::Id id) const override;
    core::RefCounted* getObject (trelm::Id id) const override;
    void showObjectWindow (trelm::Id id) override;
    void describePorts (trelm::Id id, graph_plugin::PortList& ports) const override;
    bool setPortValue (trelm::Id id, const juce::String& port, const juce::String& value, bool notify) override;
    std::optional<juce::String> getPortValue (trelm::Id id, const juce::String& port) const override;
    bool inputsTakeOneConnection() const override;
    bool connect (trelm::Id source, const juce::String& sourcePort, trelm::Id destination, const juce::String& destinationPort) override;
    bool disconnect (trelm::Id source, const juce::String& sourcePort, trelm::Id destination, const juce::String& destinationPort) override;
    bool canHaveParent (trelm::Id id) const override;
    bool canHaveChildren (trelm::Id id, int* maxChildren) const override;
    bool canHaveSeveralParents (trelm::Id id) const override;
    int getChildCount (trelm::Id id) const override;
    bool insertChild (trelm::Id parent, trelm::Id child, int position) override;
    bool removeChild (trelm::Id parent, int position) override;

    const LiveObject* find (trelm::Id id) const;
    const ClassRules* rulesOf (trelm::Id id) const;

    std::map<trelm::Id, LiveObject, trelm::Id::Less> objects;
    std::vector<Link> links;

private:
    // Can be const because it writes through the owner reference, and constness of the engine does
    // not extend to the plug-in.
    void log (const std::string& line) const;

    RecordingPlugin& owner;
};

class RecordingPlugin : public graph_plugin::GraphPlugin
{
public:
    explicit RecordingPlugin (juce::String pluginName = "recording") : name (std::move (pluginName))
    {
        // A node with inputs and an output, a box that holds children and may be
        // held, and a leaf that may be held.
        classes["Node"] = { { "in", "in2", "mode" }, { "out" } };
        // The values follow the field order of ClassRules. Box accepts a parent and children and
        // writes its limit of -1; Leaf accepts a parent only; Node, given just its ports, keeps
        // the defaults and accepts neither.
        classes["Box"] = { {}, {}, true, true, true, -1, false };
        classes["Leaf"] = { {}, {}, true, false, false, -1, false };
    }

    juce::String getName() const override { return name; }

    // Appends without clearing, in the sorted order of the map.
    void getTypeNames (juce::StringArray& names) const override
    {
        for (auto& [className, rules] : classes)
            names.add (className);
    }

    int getTypeCount() const override { return (int) classes.size(); }

    // The attempt is logged even when makesEngines is false; the null result then leaves
    // liveEngines unchanged.
    graph_plugin::GraphEngine* createEngine() override
    {
        log.push_back ("createEngine");
        if (! makesEngines)
            return nullptr;
        ++liveEngines;
        return new RecordingEngine (*this);
    }

    // Logs before deleting, so the line comes ahead of anything the destruction itself might cause
    // to be written. Paired with createEngine, it brings liveEngines back to 0.
    void deleteEngine (graph_plugin::GraphEngine* engine) override
    {
        log.push_back ("deleteEngine");
        --liveEngines;
        delete engine;
    }

    juce::String name;
    std::map<juce::String, ClassRules> classes;
    // createObject fails for these ids even when the class is known, which lets a test make one
    // particular object fail.
    std::set<uint64_t> refusedIds;
    std::set<std::string> refusedLinks; // as "1.out->2.in"
    bool makesEngines = true;
    bool oneConnectionPerInput = false;
    int liveEngines = 0;
    Log log;
};

inline RecordingEngine::RecordingEngine (RecordingPlugin& o) : GraphEngine (&o), owner (o) {}

inline void RecordingEngine::log (const std::string& line) const { owner.log.push_back (line); }

// Returns a pointer into the map. It stays valid while other objects come and go, but not after
// this one is erased.
inline const RecordingEngine::LiveObject* RecordingEngine::find (trelm::Id id) const
{
    auto found = objects.find (id);
    return found != objects.end() ? &found->second : nullptr;
}

// Null has two causes: no such object, or a class that was taken out of the plug-in's classes
// after the object was made. Callers treat both as a refusal.
inline const ClassRules* RecordingEngine::rulesOf (trelm::Id id) const
{
    auto* object = find (id);
    if (object == nullptr)
        return nullptr;
    auto rules = owner.classes.find (object->className);
    return rules != owner.classes.end() ? &rules->second : nullptr;
}

inline bool RecordingEngine::createObject (const juce::String& className, trelm::Id id)
{
    log ("create " + className.toStdString() + " " + idText (id));
    if (owner.classes.count (className) == 0 || owner.refusedIds.count (id.getValue()) != 0)
        return false;
    // An id already in use is overwritten: its ports and children start out empty and it gets a
    // new token.
    objects[id] = { className, {}, {}, new LiveToken (className) };
    return true;
}

// Erases only the entry in objects. Links and child lists are separate and change through connect,
// disconnect, insertChild and removeChild. An unknown id is logged and otherwise ignored.
inline void RecordingEngine::deleteObject (trelm::Id id)
{
    log ("delete " + idText (id));
    objects.erase (id);
}

inline std::optional<juce::String> RecordingEngine::getObjectTypeName (trelm::Id id) const
{
    if (auto* object = find (id))
        return object->className;
    return std::nullopt;
}

// The pointer is borrowed from the Ref in the map entry, so a caller that needs the token beyond
// the object's life must hold a Ref of its own.
inline core::RefCounted* RecordingEngine::getObject (trelm::Id id) const
{
    auto* object = find (id);
    return object != nullptr ? object->token.get() : nullptr;
}

inline void RecordingEngine::showObjectWindow (trelm::Id id) { log ("show " + idText (id)); }

// Only appends, so the caller must pass an empty list to get just this object's ports. An unknown
// object adds nothing.
inline void RecordingEngine::describePorts (trelm::Id id, graph_plugin::PortList& ports) const
{
    auto* rules = rulesOf (id);
    if (rules == nullptr)
        return;
    for (auto& input : rules->inputs)
    {
        // This one input name becomes an enumeration with slow at 0 and fast at 1. Other inputs
        // become value ports, and outputs become triggers.
        if (input == "mode")
        {
            auto index = ports.addEnumerationPort (input, graph_plugin::PortDirection::input);
            ports.addEnumerationValue (index, "slow");
            ports.addEnumerationValue (index, "fast");
        }
        else
        {
            ports.addValuePort (input, graph_plugin::PortDirection::input);
        }
    }
    for (auto& output : rules->outputs)
        ports.addTriggerPort (output, graph_plugin::PortDirection::output);
}

inline bool RecordingEngine::setPortValue (trelm::Id id, const juce::String& port, const juce::String& value, bool notify)
{
    // Object 1 with port in, value 5 and notify set gives "set 1 in=5 notify". The flag has no
    // effect beyond this line.
    log ("set " + idText (id) + " " + port.toStdString() + "=" + value.toStdString() + (notify ? " notify" : " quiet"));
    auto* rules = rulesOf (id);
    // The value "bad" is a switch for tests: it makes an otherwise valid set fail and leaves the
    // earlier value in place.
    if (rules == nullptr || rules->inputs.count (port) == 0 || value == "bad")
        return false;
    // Indexing cannot create an object here, because rules that are not null prove the id is in
    // the map.
    objects[id].ports[port] = value;
    return true;
}

inline std::optional<juce::String> RecordingEngine::getPortValue (trelm::Id id, const juce::String& port) const
{
    auto* object = find (id);
    if (object == nullptr)
        return std::nullopt;
    // A port that exists but was never set also gives nullopt, not an empty string.
    auto found = object->ports.find (port);
    if (found == object->ports.end())
        return std::nullopt;
    return found->second;
}

inline bool RecordingEngine::inputsTakeOneConnection() const { return owner.oneConnectionPerInput; }

inline bool RecordingEngine::connect (trelm::Id source, const juce::String& sourcePort, trelm::Id destination, const juce::String& destinationPort)
{
    log ("connect " + idText (source) + "." + sourcePort.toStdString() + "->" + idText (destination) + "." + destinationPort.toStdString());
    auto* from = rulesOf (source);
    auto* to = rulesOf (destination);
    // The key is built exactly like the entries of refusedLinks, so "1.out->2.in" blocks that one
    // link and leaves 1.out->2.in2 possible.
    if (owner.refusedLinks.count (idText (source) + "." + sourcePort.toStdString() + "->" + idText (destination) + "."
                                  + destinationPort.toStdString())
        != 0)
        return false;
    if (from == nullptr || to == nullptr || from->outputs.count (sourcePort) == 0 || to->inputs.count (destinationPort) == 0)
        return false;

    // With 1.out->2.in stored, a second 1.out->2.in is always refused. 3.out->2.in is refused only
    // when oneConnectionPerInput is set, and 1.out->2.in2 is accepted either way.
    const Link link { source, sourcePort, destination, destinationPort };
    for (auto& existing : links)
    {
        if (existing == link)
            return false;
        // Such an engine cannot feed one input from two outputs at once.
        if (owner.oneConnectionPerInput && existing.destination == destination && existing.destinationPort == destinationPort)
            return false;
    }
    links.push_back (link);
    return true;
}

inline bool RecordingEngine::disconnect (trelm::Id source, const juce::String& sourcePort, trelm::Id destination, const juce::String& destinationPort)
{
    log ("disconnect " + idText (source) + "." + sourcePort.toStdString() + "->" + idText (destination) + "." + destinationPort.toStdString());
    // std::erase returns how many links it removed. connect stores no duplicates, so that is 1 for
    // a known link and 0, reported as false, for an unknown one.
    return std::erase (links, Link { source, sourcePort, destination, destinationPort }) != 0;
}

inline bool RecordingEngine::canHaveParent (trelm::Id id) const
{
    auto* rules = rulesOf (id);
    return rules != nullptr && rules->canHaveParent;
}

inline bool RecordingEngine::canHaveChildren (trelm::Id id, int* maxChildren) const
{
    auto* rules = rulesOf (id);
    if (rules == nullptr || ! rules->canHaveChildren)
        return false;
    // The caller's variable is left as it was when the class does not write its limit, so true
    // without a written limit is a valid answer.
    if (maxChildren != nullptr && rules->writesLimit)
        *maxChildren = rules->maxChildren;
    return true;
}

inline bool RecordingEngine::canHaveSeveralParents (trelm::Id id) const
{
    auto* rules = rulesOf (id);
    return rules != nullptr && rules->severalParents;
}

// An unknown id gives 0, the same as an object without children.
inline int RecordingEngine::getChildCount (trelm::Id id) const
{
    auto* object = find (id);
    return object != nullptr ? (int) object->children.size() : 0;
}

inline bool RecordingEngine::insertChild (trelm::Id parent, trelm::Id child, int position)
{
    log ("insert " + idText (parent) + " " + idText (child) + " at " + std::to_string (position));
    auto found = objects.find (parent);
    // The position may equal the child count, which appends: with two children 0, 1 and 2 are
    // accepted and 3 is refused. The child must be a live object too.
    if (found == objects.end() || find (child) == nullptr || position < 0 || position > (int) found->second.children.size())
        return false;
    auto& children = found->second.children;
    children.insert (children.begin() + position, child);
    return true;
}

inline bool RecordingEngine::removeChild (trelm::Id parent, int position)
{
    log ("remove child " + idText (parent) + " at " + std::to_string (position));
    auto found = objects.find (parent);
    // Here the position must name an existing child, so with two children only 0 and 1 pass. The
    // removed child stays alive in objects.
    if (found == objects.end() || position < 0 || position >= (int) found->second.children.size())
        return false;
    auto& children = found->second.children;
    children.erase (children.begin() + position);
    return true;
}

/** Writes every notification of a model or object into a log. */
struct RecordingListener : graph::GraphModelListener, graph::GraphObjectModelListener
{
    // Keeps a reference to the log, which must outlive the listener. The prefix tells several
    // listeners on one log apart.
    explicit RecordingListener (Log& target, std::string prefix = "model") : log (target), who (std::move (prefix)) {}

    // Anything that is not a flow connection is written as a child link, so a flow connection with
    // id 5 becomes "flow 5".
    static std::string describe (graph::GraphConnectionModel* connection)
    {
        return (connection->getType() == graph::GraphFlowConnectionModel::type ? "flow " : "child ") + idText (connection->getId());
    }

    void objectAdded (graph::GraphModel*, graph::GraphObjectModel* o) override { log.push_back (who + " added " + o->getName().toStdString()); }
    void objectRenamed (graph::GraphModel*, graph::GraphObjectModel* o) override { log.push_back (who + " renamed " + o->getName().toStdString()); }
    void objectRemoved (graph::GraphModel*, graph::GraphObjectModel* o) override { log.push_back (who + " removed " + o->getName().toStdString()); }
    void connectionAdded (graph::GraphModel*, graph::GraphConnectionModel* c) override { log.push_back (who + " +" + describe (c)); }
    void connectionRemoved (graph::GraphModel*, graph::GraphConnectionModel* c) override { log.push_back (who + " -" + describe (c)); }

    void nameChanged (graph::GraphObjectModel* o) override { log.push_back (who + " name " + o->getName().toStdString()); }
    // Differs from the model overload only in its first parameter and writes the same text, so a
    // listener attached to both a model and an object needs separate instances with different
    // prefixes to tell them apart.
    void connectionAdded (graph::GraphObjectModel*, graph::GraphConnectionModel* c) override { log.push_back (who + " +" + describe (c)); }
    void connectionRemoved (graph::GraphObjectModel*, graph::GraphConnectionModel* c) override { log.push_back (who + " -" + describe (c)); }

    Log& log;
    std::string who;
};
} // namespace graph_test
