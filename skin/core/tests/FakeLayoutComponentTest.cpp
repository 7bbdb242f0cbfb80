/*
 * Checks that a FakeLayoutComponent owns the widget it wraps, hands it the skin's style of a given
 * name, and enters its addresses in the layout's indexes until it is destroyed. Three situations
 * are covered: no page at all, a page whose skin has the style, and a page without it.
 * StyledWidget records what it was given, and PreviewAliases turns one known text into a canonical
 * address.
 */
#include "skin/core/FakeLayoutComponent.h"

#include "control/aliases/AliasTranslator.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/tests/LayoutPageTestSupport.h"

namespace fake_layout_component_test
{
using sorvane::FakeLayoutComponent;
using sorvane_page_test::LayoutPage;

/** A widget that keeps the style it was initialised with and tells when it goes. */
class StyledWidget final : public juce::Component, public sorvane::ComponentAdditionalBehaviour
{
public:
    // The flag is optional and borrowed; it must outlive the widget, whose destructor writes to
    // it.
    explicit StyledWidget (bool* deletedFlag = nullptr) : deleted (deletedFlag) {}
    ~StyledWidget() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    juce::String getTypeName() const override { return "styled"; }
    void initialiseFromElement (const sorvane::LayoutComponentStyle& style, const juce::String&, sorvane::SkinSource*,
                                sorvane::ScriptHost*, const juce::XmlElement*) override
    {
        // Counted rather than flagged, so that a second initialisation would be noticed.
        ++initialisations;
        backgroundSet = style.backgroundColor.isSet;
    }

    int initialisations = 0;
    bool backgroundSet = false;

private:
    bool* deleted;
};

/** Knows one control, "fam(PreviewPad)[0x1].MediaProgress". */
class PreviewAliases final : public control::AliasTranslator
{
public:
    static constexpr const char* canonical = "@ctl[0x21][0x1][][0x5]";
    // Any other text returns false without touching the address, which is how the unregistered
    // case below comes about.
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override
    {
        return text == "fam(PreviewPad)[0x1].MediaProgress" && address.fromString (canonical);
    }
    juce::String addressToText (const control::ControlAddress&) override { return {}; }
};

class FakeLayoutComponentTest : public LayoutPage
{
protected:
    static std::unique_ptr<FakeLayoutComponent> make (const juce::String& style, StyledWidget*& widget, bool* deleted = nullptr)
    {
        auto made = std::make_unique<StyledWidget> (deleted);
        // Borrowed pointer, taken before the move empties made; it is valid as long as the
        // returned component keeps the widget.
        widget = made.get();
        return std::make_unique<FakeLayoutComponent> (std::move (made), style);
    }
};

TEST_F (FakeLayoutComponentTest, WithoutAPageItOwnsAPlainWidgetAndRegistersNowhere)
{
    // Has to come before make, so that the component finds no page when it is built.
    LayoutPage::deleteAll();
    StyledWidget* widget = nullptr;
    bool deleted = false;
    auto component = make ("horSlider", widget, &deleted);
    EXPECT_EQ (component->getContent(), widget);
    EXPECT_EQ (widget->getParentComponent(), component.get());
    EXPECT_EQ (widget->initialisations, 1);
    EXPECT_FALSE (component->hasSkinStyle());
    component->addFollowedAddress ("fam(PreviewPad)[0x1].MediaProgress");
    component->attachToLayout();
    EXPECT_FALSE (component->isAttached());
    component.reset();
    EXPECT_TRUE (deleted) << "the widget goes with it";
}

TEST_F (FakeLayoutComponentTest, ItTakesTheNamedStyleFollowsItsAddressesAndLeavesTheIndexesWhenItGoes)
{
    PreviewAliases aliases;
    layout().setAliasResolver (&aliases);
    ASSERT_EQ (load (R"x(<page><head><style><horSlider background-color="#ff102030"/></style></head><body>
        <block id="page"/></body></page>)x"),
               0);

    StyledWidget* widget = nullptr;
    auto component = make ("horSlider", widget);
    EXPECT_TRUE (component->hasSkinStyle());
    EXPECT_TRUE (widget->backgroundSet);
    component->addFollowedAddress ("fam(PreviewPad)[0x1].MediaProgress");
    // Unknown to PreviewAliases, so this one must be reported; the address above must not.
    component->addFollowedAddress ("fam(PreviewPad)[0x1].Nothing");
    component->addSetAddress ("fam(PreviewPad)[0x1].MediaProgress");
    component->setClickAddress ("fam(PreviewPad)[0x1].FreePlayPause");
    component->attachToLayout();
    EXPECT_TRUE (component->isAttached());

    EXPECT_TRUE (reported ("Using unregistered control: fam(PreviewPad)[0x1].Nothing", 3));
    EXPECT_FALSE (reported ("Using unregistered control: fam(PreviewPad)[0x1].MediaProgress", 3));
    // The known alias is rebound to its canonical text, where control states find it.
    EXPECT_EQ (component->getFollowedAddresses()[0], PreviewAliases::canonical);
    EXPECT_EQ (component->getSetAddresses()[0], PreviewAliases::canonical);
    const auto following = layout().getComponentsForAddress (PreviewAliases::canonical);
    // One entry, although the component names the address twice, to follow it and to set it.
    ASSERT_EQ (following.size(), 1);
    EXPECT_EQ (following[0], component.get());
    // The click address has no translation and stays filed under its alias text.
    EXPECT_NE (layout().getComponentIndexes().click.alias.find ("fam(PreviewPad)[0x1].FreePlayPause"), nullptr);

    component.reset();
    // An entry left behind would point to a destroyed component.
    EXPECT_TRUE (layout().getComponentsForAddress (PreviewAliases::canonical).isEmpty());
    // The resolver is a local of this test, so the layout must drop its pointer before it goes out
    // of scope.
    layout().setAliasResolver (nullptr);
}

TEST_F (FakeLayoutComponentTest, AStyleTheSkinLacksLeavesTheWidgetsOwnLook)
{
    ASSERT_EQ (load ("<page><body><block id=\"page\"/></body></page>"), 0);
    StyledWidget* widget = nullptr;
    auto component = make ("recordingPlayPausePreview", widget);
    EXPECT_FALSE (component->hasSkinStyle());
    EXPECT_FALSE (widget->backgroundSet);
    // The unique_ptr here ends the component's life, so a parent must not delete it as well.
    EXPECT_FALSE (component->isDeletedWithParent());
}
} // namespace fake_layout_component_test
