#pragma once

#include "skin/core/LayoutComponent.h"

#include <memory>

namespace sorvane
{
class LayoutComponentHost;

/** A layout component that code places outside a skin page, so that one skin widget
    built by code (a slider, a button, a text block in a dialog) looks and behaves as the
    page's widgets do: it owns the widget, takes its look from a named style of the loaded
    skin, follows control states, sets controls and sends a control when clicked.

        auto progress = std::make_unique<FakeLayoutComponent> (
            std::make_unique<StylableImageLinearSliderComponentHorizontal>(), "horSlider");
        progress->addFollowedAddress ("fam(PreviewPad)[0x1].MediaProgress");
        progress->addSetAddress ("fam(PreviewPad)[0x1].MediaProgress");
        progress->attachToLayout();
        addAndMakeVisible (*progress);

    The addresses are the skin's address texts (aliases or canonical texts). Until
    `attachToLayout` the widget is a plain component; with no page host (tests, a program
    without a skin) it stays one. `attachToLayout` registers the component with the page's
    layout manager, which from then on hands it the states of the addresses it follows and
    sends its widget's clicks and value changes to the controls; the current values come at
    once, and an address the control system does not know is reported on the skin's console
    as "Using unregistered control: " + address.

    The owner deletes it; as every layout component it leaves the current host's indexes
    when it goes. A page reload does not delete it.

    Threads: message thread only. */
class FakeLayoutComponent : public LayoutComponent
{
public:
    /** Takes the widget; styleName is a class of the skin's style sheets (empty: none). */
    FakeLayoutComponent (std::unique_ptr<juce::Component> widget, const juce::String& styleName);
    ~FakeLayoutComponent() override;

    /** An address whose state the widget follows. */
    void addFollowedAddress (const juce::String& address);
    /** An address the widget's value changes set. */
    void addSetAddress (const juce::String& address);
    /** The address a click on the widget (a button) sends. */
    void setClickAddress (const juce::String& address);

    const juce::StringArray& getFollowedAddresses() const noexcept { return bindings.inputAddresses; }
    const juce::StringArray& getSetAddresses() const noexcept { return valueChangedAddresses; }
    const juce::String& getClickAddress() const noexcept { return bindings.clickAddress; }

    /** Registers with the current page host and hands the widget the current values of the
        followed addresses; nothing without a host, or the second time. */
    void attachToLayout();
    bool isAttached() const noexcept { return host != nullptr; }

    /** Whether the named style was found in the skin's style sheets. */
    bool hasSkinStyle() const noexcept { return styleFound; }

    bool isDeletedWithParent() const override { return false; }

private:
    struct NamedStyle
    {
        explicit NamedStyle (const juce::String& styleName);
        LayoutComponentStyle style;
        bool found = false;
    };

    FakeLayoutComponent (std::unique_ptr<juce::Component> widget, const NamedStyle& named);
    static juce::Component* initialised (std::unique_ptr<juce::Component> widget, const NamedStyle& named);

    LayoutComponentHost* host = nullptr;
    bool styleFound = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FakeLayoutComponent)
};
} // namespace sorvane
