/*
 * Moves one content tree between two homes, the widget itself and a popover box, according to the
 * space available. Initialisation reads the child elements into a button and a laid-out content
 * tree wrapped in the box. After that, each resize decides the home again, and a press of the
 * button opens the box. Nothing records which home is current: it is read from the content's
 * parent and from what the box holds.
 */
#include "skin/widgets/StylableCollapsibleComponent.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableImageButtonComponent.h"

#include <map>

namespace sorvane
{
StylableCollapsibleComponent::StylableCollapsibleComponent() = default;

StylableCollapsibleComponent::~StylableCollapsibleComponent()
{
    if (placeholderButton != nullptr)
        placeholderButton->removeListener (this);
    // The content pointer does not own its tree, so the tree has to be deleted explicitly.
    deleteContent();
}

void StylableCollapsibleComponent::deleteContent()
{
    // A tree already deleted elsewhere arrives here as null, because the pointer clears itself.
    deletePopoverAndContent (popover, content.getComponent());
}

void StylableCollapsibleComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                          SkinSource* newSkin, ScriptHost*, const juce::XmlElement* element)
{
    ownStyle = style;
    // Stored before the children are read, since both readers pass it on.
    skin = newSkin;

    if (element != nullptr)
    {
        for (const auto* child : element->getChildIterator())
        {
            if (child->hasTagName ("placeholderButton"))
                readPlaceholderButton (*child);
            else if (child->hasTagName ("contentBlock"))
                readContentBlock (*child);
        }
    }

    applyStyle (style, skin, false);
}

void StylableCollapsibleComponent::applyStyle (const LayoutComponentStyle&, SkinSource*, bool)
{
}

void StylableCollapsibleComponent::readPlaceholderButton (const juce::XmlElement& element)
{
    // A later placeholder replaces an earlier one.
    if (placeholderButton != nullptr)
        placeholderButton->removeListener (this);
    placeholderButton = std::make_unique<StylableImageButtonComponent>();

    juce::String text;
    // Text counts only as the first child; after a nested element it is ignored and the button
    // gets an empty text.
    if (const auto* first = element.getFirstChildElement(); first != nullptr && first->isTextElement())
        text = first->getText();

    if (auto* manager = LayoutManager::getInstanceWithoutCreating())
        manager->applyStyleClassList (buttonStyle, element.getStringAttribute ("class"));
    placeholderButton->initialiseFromElement (buttonStyle, text, skin, nullptr, &element);
    placeholderButton->addListener (this);
    addAndMakeVisible (*placeholderButton);
}

void StylableCollapsibleComponent::readContentBlock (const juce::XmlElement& element)
{
    // An empty block returns before the deletion below, so it leaves an earlier content block in
    // place.
    if (element.getFirstChildElement() == nullptr)
        return;
    auto* manager = LayoutManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return;

    // A later content block replaces an earlier one.
    deleteContent();

    auto* root = buildPopoverContent (*manager, element);

    manager->applyStyleClassList (contentStyle, element.getStringAttribute ("class"));
    if (root == nullptr)
        return;

    content = root;
    manager->getLayoutComputation().layoutComponent (juce::Time::getMillisecondCounter(), *root, false, nullptr, true, true);
    popover = std::make_unique<StylableCalloutBox> (root, contentStyle);
    popover->applyStyle (contentStyle, skin, true);
}

LayoutComponent* StylableCollapsibleComponent::getContent() const noexcept
{
    return content.getComponent();
}

bool StylableCollapsibleComponent::isShowingContent() const noexcept
{
    auto* root = content.getComponent();
    return root != nullptr && root->getParentComponent() == this;
}

void StylableCollapsibleComponent::buttonStateChanged (juce::Button* button)
{
    // Without a box or a living content tree there is nothing to open, and the press is ignored.
    if (button == nullptr || button != placeholderButton.get() || popover == nullptr || content == nullptr)
        return;
    // Listeners hear hover and release changes too; only the change to the down state opens the
    // box.
    if (button->getState() == juce::Button::buttonDown)
        popover->launchAsynchronously (placeholderButton.get(), nullptr, true);
}

void StylableCollapsibleComponent::resized()
{
    auto* root = content.getComponent();
    if (root == nullptr)
        return;

    const int w = getWidth(), h = getHeight();
    // Both sides must fit, and an exact match counts: content of 250 by 40 in a widget of 300 by
    // 30 passes on width but fails on height, so the button shows.
    const bool fits = root->describedStyle.width.getValue() <= w && root->describedStyle.height.getValue() <= h;

    if (fits)
    {
        if (placeholderButton != nullptr)
            placeholderButton->setVisible (false);
        if (popover != nullptr && popover->getContent() == root)
        {
            // The box would stay open without anything in it.
            if (popover->isCurrentlyModal (false))
                popover->exitModalState (0);
            // The box must let go of the content here, or the check further down would find it
            // still held and not hand it back when the widget shrinks.
            popover->setContent (nullptr);
        }
        addAndMakeVisible (root);
        root->setBounds (0, 0, w, h);
        return;
    }

    // Further resizes that are still too small skip this, as the box already has the content.
    if (popover != nullptr && popover->getContent() != root)
        popover->setContent (root);
    if (placeholderButton != nullptr)
    {
        placeholderButton->setVisible (true);
        placeholderButton->setBounds (0, 0, w, h);
    }
}
} // namespace sorvane
