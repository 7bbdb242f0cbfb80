/*
 * Turns graph XML into a live model in two stages. The header picks a plug-in, makes its engine
 * and starts an empty model; the content pass then fills the model the reader holds. Objects come
 * first, each followed by its port values, because connections are resolved by looking up object
 * ids in that model. Object and port names pass through the name processor on the way in, so the
 * port names in flow connections are changed by the same rule as those that receive values.
 */
#include "mapping/graph/GraphXmlReader.h"

#include "mapping/graph/GraphEngine.h"
#include "mapping/graph/GraphNameProcessor.h"
#include "mapping/graph/GraphPlugin.h"
#include "mapping/graph/GraphPluginFactory.h"

#include <limits>

namespace graph
{
namespace graph_xml_reader
{
    // Text nodes have no tag to compare and are ruled out first; "Object" and "object" both match.
    bool hasTag (const juce::XmlElement& element, const char* tag)
    {
        return ! element.isTextElement() && element.getTagName().equalsIgnoreCase (tag);
    }

    // Of several holders of one name only the first is read.
    const juce::XmlElement* firstChild (const juce::XmlElement& parent, const char* tag)
    {
        for (auto* child : parent.getChildIterator())
            if (hasTag (*child, tag))
                return child;
        return nullptr;
    }

    // Visits direct children in document order; a matching element nested deeper is not reached.
    template <typename Callback>
    void forEachChild (const juce::XmlElement& parent, const char* tag, Callback&& callback)
    {
        for (auto* child : parent.getChildIterator())
            if (hasTag (*child, tag))
                callback (*child);
    }

    // A missing attribute reads as empty text, which becomes the null id.
    trelm::Id idAttribute (const juce::XmlElement& element, const char* attribute)
    {
        return GraphXmlReader::readId (element.getStringAttribute (attribute));
    }

    bool isBlank (juce::juce_wchar c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
} // namespace graph_xml_reader

using namespace graph_xml_reader;

// `ownNameProcessor` is declared ahead of the `nameProcessor` reference, so it exists when the
// reference is bound to it.
GraphXmlReader::GraphXmlReader (GraphPluginFactory& f)
    : factory (f), ownNameProcessor (std::make_unique<InvariantNameProcessor>()), nameProcessor (*ownNameProcessor)
{
}

// `ownNameProcessor` stays null here, and the caller's processor must outlive the reader.
GraphXmlReader::GraphXmlReader (GraphPluginFactory& f, GraphNameProcessor& processor)
    : factory (f), nameProcessor (processor)
{
}

GraphXmlReader::~GraphXmlReader() = default;

// For " -12abc" the blank and the sign are skipped, the digits give 12, the "a" ends the number,
// and the result is -12 widened to 0xFFFFFFFFFFFFFFF4.
trelm::Id GraphXmlReader::readId (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    // The magnitude is bounded as it grows, so any number of digits is safe.
    constexpr int64_t limit = (int64_t) std::numeric_limits<int32_t>::max() + 1;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Before this step the magnitude is at most 2147483648, so the result is at most
        // 21474836489 and cannot overflow 64 bits.
        magnitude = magnitude * 10 + (int64_t) (*p - '0');
        if (magnitude > limit)
            return trelm::Id::null;
    }

    // The negative range reaches one further than the positive: "-2147483648" is an id,
    // "2147483648" is not.
    if (magnitude == limit && ! negative)
        return trelm::Id::null;

    const auto value = (int32_t) (negative ? -magnitude : magnitude);
    return trelm::Id ((uint64_t) (int64_t) value);
}

std::unique_ptr<juce::XmlElement> GraphXmlReader::parse (const juce::String& text)
{
    return core::GuardedXml::parse (text).root;
}

std::unique_ptr<juce::XmlElement> GraphXmlReader::parseFile (const juce::File& file)
{
    return core::GuardedXml::parseFile (file).root;
}

// The member `model` changes only once the header has succeeded, which is why a false result
// leaves the earlier model in place.
bool GraphXmlReader::readText (const juce::String& text)
{
    const auto root = parse (text);
    if (root == nullptr || ! readHeader (*root))
        return false;

    readContent (*root);
    return true;
}

bool GraphXmlReader::readFile (const juce::File& file)
{
    const auto root = parseFile (file);
    if (root == nullptr || ! readHeader (*root))
        return false;

    readContent (*root);
    return true;
}

// The parsed tree is dropped on return, so `readContentFromFile` parses its file anew.
bool GraphXmlReader::readHeaderFromFile (const juce::File& file)
{
    const auto root = parseFile (file);
    return root != nullptr && readHeader (*root);
}

bool GraphXmlReader::readContentFromFile (const juce::File& file)
{
    // The model is checked before the file is touched. Content is added to what the model holds,
    // without looking at the document's "plugin" attribute, so reading one document twice offers
    // its objects twice.
    if (model == nullptr)
        return false;

    const auto root = parseFile (file);
    if (root == nullptr)
        return false;

    readContent (*root);
    return true;
}

bool GraphXmlReader::readHeader (const juce::XmlElement& root)
{
    auto* plugin = factory.getPlugin (root.getStringAttribute ("plugin"));
    if (plugin == nullptr)
        return false;

    auto* engine = plugin->createEngine();
    if (engine == nullptr)
        return false;

    // Nothing can fail after this point. The reader lets go of its previous model here; that model
    // lives on if a caller still holds a reference.
    model = new GraphModel (engine);
    model->setName (root.getStringAttribute ("name"));
    return true;
}

void GraphXmlReader::readContent (const juce::XmlElement& root)
{
    // Connections mean nothing without objects, so a document without them ends here.
    auto* objects = firstChild (root, "objects");
    if (objects == nullptr)
        return;

    // The order is fixed here, wherever the holders stand in the document.
    readObjects (*objects);

    if (auto* flows = firstChild (root, "flow-connections"))
        readFlowConnections (*flows);

    if (auto* children = firstChild (root, "child-connections"))
        readChildConnections (*children);
}

void GraphXmlReader::readObjects (const juce::XmlElement& holder)
{
    forEachChild (holder, "object", [this] (const juce::XmlElement& element)
    {
        auto name = element.getStringAttribute ("name");
        nameProcessor.processObjectName (name);

        // The reference owns the object, so one the model refuses is freed when the callback ends.
        core::Ref<GraphObjectModel> object (new GraphObjectModel (model->getEngine(), element.getStringAttribute ("classname"),
                                                                  name, idAttribute (element, "id")));
        // Port values go to the live object, which exists only after the model has accepted this
        // one.
        if (model->addObject (object))
            readPorts (element, *object);
    });
}

void GraphXmlReader::readPorts (const juce::XmlElement& objectElement, GraphObjectModel& object)
{
    forEachChild (objectElement, "port", [this, &object] (const juce::XmlElement& element)
    {
        auto portName = element.getStringAttribute ("name");
        // The class name goes along so that a processor can treat equal port names differently by
        // class. A name left empty drops the port.
        nameProcessor.processPortName (object.getClassName(), portName);
        if (portName.isEmpty())
            return;

        // Values land in the ports before any connection exists and pass nothing on.
        object.setPortValue (portName, element.getStringAttribute ("value"), false);
    });
}

void GraphXmlReader::readFlowConnections (const juce::XmlElement& holder)
{
    forEachChild (holder, "connection", [this] (const juce::XmlElement& element)
    {
        auto source = model->findObjectById (idAttribute (element, "source-object-id"));
        auto destination = model->findObjectById (idAttribute (element, "destination-object-id"));
        // An object that was refused earlier is not found here, and its connections fall away with
        // it.
        if (source == nullptr || destination == nullptr)
            return;

        auto sourceName = element.getStringAttribute ("source-name");
        auto destinationName = element.getStringAttribute ("destination-name");
        // Each port name is processed with the class of its own end, as in `readPorts`.
        nameProcessor.processPortName (source->getClassName(), sourceName);
        nameProcessor.processPortName (destination->getClassName(), destinationName);

        // The result is ignored: a refused connection is left out and reading goes on.
        model->addFlowConnection (new GraphFlowConnectionModel (idAttribute (element, "id"), source->getId(), sourceName,
                                                                destination->getId(), destinationName));
    });
}

void GraphXmlReader::readChildConnections (const juce::XmlElement& holder)
{
    forEachChild (holder, "connection", [this] (const juce::XmlElement& element)
    {
        auto parent = model->findObjectById (idAttribute (element, "parent-object-id"));
        auto child = model->findObjectById (idAttribute (element, "child-object-id"));
        if (parent == nullptr || child == nullptr)
            return;

        // Appended behind the children the parent has now, so document order holds.
        const auto position = parent->getChildCount();
        // A skipped pair adds no child, so the next one under this parent gets the same position
        // and no gap appears.
        if (parent->canHaveChildren() && child->canHaveParent())
            model->addHierarchicalConnection (new GraphHierarchicalConnectionModel (idAttribute (element, "id"), parent->getId(),
                                                                                    child->getId(), position));
    });
}
} // namespace graph
