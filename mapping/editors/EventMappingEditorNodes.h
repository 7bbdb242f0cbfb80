#pragma once

#include "mapping/editors/EventMappingEditor.h"

namespace control
{
/** Every item of the mapping tree: it belongs to one editor (not owned), and a
    right-button click on it opens the editor's context menu. */
class EventMappingEditor::Node : public juce::TreeViewItem
{
public:
    explicit Node (EventMappingEditor& owner) : editor (owner) {}

    void itemClicked (const juce::MouseEvent& event) override;

protected:
    EventMappingEditor& editor;
};

/** A group of the tree: a bold header, with its rows built when it is opened and
    dropped when it is closed. */
class EventMappingEditor::MappingsNode : public Node
{
public:
    static constexpr int height = 28;

    using Node::Node;

    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return height; }
    void itemOpennessChanged (bool isNowOpen) override;
    void paintItem (juce::Graphics& g, int width, int height) override;

    /** The text the header shows, as drawn. */
    virtual juce::String getHeaderText() const = 0;

protected:
    /** Appends the group's mapping items. */
    virtual void addMappingItems (ControlCenter& centre) = 0;
};

/** The application commands of the category "Application". */
class EventMappingEditor::ApplicationMappingsNode : public MappingsNode
{
public:
    using MappingsNode::MappingsNode;

    juce::String getUniqueName() const override { return "Application_cat"; }
    juce::String getHeaderText() const override { return "Application"; }

protected:
    void addMappingItems (ControlCenter& centre) override;
};

/** The controls of one category at one instance. */
class EventMappingEditor::DeviceMappingsNode : public MappingsNode
{
public:
    DeviceMappingsNode (EventMappingEditor& owner, const juce::String& category, uint8_t instance, const juce::String& label);

    juce::String getUniqueName() const override { return label + "_cat"; }
    juce::String getHeaderText() const override;

    const juce::String& getCategory() const noexcept { return category; }
    uint8_t getInstance() const noexcept { return instance; }
    const juce::String& getLabel() const noexcept { return label; }

protected:
    void addMappingItems (ControlCenter& centre) override;

private:
    const juce::String category;
    const uint8_t instance;
    const juce::String label;
};

/** The modifier channels. */
class EventMappingEditor::ModifiersMappingsNode : public MappingsNode
{
public:
    using MappingsNode::MappingsNode;

    juce::String getUniqueName() const override { return "modifiers"; }
    juce::String getHeaderText() const override { return "Modifiers"; }

protected:
    void addMappingItems (ControlCenter& centre) override;
};

/** An item that shows one row across the tree's width; never has sub-items. */
class EventMappingEditor::MappingNode : public Node
{
public:
    static constexpr int height = 20;

    using Node::Node;

    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return height; }
};

/** The row of one control. */
class EventMappingEditor::SimpleMappingNode : public MappingNode
{
public:
    SimpleMappingNode (EventMappingEditor& owner, const ControlAddress& control) : MappingNode (owner), address (control) {}

    juce::String getUniqueName() const override { return address.toString() + "_id"; }
    std::unique_ptr<juce::Component> createItemComponent() override;

    const ControlAddress& getAddress() const noexcept { return address; }

private:
    const ControlAddress address;
};

/** The row of a group of related controls at one instance. */
class EventMappingEditor::ComplexMappingNode : public MappingNode
{
public:
    ComplexMappingNode (EventMappingEditor& owner, const juce::String& group, uint8_t controlInstance)
        : MappingNode (owner), groupName (group), instance (controlInstance)
    {
    }

    juce::String getUniqueName() const override { return groupName + "_grp"; }
    std::unique_ptr<juce::Component> createItemComponent() override;

    const juce::String& getGroupName() const noexcept { return groupName; }
    uint8_t getInstance() const noexcept { return instance; }

private:
    const juce::String groupName;
    const uint8_t instance;
};
} // namespace control
