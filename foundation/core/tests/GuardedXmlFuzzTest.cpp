#include "foundation/core/GuardedXml.h"
#include "testing/XmlMutator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using core::GuardedXml;

const juce::File resourceFolder = juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory().getSiblingFile ("resources");

/** Real documents of the kinds the program reads: built-in controller documents and preset graphs. */
std::vector<std::string> seedDocuments()
{
    std::vector<std::string> documents;
    for (const auto* path : { "keyboard/layouts/pc-qwerty.mappings", "keyboard/layouts/pc-azerty.mappings",
                              "keyboard/presets/trigger-button.xml", "keyboard/presets/inc-dec-button.xml" })
        documents.push_back (resourceFolder.getChildFile (path).loadFileAsString().toStdString());
    return documents;
}

using quelbrane_testing::XmlMutator;

int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

bool hasValidNames (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return true;
    if (! juce::XmlElement::isValidXmlName (element.getTagName()))
        return false;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! juce::XmlElement::isValidXmlName (element.getAttributeName (i)))
            return false;
    for (const auto* child : element.getChildIterator())
        if (! hasValidNames (*child))
            return false;
    return true;
}

/** Same elements and attributes in the same order; text is left aside, as
    writing may join pieces that comments kept apart. */
bool sameElements (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes()
        || a.getNumChildElements() != b.getNumChildElements())
        return false;
    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return false;

    std::vector<const juce::XmlElement*> childrenOfB;
    for (const auto* child : b.getChildIterator())
        if (! child->isTextElement())
            childrenOfB.push_back (child);
    size_t i = 0;
    for (const auto* child : a.getChildIterator())
        if (! child->isTextElement() && (i >= childrenOfB.size() || ! sameElements (*child, *childrenOfB[i++])))
            return false;
    return i == childrenOfB.size();
}

// Fixed seed and count: the same mutants on every run, a few seconds at most.
TEST (GuardedXmlFuzz, MutatedDocumentsAreRefusedWithAReasonOrReadAsWellFormedTrees)
{
    constexpr juce::int64 seed = 20261218;
    constexpr int mutantsPerDocument = 400;

    const auto documents = seedDocuments();
    XmlMutator mutator (seed, GuardedXml::maxDepth);
    int accepted = 0, refused = 0;

    for (const auto& document : documents)
    {
        ASSERT_NE (nullptr, GuardedXml::parse (juce::String (document)).root) << "a seed document does not read";

        for (int n = 0; n < mutantsPerDocument; ++n)
        {
            const auto mutant = mutator.mutate (document);
            const auto read = GuardedXml::parse (juce::String (mutant));
            if (read.root == nullptr)
            {
                ++refused;
                EXPECT_TRUE (read.refusal.isNotEmpty()) << "mutant " << n;
                continue;
            }

            ++accepted;
            EXPECT_LE (depthOf (*read.root), GuardedXml::maxDepth) << "mutant " << n;
            EXPECT_TRUE (hasValidNames (*read.root)) << "mutant " << n;

            // Written and read again, the tree keeps its elements. The writer escapes
            // line ends and quotes in attribute values, so a value that a broken quote
            // stretched over many lines may come back too costly to read: the only
            // refusal a written tree may meet.
            const auto written = read.root->toString (juce::XmlElement::TextFormat().withoutHeader());
            const auto reread = GuardedXml::parse (written);
            if (reread.root != nullptr)
                EXPECT_TRUE (sameElements (*read.root, *reread.root)) << "mutant " << n;
            else
                EXPECT_TRUE (reread.refusal.contains ("entity references")) << "mutant " << n << ": " << reread.refusal;
        }
    }

    // Both outcomes are exercised: a fuzz run that refuses everything proves nothing.
    EXPECT_GT (accepted, 100);
    EXPECT_GT (refused, 100);
}
} // namespace
