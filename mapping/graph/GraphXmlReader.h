#pragma once

#include "foundation/core/GuardedXml.h"
#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"
#include "mapping/graph/GraphModel.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace graph
{
class GraphNameProcessor;
class GraphPluginFactory;

/** Reads graph documents into a new `GraphModel`, through the plug-in that the
    document names.

    Reading is tolerant, so that a document built for a richer plug-in still gives
    the circuit that this one can build: once the model exists the read succeeds,
    and an object the engine refuses is dropped with its ports and every connection
    that names it; a port value the object refuses is ignored. A read fails (false,
    the reader's current model kept) only when the text is not a well-formed
    document, when no plug-in answers to its "plugin" or the plug-in makes no
    engine. Element names are matched regardless of letter case, attribute names
    exactly. Nothing is reported to the user.

        graph::SingleGraphPluginFactory factory (&plugin);
        graph::GraphXmlReader reader (factory);
        if (reader.readText (documentText))
            circuit = reader.getModel();

    Threads: a read runs synchronously on the calling thread and calls the engine
    there; one thread at a time uses a reader. */
class GraphXmlReader
{
public:
    /** Files larger than this are refused unread. */
    static constexpr juce::int64 maxDocumentBytes = core::GuardedXml::maxBytes;

    /** Reads with a name processor of its own that leaves names unchanged. The
        factory is not owned and must outlive the reader. */
    explicit GraphXmlReader (GraphPluginFactory& factory);
    /** Reads with the given name processor, which stays the caller's. */
    GraphXmlReader (GraphPluginFactory& factory, GraphNameProcessor& nameProcessor);
    ~GraphXmlReader();

    GraphXmlReader (const GraphXmlReader&) = delete;
    GraphXmlReader& operator= (const GraphXmlReader&) = delete;

    /** Reads a whole document held in a text; true when a model was made. */
    bool readText (const juce::String& text);
    /** Reads a whole document stored in a file; true when a model was made. */
    bool readFile (const juce::File& file);
    /** Makes the plug-in's engine and an empty model with the document's name, and
        reads no objects or connections. */
    bool readHeaderFromFile (const juce::File& file);
    /** Reads the objects and connections of a document into the model of an earlier
        read; false, reading nothing, without such a model or a readable file. */
    bool readContentFromFile (const juce::File& file);

    /** The model of the last successful read; null before one. */
    const core::Ref<GraphModel>& getModel() const noexcept { return model; }

    /** An id as documents write it: a signed 32-bit decimal after optional white
        space and sign, up to the first other character, widened with its sign ("-1"
        is the all-ones id). No digits, or a number outside the 32-bit range, gives
        the null id. */
    static trelm::Id readId (const juce::String& text);

private:
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    bool readHeader (const juce::XmlElement& root);
    void readContent (const juce::XmlElement& root);
    void readObjects (const juce::XmlElement& holder);
    void readPorts (const juce::XmlElement& objectElement, GraphObjectModel& object);
    void readFlowConnections (const juce::XmlElement& holder);
    void readChildConnections (const juce::XmlElement& holder);

    GraphPluginFactory& factory;
    std::unique_ptr<GraphNameProcessor> ownNameProcessor;
    GraphNameProcessor& nameProcessor;
    core::Ref<GraphModel> model;
};
} // namespace graph
