#pragma once

#include "skin/core/StyleVocabulary.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComputation.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace layout_computation_test
{
using Properties = std::vector<std::pair<const char*, const char*>>;

/** One element of a test page: its style properties by sheet name, its text and children. */
struct Element
{
    Element (Properties styleProperties, std::vector<Element> childElements = {}, juce::String elementText = {})
        : style (std::move (styleProperties)), children (std::move (childElements)), text (std::move (elementText))
    {
    }

    Properties style;
    std::vector<Element> children;
    juce::String text;
};

inline void setProperties (sorvane::LayoutComponentStyle& style, const Properties& properties)
{
    for (auto& [name, value] : properties)
    {
        if (! sorvane::StyleVocabulary::read (style, name, value, {}))
            ADD_FAILURE() << "not a style property: " << juce::String (name);
    }
}

/** A widget-less layout component with the element's style and text, and its children. */
inline sorvane::LayoutComponent* makeComponent (const Element& element)
{
    sorvane::LayoutComponentStyle style;
    setProperties (style, element.style);
    auto* component = new sorvane::LayoutComponent (nullptr, &style, nullptr, false);
    component->text = element.text;
    for (auto& child : element.children)
        component->addAndMakeVisible (makeComponent (child));
    return component;
}

/** A page body of the given size, as the page loader leaves it: placed, its displayed size
    stamped, and installed as the root of the layout. */
inline std::unique_ptr<sorvane::LayoutComponent> makeBody (sorvane::LayoutComputation& layout, int width, int height,
                                                          const Properties& style = {}, const std::vector<Element>& children = {})
{
    std::unique_ptr<sorvane::LayoutComponent> body (makeComponent ({ style, children, {} }));
    body->setBounds (0, 0, width, height);
    body->displayedStyle.width.setValue (width);
    body->displayedStyle.height.setValue (height);
    layout.setRootComponent (body.get());
    return body;
}

/** The components below the top one, parents before children, in child order. */
inline std::vector<sorvane::LayoutComponent*> inPreOrder (const sorvane::LayoutComponent& top)
{
    std::vector<sorvane::LayoutComponent*> order;
    std::vector<const sorvane::LayoutComponent*> stack { &top };
    while (! stack.empty())
    {
        auto* parent = stack.back();
        stack.pop_back();
        std::vector<sorvane::LayoutComponent*> children;
        sorvane::LayoutComputation::collectLayoutChildren (*parent, children);
        if (parent != &top)
            order.push_back (const_cast<sorvane::LayoutComponent*> (parent));
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back (*it);
    }
    return order;
}
} // namespace layout_computation_test
