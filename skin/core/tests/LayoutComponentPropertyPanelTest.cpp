/*
 * Checks that a property panel shows the values of a layout component and writes edited rows back
 * to it. A table of cases drives one parameterised test through each row: prepare the component,
 * show it, compare the row's text, edit the row, then wait for the component to hold the new
 * value. Edits reach the component through posted change messages, so a test must pump the message
 * queue before it looks at the result, both for changes it expects and for changes it rules out.
 * The remaining tests cover what the table cannot: clearing, switching or deleting the shown
 * component while an edit is pending, the change messages of single row types, and a loaded page
 * whose layout follows the edits.
 */
#include "skin/core/LayoutComponentPropertyPanel.h"

#include "LayoutComponentTestSupport.h"
#include "LayoutPageTestSupport.h"
#include "skin/core/DataSource.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/SkinParameterEditors.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

namespace layout_component_property_panel_test
{
using layout_component_test::RecordingWidget;
using layout_component_test::WidgetLog;
using quelbrane_testing::pumpUntil;
using sorvane::ColourPropertyComponent;
using sorvane::ComponentFontSizeProperty;
using sorvane::ComponentTextProperty;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentPropertyPanel;
using Style = sorvane::LayoutComponentStyle;
using Displayed = sorvane::LayoutComponentDisplayedStyle;

/** Counts the change messages of one broadcaster. */
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++heard; }
    int heard = 0;
};

/** Lets queued messages run; what should not happen has had its chance by then. */
void pumpBriefly()
{
    // A fatal assertion inside a helper returns from the helper only. If the flush fails, the
    // calling test is marked as failed but still runs its remaining checks.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (3));
}

// What a row holds, as one text, whatever its kind.
juce::String rowValue (juce::PropertyComponent* row)
{
    // The kinds are told apart by dynamic_cast, which also gives null for a null row. A failed
    // lookup therefore ends at the placeholder text below and shows up as a readable mismatch
    // instead of a crash.
    if (auto* text = dynamic_cast<ComponentTextProperty*> (row))
        return text->getText();
    if (auto* colour = dynamic_cast<ColourPropertyComponent*> (row))
        return colour->getColour().toString();
    if (auto* slider = dynamic_cast<ComponentFontSizeProperty*> (row))
        return juce::String (slider->getValue());
    return "(no such row)";
}

// Edits a row as its editor would.
void editRow (juce::PropertyComponent* row, const juce::String& value)
{
    // A null row or a row of another kind falls through all three branches and nothing is edited.
    // The edit only starts the change here; the component receives it when the posted message is
    // delivered.
    if (auto* text = dynamic_cast<ComponentTextProperty*> (row))
        text->setText (value);
    else if (auto* colour = dynamic_cast<ColourPropertyComponent*> (row))
        colour->setColour (juce::Colour::fromString (value));
    else if (auto* slider = dynamic_cast<ComponentFontSizeProperty*> (row))
        slider->setValue (value.getDoubleValue());
}

// The test's own reading of what a property holds, independent of the panel's text forms.
template <typename Property>
void fromText (Property& p, const juce::String& t) { p.setFromText (t); }
// Overload resolution prefers this plain function to the template for a LayoutString, whose text
// is taken verbatim rather than parsed. Both forms must stand before style(), because ordinary
// name lookup inside that template sees only what is declared ahead of it, and argument-dependent
// lookup searches the sorvane namespace, not this one.
void fromText (sorvane::LayoutString& p, const juce::String& t) { p.setValue (t); }

// The unit is part of the text so that a value which keeps its number but loses its kind still
// fails: 25 percent reads "25 %", while 25 pixels reads "25 px".
juce::String describe (const sorvane::LayoutPosition& p)
{
    // Indexed directly by getKind(), so the labels must stay in the order of the kind enumerators,
    // and a kind added there needs a label here or the read runs past the end of the array.
    static const char* kinds[] = { "px", "%", "children", "text", "own%", "vw", "vh" };
    return juce::String (p.getValue()) + " " + kinds[p.getKind()];
}
juce::String describe (const sorvane::LayoutInt& p) { return juce::String (p.getValue()); }
juce::String describe (const sorvane::LayoutBool& p) { return p.getValue() ? "true" : "false"; }
juce::String describe (const sorvane::LayoutString& p) { return p.getValue(); }
juce::String describe (const sorvane::LayoutColor& p) { return p.getValue().toString(); }
// Brackets and single spaces make a form of its own, different from the comma-separated text the
// row shows: an edit of "7, 8" is expected to read back as "[7 8]".
juce::String describe (const sorvane::LayoutIntArray& p)
{
    juce::StringArray items;
    for (auto v : p.getValue())
        items.add (juce::String (v));
    return "[" + items.joinIntoString (" ") + "]";
}
// Fallback for property types without an overload above, such as the alignment and positioning
// ones. Being a template, it also wins over an overload that would need a conversion, for instance
// from a derived type to its base.
template <typename Property>
juce::String describe (const Property& p) { return p.toString(); }

//==============================================================================
struct RowCase
{
    // The section and row together name the row to look up. The section matters because "X", "Y",
    // "Width" and "Height" occur under both the described and the displayed style.
    const char* section;
    const char* row;
    // Puts the starting value into the component before the panel shows it, so the row has to pick
    // the value up from there.
    std::function<void (LayoutComponent&)> prepare;
    // The text expected in the row after showing, and the text then typed into it. They are
    // compared and entered in the row's own form, which may lack a unit.
    juce::String shown, edit;
    // Reads the result from the component and never from the row, so a row that merely kept its
    // typed text cannot pass.
    std::function<juce::String (const LayoutComponent&)> read;
    juce::String stored;
};

// Lets a failing parameterised test print its section and row instead of the raw bytes of the
// struct.
std::ostream& operator<< (std::ostream& out, const RowCase& c) { return out << c.section << " / " << c.row; }

// Builds a case for one field of the described style. The member pointer is captured by both
// lambdas, so the field that is prepared is the field that is read back. For Height, "auto" is
// given, the row shows "-1", the edit is "44" and the field must then describe itself as "44 px".
template <typename Property>
RowCase style (const char* row, Property Style::*member, const char* given, const char* shown, const char* edit, const char* stored)
{
    return { "described style", row, [member, given] (LayoutComponent& c) { fromText (c.describedStyle.*member, given); },
             shown, edit, [member] (const LayoutComponent& c) { return describe (c.describedStyle.*member); }, stored };
}

// The edit differs from the start in its alpha digits too, ff against 80, so a row that dropped
// transparency on the way would fail.
RowCase colour (const char* row, sorvane::LayoutColor Style::*member)
{
    return style (row, member, "ff102030", "ff102030", "80aabbcc", "80aabbcc");
}

// Covers handlers that are plain strings. The onClick handler has a case of its own in the table
// because it is an object that also derives argument names from its text.
RowCase handler (const char* row, juce::String LayoutComponent::*member)
{
    return { "action", row, [member] (LayoutComponent& c) { c.*member = "before()"; }, "before()", "after (1)",
             [member] (const LayoutComponent& c) { return c.*member; }, "after (1)" };
}

// Checks two effects of one edit: the stored position and the component's actual bound, joined as
// "64 px at 64". Updating the style without moving the component would leave the second number
// behind.
RowCase displayed (const char* row, sorvane::LayoutTimedPosition Displayed::*member, std::function<int (const LayoutComponent&)> bound)
{
    // The cast selects the LayoutPosition overload of describe. Without it the template would
    // match LayoutTimedPosition exactly and be chosen, giving a text in another form.
    return { "displayed style", row, [member] (LayoutComponent& c) { (c.displayedStyle.*member).setValue (5); }, "5", "64",
             [member, bound] (const LayoutComponent& c) { return describe (static_cast<const sorvane::LayoutPosition&> (c.displayedStyle.*member)) + " at " + juce::String (bound (c)); },
             "64 px at 64" };
}

// The table is shared by the parameterised test and by the test that counts the covered rows. A
// row may appear more than once when several inputs matter: "font height" has an edit of 12.7 that
// must end as 12 px, so the fraction is dropped rather than rounded, and "stretch button image"
// accepts both "1" and "true". Row labels are matched literally, so they follow the panel's
// spelling even where it differs from the field, as with "onValueChanges" for onValueChanged.
const std::vector<RowCase>& rowCases()
{
    // Built on the first call, so the table is ready whenever test registration asks for it, and
    // the returned reference stays valid for the rest of the run.
    static const std::vector<RowCase> cases {
        { "general", "ID", [] (LayoutComponent& c) { c.setName ("play"); }, "play", "stop",
          [] (const LayoutComponent& c) { return c.id.getText() + " " + c.getComponentID() + " " + c.getContent()->getName() + " " + c.getName(); },
          "stop stop stop [stop]" },
        { "general", "text", [] (LayoutComponent& c) { c.setText ("hello"); }, "hello", "bye",
          [] (const LayoutComponent& c) { return c.text + " " + c.getText(); }, "bye bye" },

        { "action", "dataSource", [] (LayoutComponent& c) { c.dataSource = "list://before"; }, "list://before", "list://after",
          [] (const LayoutComponent& c) { return c.dataSource; }, "list://after" },
        { "action", "onClick", [] (LayoutComponent& c) { c.onClick.setText ("play()"); }, "play()", "play ({{pad}})",
          [] (const LayoutComponent& c) { return c.onClick.getText() + " " + c.onClick.getArgumentNames().joinIntoString (","); },
          "play ({{pad}}) pad" },
        handler ("onDblClick", &LayoutComponent::onDblClick),
        handler ("onMouseEnter", &LayoutComponent::onMouseEnter),
        handler ("onMouseExit", &LayoutComponent::onMouseExit),
        handler ("onMouseDrag", &LayoutComponent::onMouseDrag),
        handler ("onItemDragEnter", &LayoutComponent::onItemDragEnter),
        handler ("onItemDragExit", &LayoutComponent::onItemDragExit),
        handler ("onValueChanges", &LayoutComponent::onValueChanged),
        handler ("onSubmit", &LayoutComponent::onSubmit),
        handler ("onDropped", &LayoutComponent::onDropped),
        handler ("onFileDropped", &LayoutComponent::onFileDropped),

        style ("X", &Style::x, "12", "12", "30", "30 px"),
        style ("Y", &Style::y, "50%", "50", "7px", "7 px"),
        style ("Width", &Style::width, "120", "120", "25%", "25 %"),
        style ("Height", &Style::height, "auto", "-1", "44", "44 px"),
        style ("X positioning", &Style::xPositionning, "right", "right", "center", "center"),
        style ("Y positioning", &Style::yPositionning, "bottom", "bottom", "top", "top"),
        style ("font family", &Style::fontFamily, "Arial", "Arial", "Verdana", "Verdana"),
        style ("font height", &Style::fontHeight, "14", "14", "-1", "-1 px"),
        style ("font height", &Style::fontHeight, "14", "14", "12.7", "12 px"),
        style ("font style", &Style::fontStyle, "1", "1", "3", "3"),
        colour ("text color", &Style::color),
        colour ("text color (active)", &Style::colorActive),
        colour ("text color (disabled)", &Style::colorDisabled),
        style ("text align", &Style::textAlign, "center", "center center", "right bottom", "right bottom"),
        style ("text elipsis", &Style::textElipsis, "0", "0", "2", "2"),
        colour ("background color", &Style::backgroundColor),
        colour ("background color active", &Style::backgroundColorActive),
        colour ("background color gradient", &Style::backgroundColorGradient),
        colour ("background color gradient active", &Style::backgroundColorGradientActive),
        style ("background image", &Style::backgroundImage, "a.png", "a.png", "b.svg", "b.svg"),
        style ("background image active", &Style::backgroundImageActive, "on.png", "on.png", "", ""),
        style ("background image map", &Style::backgroundImageMap, "1 2 3", "1, 2, 3", "7, 8", "[7 8]"),
        style ("background image align", &Style::backgroundAlign, "left center", "left center", "fill", "fill"),
        style ("background image repeat", &Style::backgroundRepeat, "repeat-x", "repeat-x", "sliced-y", "sliced-y"),
        colour ("border color", &Style::borderColor),
        style ("border top", &Style::borderTop, "1", "1", "4", "4"),
        style ("border bottom", &Style::borderBottom, "2", "2", "0", "0"),
        style ("border left", &Style::borderLeft, "3", "3", "-1", "-1"),
        style ("border right", &Style::borderRight, "4", "4", "9", "9"),
        style ("margin top", &Style::marginTop, "5", "5", "6", "6"),
        style ("margin bottom", &Style::marginBottom, "6", "6", "7", "7"),
        style ("margin left", &Style::marginLeft, "7", "7", "8", "8"),
        style ("margin right", &Style::marginRight, "8", "8", "9", "9"),
        style ("padding top", &Style::paddingTop, "9", "9", "1", "1"),
        style ("padding bottom", &Style::paddingBottom, "10", "10", "2", "2"),
        style ("padding left", &Style::paddingLeft, "11", "11", "3", "3"),
        style ("padding right", &Style::paddingRight, "12", "12", "4", "4"),
        style ("stretch button image", &Style::buttonStretchImage, "true", "1", "0", "false"),
        style ("stretch button image", &Style::buttonStretchImage, "false", "0", "1", "true"),
        style ("stretch button image", &Style::buttonStretchImage, "false", "0", "true", "true"),
        style ("button image map", &Style::buttonMap, "0 4", "0, 4", "2 3 5", "[2 3 5]"),
        style ("button slice count", &Style::buttonSliceCount, "3", "3", "12", "12"),
        style ("button normal image", &Style::buttonNormal, "n.png", "n.png", "m.png", "m.png"),
        style ("button mask image", &Style::buttonMask, "mask.png", "mask.png", "other.png", "other.png"),
        style ("stretch over image", &Style::buttonOver, "o.png", "o.png", "p.png", "p.png"),
        style ("stretch down image", &Style::buttonDown, "d.png", "d.png", "e.png", "e.png"),
        style ("stretch down/over image", &Style::buttonDownOver, "do.png", "do.png", "dp.png", "dp.png"),

        displayed ("X", &Displayed::xPosition, [] (const LayoutComponent& c) { return c.getX(); }),
        displayed ("Y", &Displayed::yPosition, [] (const LayoutComponent& c) { return c.getY(); }),
        displayed ("Width", &Displayed::width, [] (const LayoutComponent& c) { return c.getWidth(); }),
        displayed ("Height", &Displayed::height, [] (const LayoutComponent& c) { return c.getHeight(); }),
    };
    return cases;
}

/** A layout component holding a widget that logs what it is asked, and a panel. */
class PanelFixture
{
protected:
    // Counts log entries by prefix, so whatever follows "applyStyle" in an entry does not matter.
    // Tests compare the count before and after an action, since setting up and showing may already
    // have logged some.
    int restyles() const
    {
        return (int) std::count_if (log->calls.begin(), log->calls.end(), [] (const juce::String& s) { return s.startsWith ("applyStyle"); });
    }

    // Declared before the component because the component's initializer hands it to the widget.
    // The test and the widget share this one log.
    std::shared_ptr<WidgetLog> log = std::make_shared<WidgetLog>();
    // Declared before the panel, so it is destroyed after it and the panel never outlives this
    // component.
    LayoutComponent component { new RecordingWidget (log), nullptr, nullptr, true };
    LayoutComponentPropertyPanel panel;
};

// The shared state sits in a plain base class so that both this parameterised suite and the
// ordinary Panel suite can use it. Each test gets a fresh component, log and panel.
class PanelRows : public ::testing::TestWithParam<RowCase>, protected PanelFixture
{
};

TEST_P (PanelRows, ShowTheCurrentValueAndWriteAnEditBack)
{
    const auto& c = GetParam();
    // The row is looked up before any component is shown and the same pointer is used afterwards,
    // so showing a component must refill the existing rows, not rebuild them.
    auto* row = panel.findRow (c.section, c.row);
    ASSERT_NE (row, nullptr);

    c.prepare (component);
    panel.showComponent (&component);
    EXPECT_EQ (rowValue (row), c.shown);

    // Taken after preparing and showing, so only style applications caused by the edit are
    // counted.
    const auto before = restyles();
    editRow (row, c.edit);
    // The edit is delivered by a message, hence the wait. If the value never arrives, the failure
    // prints what the component holds instead.
    ASSERT_TRUE (pumpUntil ([&] { return c.read (component) == c.stored; })) << c.read (component);
    EXPECT_EQ (restyles(), before + 1) << "the component applies its style again, once";
}

INSTANTIATE_TEST_SUITE_P (EveryRow, PanelRows, ::testing::ValuesIn (rowCases()),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores and must
                              // be unique. Spaces, slashes and parentheses are stripped, and the
                              // index separates repeated rows: the two font height cases become
                              // describedstyle_fontheight_21 and describedstyle_fontheight_22.
                              auto name = (juce::String (info.param.section) + "_" + info.param.row + "_" + juce::String (info.index))
                                              .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
                              return name.toStdString();
                          });

TEST (PanelLayout, FourOpenSectionsHoldTheSixtyTwoRowsOfTheTable)
{
    LayoutComponentPropertyPanel panel;
    EXPECT_EQ (panel.getSectionNames(), juce::StringArray ({ "general", "action", "described style", "displayed style" }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (panel.isSectionOpen (i)) << i;

    // Pairs of std::string compare by content, so repeated cases collapse: the 65 table entries
    // leave 62 distinct rows. The parameterised test proves that each of them exists, and equality
    // with numRows then shows that none is left out. Adding a row to the panel means adding a case
    // to the table.
    std::set<std::pair<std::string, std::string>> covered;
    for (const auto& c : rowCases())
        covered.insert ({ c.section, c.row });
    EXPECT_EQ ((int) covered.size(), LayoutComponentPropertyPanel::numRows) << "every row has its case";
    EXPECT_EQ (panel.findRow ("general", "nothing"), nullptr);
    EXPECT_EQ (panel.findRow ("action", "ID"), nullptr) << "a row is found in its own section only";
    EXPECT_EQ (panel.findRow ("described style", "text color")->getPreferredHeight(), 25);
}

//==============================================================================
class Panel : public ::testing::Test, protected PanelFixture
{
};

TEST_F (Panel, ShowingAComponentWritesNothingBack)
{
    // A percent width is the telling choice. The row shows a bare "50", and a bare number written
    // back is stored as pixels, so an echo from filling the row would turn 50% into 50 px.
    component.describedStyle.width.setFromText ("50%");
    component.describedStyle.height.setFromText ("auto");
    component.describedStyle.backgroundColor.setValue (juce::Colour (0xff204060));
    const auto styleBefore = component.describedStyle;
    const auto restylesBefore = restyles();

    panel.showComponent (&component);
    EXPECT_EQ (rowValue (panel.findRow ("described style", "Width")), "50");
    pumpBriefly();

    EXPECT_EQ (component.describedStyle, styleBefore) << "the percent and auto sizes keep their units";
    EXPECT_EQ (restyles(), restylesBefore);
}

TEST_F (Panel, AChangeArrivingAfterAClearIsIgnored)
{
    component.describedStyle.marginTop.setValue (3);
    panel.showComponent (&component);
    editRow (panel.findRow ("described style", "margin top"), "20");
    // The edit's message is still queued here. Clearing must cut the link to the component before
    // that message runs, so the margin stays at 3 while the row keeps the typed 20.
    panel.clear();
    EXPECT_EQ (panel.getShownComponent(), nullptr);
    pumpBriefly();

    EXPECT_EQ (component.describedStyle.marginTop.getValue(), 3);
    EXPECT_EQ (rowValue (panel.findRow ("described style", "margin top")), "20") << "only the row changed";
}

TEST_F (Panel, AnEditWithNoComponentChangesOnlyTheRow)
{
    auto* row = panel.findRow ("general", "text");
    editRow (row, "typed");
    pumpBriefly();
    EXPECT_EQ (rowValue (row), "typed");
    // The fixture's component was never given to the panel, so it must be untouched.
    EXPECT_EQ (component.text, "");
}

TEST_F (Panel, AnEditOnItsWayGoesToTheComponentItWasMadeFor)
{
    // This local is destroyed before the fixture's panel, which is still showing it at that
    // moment. The test thus leans on the panel forgetting a deleted component.
    LayoutComponent other (new RecordingWidget(), nullptr, nullptr, true);
    other.describedStyle.paddingLeft.setValue (1);
    component.describedStyle.paddingLeft.setValue (2);

    panel.showComponent (&component);
    editRow (panel.findRow ("described style", "padding left"), "30");
    // Switching happens while the edit of 30 is still queued. Unlike clear(), which drops a
    // pending edit, a switch must hand it to the component it was typed for and then fill the row
    // from the new one. The values 1, 2 and 30 differ so that any mix-up is visible.
    panel.showComponent (&other);
    pumpBriefly();

    EXPECT_EQ (component.describedStyle.paddingLeft.getValue(), 30);
    EXPECT_EQ (other.describedStyle.paddingLeft.getValue(), 1);
    EXPECT_EQ (rowValue (panel.findRow ("described style", "padding left")), "1");
}

TEST_F (Panel, AComponentDeletedWhileShownIsForgotten)
{
    auto doomed = std::make_unique<LayoutComponent> (new RecordingWidget(), nullptr, nullptr, true);
    panel.showComponent (doomed.get());
    editRow (panel.findRow ("general", "ID"), "gone");
    // Deleted with an edit still queued, so the pump below delivers a message whose target no
    // longer exists. The panel has to notice this and report no shown component.
    doomed.reset();
    pumpBriefly();
    EXPECT_EQ (panel.getShownComponent(), nullptr);
}

TEST_F (Panel, MessagesFromOtherBroadcastersAreIgnored)
{
    component.describedStyle.borderTop.setValue (2);
    panel.showComponent (&component);
    const auto before = restyles();
    juce::ChangeBroadcaster stranger;
    // Called directly, not through a posted message, so the effect would be immediate and no
    // pumping is needed before the checks.
    panel.changeListenerCallback (&stranger);
    EXPECT_EQ (restyles(), before);
    EXPECT_EQ (component.describedStyle.borderTop.getValue(), 2);
}

TEST_F (Panel, ANewDataSourceIsListenedTo)
{
    auto& registry = sorvane::DataSourceRegistry::getInstance();
    auto* widget = component.getBehaviour();
    component.dataSource = "panel://first";
    component.bindDataSource();
    // Compares addresses, so the widget must hold the registry's own object for that name. This
    // first binding is made by hand; the later ones must come from the panel's edits.
    ASSERT_EQ (widget->getDataSource(), &registry.getDataSource ("panel://first"));

    panel.showComponent (&component);
    editRow (panel.findRow ("action", "dataSource"), "panel://second");
    ASSERT_TRUE (pumpUntil ([&] { return widget->getDataSource() == &registry.getDataSource ("panel://second"); }));

    // Emptying the row must detach the widget from the second source, not leave it listening to
    // the old one.
    editRow (panel.findRow ("action", "dataSource"), "");
    ASSERT_TRUE (pumpUntil ([&] { return widget->getDataSource() == nullptr; }));
    // The component is unbound before the registry is deleted, so nothing is still attached to a
    // source when the sources go. Deleting the singleton also keeps these entries out of later
    // tests.
    component.unbindDataSource();
    sorvane::DataSourceRegistry::deleteInstance();
}

//==============================================================================
TEST (ComponentTextProperty, TellsOnlyOfATextThatChanged)
{
    ComponentTextProperty row ("name", 10);
    ChangeCounter counter;
    row.addChangeListener (&counter);
    EXPECT_EQ (row.getText(), "");

    row.setText ("a");
    // Dispatching after each call matters: a ChangeBroadcaster merges changes that are still
    // pending into one callback, so without it a count of 1 would not show that the repeated text
    // stayed silent.
    row.dispatchPendingMessages();
    row.setText ("a");
    row.dispatchPendingMessages();
    EXPECT_EQ (counter.heard, 1);
    EXPECT_EQ (row.getText(), "a");
    // The counter is declared after the row and so destroyed first; it is removed here so the row
    // never holds a dangling listener.
    row.removeChangeListener (&counter);
}

TEST (ComponentFontSizeProperty, TellsOfEveryValueEvenTheSameAndKeepsItsRange)
{
    ComponentFontSizeProperty row ("font height");
    ChangeCounter counter;
    row.addChangeListener (&counter);

    row.setValue (12.0);
    row.dispatchPendingMessages();
    row.setValue (12.0);
    row.dispatchPendingMessages();
    // Setting 12 twice is heard twice, in contrast to the text row, which stays silent when its
    // text does not change.
    EXPECT_EQ (counter.heard, 2);
    EXPECT_EQ (row.getValue(), 12.0);

    // The slider is reached as the row's first child, so the check depends on the order in which
    // the row adds its children. The lower limit of -1 is a value the table also stores as a font
    // height.
    auto* slider = dynamic_cast<juce::Slider*> (row.getChildComponent (0));
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getMinimum(), -1.0);
    EXPECT_EQ (slider->getMaximum(), 250.0);
    EXPECT_EQ (slider->getInterval(), 1.0);
    EXPECT_EQ (slider->getValue(), 12.0);
    row.removeChangeListener (&counter);
}

//==============================================================================
// On a loaded page: what the page shows follows the edits.
using sorvane_page_test::LayoutPage;

class PanelOnPage : public LayoutPage
{
protected:
    // The body is 300 by 200 and the block is half as wide and 20 high, so the layout gives it 300
    // * 50% = 150 by 20. Returns null when loading reports anything but 0, which callers must
    // check before using the block.
    LayoutComponent* loadHalfWidthBlock()
    {
        if (load (R"x(<page><head><style><sized width="300" height="200"/><half width="50%" height="20"/></style></head>
                      <body class="sized"><block id="half" class="half"/></body></page>)x")
            != 0)
            return nullptr;
        return find ("half");
    }

    void TearDown() override
    {
        // The panel lets go of its block before the page that holds it is cleared, and the base
        // class tears down last.
        panel.clear();
        layout().clearPage (true, true, true, false);
        LayoutPage::TearDown();
    }

    LayoutComponentPropertyPanel panel;
};

TEST_F (PanelOnPage, APercentWidthStaysPercentWhenShown)
{
    auto* block = loadHalfWidthBlock();
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getWidth(), 150);

    panel.showComponent (block);
    EXPECT_EQ (rowValue (panel.findRow ("described style", "Width")), "50");
    EXPECT_EQ (rowValue (panel.findRow ("displayed style", "Width")), "150");
    // Gives an unwanted write-back time to arrive. It would show as a block 50 pixels wide instead
    // of 150.
    pumpBriefly();

    EXPECT_EQ (block->describedStyle.width.getKind(), sorvane::LayoutPosition::percent);
    EXPECT_EQ (block->describedStyle.width.getValue(), 50);
    EXPECT_EQ (block->getWidth(), 150);
}

TEST_F (PanelOnPage, DescribedPositionAndSizeLayThePageOutAgain)
{
    auto* block = loadHalfWidthBlock();
    ASSERT_NE (block, nullptr);
    panel.showComponent (block);

    // A bare 40 replaces the percentage with pixels, so the block shrinks from 150 to 40 through a
    // new layout pass rather than to 40% of 300, which would be 120.
    editRow (panel.findRow ("described style", "Width"), "40");
    ASSERT_TRUE (pumpUntil ([&] { return block->getWidth() == 40; })) << block->getWidth();
    editRow (panel.findRow ("described style", "X"), "25");
    ASSERT_TRUE (pumpUntil ([&] { return block->getX() == 25; })) << block->getX();
    EXPECT_EQ (block->displayedStyle.width.getValue(), 40) << "the layout pass wrote what it shows";

    // Showing the same component again fills the rows from its present state, after the pass has
    // moved it to 25.
    panel.showComponent (block);
    EXPECT_EQ (rowValue (panel.findRow ("displayed style", "X")), "25");
}

TEST_F (PanelOnPage, DisplayedBoundsMoveTheComponentUntilTheNextPass)
{
    auto* block = loadHalfWidthBlock();
    ASSERT_NE (block, nullptr);
    panel.showComponent (block);

    // Both edits are queued before any message runs, and neither may swallow the other: the bounds
    // go from 0, 0, 150, 20 to 0, 60, 150, 33 with x and width untouched.
    editRow (panel.findRow ("displayed style", "Y"), "60");
    editRow (panel.findRow ("displayed style", "Height"), "33");
    ASSERT_TRUE (pumpUntil ([&] { return block->getBounds() == juce::Rectangle<int> (0, 60, 150, 33); })) << block->getBounds().toString();
    EXPECT_EQ (block->describedStyle.height.getValue(), 20) << "the described style is the skin's still";
}

TEST_F (PanelOnPage, NamingAComponentRenamesItForThePage)
{
    auto* block = loadHalfWidthBlock();
    ASSERT_NE (block, nullptr);
    panel.showComponent (block);
    EXPECT_EQ (rowValue (panel.findRow ("general", "ID")), "half");

    editRow (panel.findRow ("general", "ID"), "renamed");
    // Waits on the component ID, then checks that the content's name and the bracketed component
    // name followed in the same update.
    ASSERT_TRUE (pumpUntil ([&] { return block->getComponentID() == "renamed"; }));
    EXPECT_EQ (block->getContent()->getName(), "renamed");
    EXPECT_EQ (block->getName(), "[renamed]");
}
} // namespace layout_component_property_panel_test
