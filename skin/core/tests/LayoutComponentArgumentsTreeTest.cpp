// Template arguments reach every child layout component in list order, including a child
// that a sibling's widget adds while it takes them, and skip a child that a sibling's
// widget deletes meanwhile.
#include "skin/core/LayoutComponent.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using sorvane::LayoutComponent;
using layout_component_test::RecordingWidget;
using layout_component_test::WidgetLog;

/** A widget that changes its component's parent when it takes arguments. */
class RebuildingWidget : public RecordingWidget
{
public:
    // The callback runs before the base class takes the arguments, so the parent's list of
    // children changes while the parent is still passing arguments along it. The base class's
    // answer is returned unchanged.
    bool applyTemplateArguments (const juce::StringPairArray& arguments) override
    {
        if (onArguments)
            onArguments();
        return RecordingWidget::applyTemplateArguments (arguments);
    }

    std::function<void()> onArguments;
};

// Gives the child either the caller's widget or a new RecordingWidget, and adds it at the end of
// the parent's children, so the order of calls is the list order the tests rely on.
LayoutComponent* makeChild (LayoutComponent& parent, const juce::String& name, juce::Component* widget = nullptr)
{
    auto* child = new LayoutComponent (widget != nullptr ? widget : new RecordingWidget(), nullptr, nullptr, true);
    child->setName (name);
    // The token carries a placeholder: for the name "first" and kind "dark" it becomes
    // "first-dark", which shows both that the child took the arguments and which child it was.
    child->describedStyle.classes.addTokens (name + "-{{kind}}", false);
    parent.addAndMakeVisible (child);
    return child;
}

juce::StringPairArray kind (const char* value)
{
    juce::StringPairArray arguments;
    arguments.set ("kind", value);
    return arguments;
}

TEST (LayoutComponentArgumentsTree, EveryChildTakesTheArgumentsInListOrder)
{
    LayoutComponent parent (new RecordingWidget(), nullptr, nullptr, true);
    auto* first = makeChild (parent, "first");
    auto* second = makeChild (parent, "second");
    auto* grandchild = makeChild (*second, "grandchild");

    ASSERT_TRUE (parent.applyTemplateArguments (kind ("dark")));
    EXPECT_EQ (first->describedStyle.classes.joinTexts(), "first-dark");
    EXPECT_EQ (second->describedStyle.classes.joinTexts(), "second-dark");
    EXPECT_EQ (grandchild->describedStyle.classes.joinTexts(), "grandchild-dark");
    EXPECT_FALSE (parent.applyTemplateArguments (kind ("dark"))) << "equal arguments change nothing";
}

TEST (LayoutComponentArgumentsTree, AChildAddedMeanwhileTakesThemAndOneDeletedIsSkipped)
{
    LayoutComponent parent (new RecordingWidget(), nullptr, nullptr, true);
    auto* widget = new RebuildingWidget();
    auto* rebuilding = makeChild (parent, "rebuilding", widget);
    // The safe pointer turns null when the component is deleted, so the check after the run reads
    // no dangling pointer.
    juce::Component::SafePointer<LayoutComponent> doomed (makeChild (parent, "doomed"));
    LayoutComponent* added = nullptr;
    widget->onArguments = [&]
    {
        // Further calls do nothing, so the delete and the add happen once at most.
        if (added != nullptr)
            return;
        // "doomed" stands after "rebuilding" in the list, so it goes before its turn comes, and
        // "added" then takes its place at the end.
        delete doomed.getComponent();
        added = makeChild (parent, "added");
    };

    ASSERT_TRUE (parent.applyTemplateArguments (kind ("light")));
    EXPECT_EQ (doomed.getComponent(), nullptr);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (rebuilding->describedStyle.classes.joinTexts(), "rebuilding-light");
    EXPECT_EQ (added->describedStyle.classes.joinTexts(), "added-light");
    // Two children, less "doomed" and plus "added", leave two.
    EXPECT_EQ (parent.getNumChildLayoutComponents(), 2);
}
} // namespace
