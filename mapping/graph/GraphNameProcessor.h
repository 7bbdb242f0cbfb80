#pragma once

#include <juce_core/juce_core.h>

namespace graph
{
/** May rewrite object and port names while a graph document is read, so that older
    documents can be read against a plug-in whose names have moved on. */
class GraphNameProcessor
{
public:
    virtual ~GraphNameProcessor() = default;
    /** Rewrites an object's name before the object is made. */
    virtual void processObjectName (juce::String& objectName) = 0;
    /** Rewrites a port name before it is used with an object of the class. */
    virtual void processPortName (const juce::String& className, juce::String& portName) = 0;
};

/** Leaves every name as the document gives it. */
class InvariantNameProcessor : public GraphNameProcessor
{
public:
    void processObjectName (juce::String&) override {}
    void processPortName (const juce::String&, juce::String&) override {}
};
} // namespace graph
