#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponentStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sorvane
{
class LayoutComponent;
class StylableCalloutBox;
class StylableImageButtonComponent;

/** The skin's "collapsibleBlock": shows its content in place while there is room for it,
    and otherwise a placeholder button that opens the same content in a popover box on
    press.

    The content is the element tree written in the "contentBlock" child (its first element
    is the content's root); the button is a button widget described by the
    "placeholderButton" child (its text is the child's text). "Room" compares the content
    root's declared "width" and "height" values, as written, with the widget's size: a
    content 250 wide fits a widget 300 wide, and "100%" compares as 100.

        <collapsibleBlock class="tools">
          <placeholderButton class="toolsButton">Tools</placeholderButton>
          <contentBlock class="toolsPopover"><block class="toolRow">...</block></contentBlock>
        </collapsibleBlock>

    Ownership: the widget owns its button and its popover box; the content tree belongs to
    the layout manager, through which the widget deletes it (the box is closed and deleted
    first, so that it never shows a deleted component).

    Threads: message thread only. */
class StylableCollapsibleComponent : public juce::Component,
                                     public ComponentAdditionalBehaviour,
                                     public juce::Button::Listener
{
public:
    StylableCollapsibleComponent();
    ~StylableCollapsibleComponent() override;

    juce::String getTypeName() const override { return "collapsibleBlock"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** Nothing: only the content or the button is seen, each with its own style. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    void buttonClicked (juce::Button*) override {}
    /** A press of the placeholder button opens the popover (on the desktop, modal). */
    void buttonStateChanged (juce::Button* button) override;

    void resized() override;

    LayoutComponent* getContent() const noexcept;
    StylableImageButtonComponent* getPlaceholderButton() const noexcept { return placeholderButton.get(); }
    StylableCalloutBox* getPopover() const noexcept { return popover.get(); }
    /** The content shows in place (not in the popover). */
    bool isShowingContent() const noexcept;

private:
    void readPlaceholderButton (const juce::XmlElement& element);
    void readContentBlock (const juce::XmlElement& element);
    void deleteContent();

    juce::Component::SafePointer<LayoutComponent> content;
    std::unique_ptr<StylableImageButtonComponent> placeholderButton;
    LayoutComponentStyle buttonStyle;
    LayoutComponentStyle contentStyle;
    std::unique_ptr<StylableCalloutBox> popover;
    LayoutComponentStyle ownStyle;
    SkinSource* skin = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableCollapsibleComponent)
};
} // namespace sorvane
