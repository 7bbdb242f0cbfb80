// Template arguments that reach a tree of components restyle it once, from the component
// they were applied to, and leave every style as restyling each changed component with its
// subtree (children first, each keeping its own visibility across) leaves it.
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentHost.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "skin/core/tests/StyleSheetsTestSupport.h"

#include <gtest/gtest.h>

namespace layout_component_restyle_test
{
using layout_component_test::RecordingListener;
using layout_component_test::RecordingWidget;
using layout_component_test::WidgetLog;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentStyle;
using style_sheets_test_support::setProperties;

const char* const rowRules = R"(<head><style>
    <row width="100%" height="24"/>
    <dark-row background-color="#202020"/>
    <light-row background-color="#e0e0e0" height="30"/>
    <dark color="#ffffff" width="60%"/>
    <light color="#000000" width="40%" visible="false"/>
    <group x="4"/>
    <dark-leaf visible="false" height="12"/>
    <light-leaf visible="true" height="14"/>
</style></head>)";

/** A page host whose restyles are the style sheets' own, recorded. */
class SheetsHost : public sorvane::LayoutComponentHost, public juce::KeyListener
{
public:
    explicit SheetsHost (sorvane::StyleSheets& s) : sheets (s) { setCurrent (this); }
    ~SheetsHost() override { setCurrent (nullptr); }

    void registerComponent (LayoutComponent&, bool) override {}
    void unregisterComponent (LayoutComponent&, bool) override {}
    void reapplyStyles (LayoutComponent& c) override
    {
        calls.add ("reapply " + c.getComponentID());
        sheets.reapplyStyles (c, true);
    }
    void updateLayout (LayoutComponent*, bool, juce::uint32) override {}
    juce::KeyListener* getKeyHandler() override { return this; }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }

    sorvane::StyleSheets& sheets;
    juce::StringArray calls;
};

/** A row of a cell and a group holding a leaf, each with its own widget log. */
struct Row
{
    Row()
    {
        row.reset (make ("row", "row {{kind}}-row"));
        cell = add (*row, "cell", "{{kind}}");
        group = add (*row, "group", "group");
        leaf = add (*group, "leaf", "{{kind}}-leaf");
    }

    LayoutComponent* make (const juce::String& name, const char* classes)
    {
        auto log = std::make_shared<WidgetLog>();
        logs.push_back (log);
        auto* component = new LayoutComponent (new RecordingWidget (log), nullptr, nullptr, true);
        component->setName (name);
        component->describedStyle.classes.addTokens (classes, false);
        return component;
    }

    LayoutComponent* add (LayoutComponent& parent, const juce::String& name, const char* classes)
    {
        auto* child = make (name, classes);
        parent.addAndMakeVisible (child);
        return child;
    }

    /** Children before their parents, as the arguments reach them. */
    std::vector<LayoutComponent*> postOrder() const { return { cell, leaf, group, row.get() }; }

    std::vector<std::shared_ptr<WidgetLog>> logs;
    std::unique_ptr<LayoutComponent> row;
    LayoutComponent *cell = nullptr, *group = nullptr, *leaf = nullptr;
};

class RestyleOnce : public style_sheets_test_support::StyleSheetsFixture, public testing::Test
{
protected:
    void SetUp() override { readHead (rowRules); }

    /** The arguments taken without a host, then each changed component restyled with its
        subtree, children first, its visibility kept across each time. */
    void applyRestylingEachChangedComponent (Row& r, const juce::StringPairArray& arguments)
    {
        ASSERT_EQ (sorvane::LayoutComponentHost::getCurrent(), nullptr);
        ASSERT_TRUE (r.row->applyTemplateArguments (arguments));
        for (auto* component : r.postOrder())
        {
            const auto visible = component->describedStyle.visible;
            sheets.reapplyStyles (*component, true);
            component->describedStyle.visible = visible;
        }
    }
};

juce::StringPairArray kind (const char* value)
{
    juce::StringPairArray arguments;
    arguments.set ("kind", value);
    return arguments;
}

TEST_F (RestyleOnce, StylesEqualThoseOfRestylingEachChangedComponentWithItsSubtree)
{
    Row once, eachOne;
    for (auto* r : { &once, &eachOne })
    {
        // Script values set since the last restyle: the row's visibility survives, the
        // others' give way to their classes.
        r->row->describedStyle.visible.setValue (false);
        r->cell->describedStyle.visible.setValue (true);
        r->leaf->describedStyle.visible.setValue (true);
    }

    for (const auto* value : { "dark", "light", "dark" })
    {
        SCOPED_TRACE (value);
        {
            SheetsHost host (sheets);
            ASSERT_TRUE (once.row->applyTemplateArguments (kind (value)));
            EXPECT_EQ (host.calls, juce::StringArray ("reapply row"));
        }
        applyRestylingEachChangedComponent (eachOne, kind (value));

        const auto a = once.postOrder(), b = eachOne.postOrder();
        for (size_t i = 0; i < a.size(); ++i)
        {
            SCOPED_TRACE (a[i]->getComponentID().toStdString());
            EXPECT_EQ (setProperties (a[i]->describedStyle), setProperties (b[i]->describedStyle));
            EXPECT_TRUE (a[i]->describedStyle == b[i]->describedStyle);
        }
    }
    EXPECT_FALSE (once.row->describedStyle.visible.getValue()) << "the row kept its own visibility";
    EXPECT_TRUE (once.row->describedStyle.visible.isSet);
    EXPECT_FALSE (once.cell->describedStyle.visible.isSet) << "the cell's gave way to its class";
    EXPECT_FALSE (once.leaf->describedStyle.visible.getValue());
    EXPECT_EQ (once.leaf->describedStyle.height.getValue(), 12);
    EXPECT_EQ (once.cell->describedStyle.width.getValue(), 60);
}

TEST_F (RestyleOnce, EachWidgetTakesItsStyleOnceAndEveryChangedComponentIsTold)
{
    Row r;
    juce::StringArray events;
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    for (auto* component : r.postOrder())
    {
        listeners.push_back (std::make_unique<RecordingListener> (events, component->getComponentID()));
        component->addListener (listeners.back().get());
    }
    for (auto& log : r.logs)
        log->calls.clear();

    SheetsHost host (sheets);
    ASSERT_TRUE (r.row->applyTemplateArguments (kind ("dark")));

    for (size_t i = 0; i < r.logs.size(); ++i)
        EXPECT_EQ (r.logs[i]->calls.joinIntoString ("|"), "applyStyle now") << "widget " << i;
    // Each widget's style applied tells its component's listeners; then each changed
    // component is told in the order its arguments changed it.
    EXPECT_EQ (events, juce::StringArray ({ "row StyleChanged", "cell StyleChanged", "group StyleChanged",
                                            "leaf StyleChanged", "cell StyleChanged", "leaf StyleChanged",
                                            "group StyleChanged", "row StyleChanged" }));

    events.clear();
    host.calls.clear();
    EXPECT_FALSE (r.row->applyTemplateArguments (kind ("dark")));
    EXPECT_TRUE (host.calls.isEmpty());
    EXPECT_TRUE (events.isEmpty());
}

TEST_F (RestyleOnce, ArgumentsAppliedToAChildRestyleOnlyItsSubtree)
{
    Row r;
    SheetsHost host (sheets);
    ASSERT_TRUE (r.group->applyTemplateArguments (kind ("light")));
    EXPECT_EQ (host.calls, juce::StringArray ("reapply group"));
    EXPECT_EQ (r.leaf->describedStyle.height.getValue(), 14);
    EXPECT_FALSE (r.cell->describedStyle.color.isSet) << "outside the subtree nothing is restyled";
}
} // namespace layout_component_restyle_test
