#pragma once

#include "skin/core/tests/LayoutPageTestSupport.h"

#include <atomic>
#include <functional>

// The page fixture of the tests of the layout operations scripts call.
namespace sorvane_page_test
{
/** A widget that records the methods scripts call on it and how often it was restyled. */
class ProbeWidget : public juce::Component, public sorvane::ComponentAdditionalBehaviour
{
public:
    juce::String getTypeName() const override { return "probe"; }
    void applyStyle (const sorvane::LayoutComponentStyle&, sorvane::SkinSource*, bool) override { ++timesStyled; }
    void setParameter (const juce::String& method, const juce::String& argument) override
    {
        calls.add (method + "(" + argument + ")");
        ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        ++parameterCallsEverywhere;
    }

    juce::StringArray calls;
    int timesStyled = 0;
    bool ranOnMessageThread = false;
    // Counts calls on widgets that may be deleted before a test looks.
    static inline std::atomic<int> parameterCallsEverywhere { 0 };
};

/** A page with a scrolling-free container of three blocks, another container, a probe
    widget and style classes that give sizes, so layout results can be read. */
class LayoutScriptOps : public LayoutPage
{
protected:
    void SetUp() override
    {
        LayoutPage::SetUp();
        sorvane::LayoutComponentFactory::setPluginInstaller ([] (sorvane::LayoutComponentFactory& factory) {
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<FakeBlock>>());
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<FakeButton>>());
            factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<ProbeWidget>>());
        });
        ProbeWidget::parameterCallsEverywhere = 0;
        ASSERT_EQ (load (page), 0);
    }

    ProbeWidget* probe() const
    {
        auto* component = find ("p");
        return component != nullptr ? dynamic_cast<ProbeWidget*> (component->getContent()) : nullptr;
    }

    /** The ids of the component's child layout components, in order. */
    juce::String childIds (const juce::String& id) const
    {
        juce::StringArray ids;
        if (auto* parent = find (id))
            for (int i = 0; i < parent->getNumChildLayoutComponents(); ++i)
                ids.add (parent->getChildLayoutComponent (i)->id.getText());
        return ids.joinIntoString (",");
    }

    /** Every component of the page with its classes, visibility and size, depth first. */
    juce::String describePage() const
    {
        juce::String text;
        std::function<void (LayoutComponent&, int)> walk = [&] (LayoutComponent& component, int depth)
        {
            text << juce::String::repeatedString (" ", depth) << component.id.getText() << " ["
                 << component.describedStyle.classes.joinTexts() << "] " << (int) component.describedStyle.visible.getValue()
                 << " " << component.getWidth() << "x" << component.getHeight() << "\n";
            for (int i = 0; i < component.getNumChildLayoutComponents(); ++i)
                walk (*component.getChildLayoutComponent (i), depth + 1);
        };
        if (auto* root = layout().getRootComponent())
            walk (*root, 0);
        return text;
    }

    static constexpr const char* page = R"x(<page><head><style>
            <sized width="400" height="300"/>
            <narrow width="40" height="20" xPositionning="left"/>
            <wide width="120"/>
            <gone visible="false"/>
            <floating isOnDesktop="1" x="10" y="10" width="50" height="40"/>
        </style></head><body class="sized">
            <block id="box" class="sized">
                <block id="a" class="narrow"><block id="a1" class="narrow" controlAddressIn="@test/one"/></block>
                <block id="b" class="narrow"/>
                <block id="c" class="narrow"/>
            </block>
            <block id="other" class="sized"><block id="o1" class="narrow"/></block>
            <probe id="p" class="narrow"/>
            <block id="row" class="narrow {{kind}}"/>
            <block id="A" switchId="mode" switchCaseId="a"/>
            <block id="B" switchId="mode" switchCaseId="b"/>
        </body></page>)x";
};

} // namespace sorvane_page_test
