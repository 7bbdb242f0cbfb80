/*
 * Shows one layout component's properties as editable rows and writes edits back. A single table
 * describes each row: its section, its editor, how to read and write the value, and what must
 * follow an edit. The constructor builds the editors from it, showComponent fills them, and an
 * edit returns as a change message to changeListenerCallback, which hands the row to applyRow.
 * Since those messages are asynchronous, pending ones are delivered before the shown component
 * changes and again while the filling flag is still up.
 */
#include "skin/core/LayoutComponentPropertyPanel.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/SkinParameterEditors.h"

#include <functional>

namespace sorvane
{
ComponentTextProperty::ComponentTextProperty (const juce::String& displayName, int maxNumChars)
    : juce::TextPropertyComponent (displayName, maxNumChars, false, true)
{
}

// The text is stored before refresh, which reads the property back to update the editor. An equal
// text sends no message, so refilling a row with what it already shows causes no traffic.
void ComponentTextProperty::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    refresh();
    sendChangeMessage();
}

// Whole steps from -1 to 250. The skew of 0.3 gives small sizes more of the slider's travel: the
// middle of the track stands for about 24, since 0.5 to the power 1/0.3 is about 0.1 of the 251
// wide range.
ComponentFontSizeProperty::ComponentFontSizeProperty (const juce::String& displayName)
    : juce::SliderPropertyComponent (displayName, -1.0, 250.0, 1.0, 0.3, false)
{
}

// Unlike the text row's setText, this sends a change message even when the value is the same.
void ComponentFontSizeProperty::setValue (double newValue)
{
    value = newValue;
    refresh();
    sendChangeMessage();
}

//==============================================================================
namespace property_panel
{
using Style = LayoutComponentStyle;

enum class RowKind
{
    text,
    colour,
    fontSize
};

/** What an applied row asks of the component besides restyling its widget. */
enum class FollowUp
{
    restyle,
    // The value affects size or position, so the component is laid out again after restyling.
    layOut,
    // The displayed bounds were edited directly, so they are applied to the component before
    // restyling, with no layout request.
    placeAsDisplayed
};

// These serve both as section titles and as the keys that findRow compares. The section is needed
// there because "X", "Y", "Width" and "Height" occur in both style sections.
constexpr const char* general = "general";
constexpr const char* action = "action";
constexpr const char* described = "described style";
constexpr const char* displayed = "displayed style";

// One overload for each property type lets styleRow serve them all: the compiler picks the reader
// from the member's type, and a new property type needs an overload here and one of takeText.
juce::String textOf (const LayoutPosition& p) { return juce::String (p.getValue()); }
juce::String textOf (const LayoutInt& p) { return juce::String (p.getValue()); }
juce::String textOf (const LayoutBool& p) { return p.getValue() ? "1" : "0"; }
juce::String textOf (const LayoutString& p) { return p.getValue(); }
juce::String textOf (const LayoutRelativeTo& p) { return p.toString(); }
juce::String textOf (const LayoutPlacement& p) { return p.toString(); }
juce::String textOf (const LayoutRepeatType& p) { return p.toString(); }
juce::String textOf (const LayoutIntArray& p) { return p.toString(); }

// The counterpart of textOf. Most types parse the text with their own reader; a string property
// takes it unchanged.
void takeText (LayoutPosition& p, const juce::String& t) { p.setFromText (t); }
void takeText (LayoutInt& p, const juce::String& t) { p.setFromText (t); }
void takeText (LayoutString& p, const juce::String& t) { p.setValue (t); }
void takeText (LayoutRelativeTo& p, const juce::String& t) { p.setFromText (t); }
void takeText (LayoutPlacement& p, const juce::String& t) { p.setFromText (t); }
void takeText (LayoutRepeatType& p, const juce::String& t) { p.setFromText (t); }
void takeText (LayoutIntArray& p, const juce::String& t) { p.setFromText (t); }

void takeText (LayoutBool& p, const juce::String& t)
{
    // The row shows the flag as 0 or 1, which the flag's own reader would take for key names.
    const auto trimmed = t.trim();
    // Surrounding spaces do not matter here: " 0 " clears the flag. Other text goes untrimmed to
    // the flag's own reader.
    if (trimmed == "1")
        p.setValue (true);
    else if (trimmed == "0")
        p.setValue (false);
    else
        p.setFromText (t);
}
} // namespace property_panel

// What one row is made of. Text rows work through show and take, colour rows through the colour
// member pointer; the font size row uses neither, as fillRow and applyRow go straight to
// fontHeight.
struct LayoutComponentPropertyPanel::RowDescription
{
    const char* section;
    const char* name;
    property_panel::RowKind kind;
    // Read for text rows only; the other kinds pass 0.
    int maxChars;
    property_panel::FollowUp followUp;
    std::function<juce::String (const LayoutComponent&)> show;
    std::function<void (LayoutComponent&, const juce::String&)> take;
    // Must be set for a row of the colour kind, because fillRow and applyRow dereference it
    // without a test.
    LayoutColor LayoutComponentStyle::*colour = nullptr;
};

namespace property_panel
{
using RowDescription = LayoutComponentPropertyPanel::RowDescription;

// Starts with the restyle follow-up; the helpers that need another one change it on the returned
// description.
RowDescription textRow (const char* section, const char* name, int maxChars,
                 std::function<juce::String (const LayoutComponent&)> show,
                 std::function<void (LayoutComponent&, const juce::String&)> take)
{
    return { section, name, RowKind::text, maxChars, FollowUp::restyle, std::move (show), std::move (take) };
}

// Reads and writes a handler's script text directly in the component's string member, with room
// for 1000 characters. The lambdas capture the member pointer and get the component as an
// argument, so they are tied to no particular component.
RowDescription handlerRow (const char* name, juce::String LayoutComponent::*member)
{
    return textRow (action, name, 1000, [member] (const LayoutComponent& c) { return c.*member; },
                    [member] (LayoutComponent& c, const juce::String& t) { c.*member = t; });
}

// Edits one property of the described style. The same member pointer serves reading and writing,
// so a row cannot show one property and change another.
template <typename Property>
RowDescription styleRow (const char* name, Property Style::*member, FollowUp followUp = FollowUp::restyle)
{
    auto description = textRow (described, name, 100, [member] (const LayoutComponent& c) { return textOf (c.describedStyle.*member); },
                         [member] (LayoutComponent& c, const juce::String& t) { takeText (c.describedStyle.*member, t); });
    description.followUp = followUp;
    return description;
}

RowDescription colourRow (const char* name, LayoutColor Style::*member)
{
    // The two empty functions are show and take, which are not called for rows of the colour kind.
    RowDescription description { described, name, RowKind::colour, 0, FollowUp::restyle, {}, {} };
    description.colour = member;
    return description;
}

// Edits the position or size the component is displayed with, leaving the described style alone.
RowDescription displayedRow (const char* name, LayoutTimedPosition LayoutComponentDisplayedStyle::*member)
{
    auto description = textRow (
        displayed, name, 100, [member] (const LayoutComponent& c) { return textOf (c.displayedStyle.*member); },
        [member] (LayoutComponent& c, const juce::String& t) { (c.displayedStyle.*member).setFromText (t); });
    description.followUp = FollowUp::placeAsDisplayed;
    return description;
}

// The table is built on the first call and shared by all panels. It is never changed afterwards,
// which matters because each panel's rows keep pointers to its elements.
const std::vector<RowDescription>& rowDescriptions()
{
    using C = LayoutComponent;
    constexpr auto layOut = FollowUp::layOut;

    // Within a section the rows appear in this order. Adding or removing an entry also means
    // changing numRows, which the constructor compares with the table's size.
    static const std::vector<RowDescription> rowTable {
        textRow (general, "ID", 100, [] (const C& c) { return c.getNameForSaving(); },
                 [] (C& c, const juce::String& t) { c.setName (t); }),
        textRow (general, "text", 100, [] (const C& c) { return c.getText(); },
                 [] (C& c, const juce::String& t) { c.setText (t); }),

        textRow (action, "dataSource", 1000, [] (const C& c) { return c.dataSource; },
                 [] (C& c, const juce::String& t)
                 {
                     // The widget listens to the source the text names, not to the old one.
                     c.unbindDataSource();
                     c.dataSource = t;
                     c.bindDataSource();
                 }),
        textRow (action, "onClick", 1000, [] (const C& c) { return c.onClick.getText(); },
                 [] (C& c, const juce::String& t) { c.onClick.setText (t); }),
        handlerRow ("onDblClick", &C::onDblClick),
        handlerRow ("onMouseEnter", &C::onMouseEnter),
        handlerRow ("onMouseExit", &C::onMouseExit),
        handlerRow ("onMouseDrag", &C::onMouseDrag),
        handlerRow ("onItemDragEnter", &C::onItemDragEnter),
        handlerRow ("onItemDragExit", &C::onItemDragExit),
        handlerRow ("onValueChanges", &C::onValueChanged),
        handlerRow ("onSubmit", &C::onSubmit),
        handlerRow ("onDropped", &C::onDropped),
        handlerRow ("onFileDropped", &C::onFileDropped),

        styleRow ("X", &Style::x, layOut),
        styleRow ("Y", &Style::y, layOut),
        styleRow ("Width", &Style::width, layOut),
        styleRow ("Height", &Style::height, layOut),
        styleRow ("X positioning", &Style::xPositionning, layOut),
        styleRow ("Y positioning", &Style::yPositionning, layOut),
        styleRow ("font family", &Style::fontFamily, layOut),
        RowDescription { described, "font height", RowKind::fontSize, 0, layOut, {}, {} },
        styleRow ("font style", &Style::fontStyle, layOut),
        colourRow ("text color", &Style::color),
        colourRow ("text color (active)", &Style::colorActive),
        colourRow ("text color (disabled)", &Style::colorDisabled),
        styleRow ("text align", &Style::textAlign),
        styleRow ("text elipsis", &Style::textElipsis),
        colourRow ("background color", &Style::backgroundColor),
        colourRow ("background color active", &Style::backgroundColorActive),
        colourRow ("background color gradient", &Style::backgroundColorGradient),
        colourRow ("background color gradient active", &Style::backgroundColorGradientActive),
        styleRow ("background image", &Style::backgroundImage),
        styleRow ("background image active", &Style::backgroundImageActive),
        styleRow ("background image map", &Style::backgroundImageMap),
        styleRow ("background image align", &Style::backgroundAlign),
        styleRow ("background image repeat", &Style::backgroundRepeat),
        colourRow ("border color", &Style::borderColor),
        styleRow ("border top", &Style::borderTop),
        styleRow ("border bottom", &Style::borderBottom),
        styleRow ("border left", &Style::borderLeft),
        styleRow ("border right", &Style::borderRight),
        styleRow ("margin top", &Style::marginTop, layOut),
        styleRow ("margin bottom", &Style::marginBottom, layOut),
        styleRow ("margin left", &Style::marginLeft, layOut),
        styleRow ("margin right", &Style::marginRight, layOut),
        styleRow ("padding top", &Style::paddingTop, layOut),
        styleRow ("padding bottom", &Style::paddingBottom, layOut),
        styleRow ("padding left", &Style::paddingLeft, layOut),
        styleRow ("padding right", &Style::paddingRight, layOut),
        styleRow ("stretch button image", &Style::buttonStretchImage),
        styleRow ("button image map", &Style::buttonMap),
        styleRow ("button slice count", &Style::buttonSliceCount),
        styleRow ("button normal image", &Style::buttonNormal),
        styleRow ("button mask image", &Style::buttonMask),
        styleRow ("stretch over image", &Style::buttonOver),
        styleRow ("stretch down image", &Style::buttonDown),
        styleRow ("stretch down/over image", &Style::buttonDownOver),

        displayedRow ("X", &LayoutComponentDisplayedStyle::xPosition),
        displayedRow ("Y", &LayoutComponentDisplayedStyle::yPosition),
        displayedRow ("Width", &LayoutComponentDisplayedStyle::width),
        displayedRow ("Height", &LayoutComponentDisplayedStyle::height),
    };
    return rowTable;
}

/** The component where its displayed style puts it; a part never laid out keeps its bounds. */
void placeAsDisplayed (LayoutComponent& c)
{
    const auto& d = c.displayedStyle;
    // An unset value falls back to the current one: with only the width set to 200, a component at
    // x 10 stays at 10 and becomes 200 wide. A negative size is raised to 0.
    const auto pick = [] (const LayoutPosition& p, int current) { return p.isSet ? p.getValue() : current; };
    c.setBounds (pick (d.xPosition, c.getX()), pick (d.yPosition, c.getY()), juce::jmax (0, pick (d.width, c.getWidth())),
                 juce::jmax (0, pick (d.height, c.getHeight())));
}
} // namespace property_panel

//==============================================================================
LayoutComponentPropertyPanel::LayoutComponentPropertyPanel()
{
    using namespace property_panel;
    // This order is the order of the sections on the panel, and each index matches the array of
    // the same index in sections.
    const char* sectionNames[] = { general, action, described, displayed };
    juce::Array<juce::PropertyComponent*> sections[4];

    const auto& rowTable = rowDescriptions();
    jassert ((int) rowTable.size() == numRows);
    rows.reserve (rowTable.size());

    for (const auto& description : rowTable)
    {
        // component and broadcaster end up naming the same object through two of its base classes.
        // Both are filled in below, where the concrete type is still known and the conversion is
        // implicit.
        Row row { &description, nullptr, nullptr };
        switch (description.kind)
        {
            case RowKind::text:
            {
                auto* text = new ComponentTextProperty (description.name, description.maxChars);
                row.component = text;
                row.broadcaster = text;
                break;
            }
            case RowKind::colour:
            {
                auto* colour = new ColourPropertyComponent (description.name, false, "000000", "000000");
                row.component = colour;
                row.broadcaster = colour;
                break;
            }
            case RowKind::fontSize:
            {
                auto* slider = new ComponentFontSizeProperty (description.name);
                row.component = slider;
                row.broadcaster = slider;
                break;
            }
        }
        // Attached once, for the panel's life; showing another component only changes the rows'
        // contents.
        row.broadcaster->addChangeListener (this);
        rows.push_back (row);

        // juce::String compares the characters, so the match does not depend on equal literals
        // sharing one address.
        for (int i = 0; i < 4; ++i)
            if (juce::String (description.section) == sectionNames[i])
                sections[i].add (row.component);
    }

    // The panel takes ownership of the editors here; the row list keeps plain pointers to them.
    // The last argument opens the section.
    for (int i = 0; i < 4; ++i)
        addSection (sectionNames[i], sections[i], true);
}

LayoutComponentPropertyPanel::~LayoutComponentPropertyPanel()
{
    // The listeners come off while the editors still exist, since clearing the panel deletes them.
    for (auto& row : rows)
        row.broadcaster->removeChangeListener (this);
    // The sections delete the rows: gone before the row list that points at them.
    juce::PropertyPanel::clear();
}

juce::PropertyComponent* LayoutComponentPropertyPanel::findRow (const juce::String& sectionName, const juce::String& rowName) const
{
    for (auto& row : rows)
        if (sectionName == row.description->section && rowName == row.description->name)
            return row.component;
    return nullptr;
}

void LayoutComponentPropertyPanel::showComponent (LayoutComponent* component)
{
    // The order matters: pending edits go out while shown still names the old component and
    // filling is off, so they are applied to it. A null argument ends there, and the rows keep the
    // texts they had.
    JUCE_ASSERT_MESSAGE_THREAD
    // An edit still on its way was made for the component shown until now.
    deliverPendingChanges();
    shown = component;
    if (component == nullptr)
        return;

    // Filling sends change messages like typing does; heard now, while filling, they write
    // nothing back, so the component's style keeps its own units.
    const juce::ScopedValueSetter<bool> fillingNow (filling, true);
    for (auto& row : rows)
        fillRow (row, *component);
    // Has to happen before fillingNow leaves its scope. A message arriving later would pass for an
    // edit, and applyRow would write the displayed value back and restyle the component.
    deliverPendingChanges();
}

LayoutComponent* LayoutComponentPropertyPanel::getShownComponent() const noexcept { return shown.getComponent(); }

// Only forgets the component: the rows stay, with their last contents, and a change message
// arriving later finds nothing to edit. The base class function of the same name, which removes
// the sections, is called by the destructor.
void LayoutComponentPropertyPanel::clear()
{
    shown = nullptr;
}

// dispatchPendingMessages calls the listeners synchronously if a message is waiting and does
// nothing otherwise, so calling this with no edits pending has no effect.
void LayoutComponentPropertyPanel::deliverPendingChanges()
{
    for (auto& row : rows)
        row.broadcaster->dispatchPendingMessages();
}

// The casts here and in applyRow rely on the constructor having made the editor class that belongs
// to each kind; a new kind needs a case in all three places.
void LayoutComponentPropertyPanel::fillRow (const Row& row, LayoutComponent& component)
{
    using property_panel::RowKind;
    switch (row.description->kind)
    {
        case RowKind::text:
            static_cast<ComponentTextProperty*> (row.component)->setText (row.description->show (component));
            break;
        case RowKind::colour:
            static_cast<ColourPropertyComponent*> (row.component)->setColour ((component.describedStyle.*row.description->colour).getValue());
            break;
        case RowKind::fontSize:
            static_cast<ComponentFontSizeProperty*> (row.component)->setValue ((double) component.describedStyle.fontHeight.getValue());
            break;
    }
}

void LayoutComponentPropertyPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (filling)
        return;
    // Null after clear, or once the component has been deleted; the edit is then dropped.
    auto* component = shown.getComponent();
    if (component == nullptr)
        return;
    // Each broadcaster belongs to one row, so the search ends at the first match.
    for (auto& row : rows)
        if (row.broadcaster == source)
            return applyRow (row, *component);
}

// Writes the edited value, then carries out what the row asks for: displayed bounds first, then
// restyling, then layout. The weak pointer is tested after the write and again after restyling,
// because the reference must not be used once the component is gone.
void LayoutComponentPropertyPanel::applyRow (const Row& row, LayoutComponent& component)
{
    using namespace property_panel;
    // Renaming and new text reach the component's listeners (the scripts), which may delete it.
    const juce::Component::SafePointer<LayoutComponent> target (&component);

    switch (row.description->kind)
    {
        case RowKind::text:
            row.description->take (component, static_cast<ComponentTextProperty*> (row.component)->getText());
            break;
        case RowKind::colour:
            (component.describedStyle.*row.description->colour).setValue (static_cast<ColourPropertyComponent*> (row.component)->getColour());
            break;
        case RowKind::fontSize:
            // The slider moves in whole steps from -1, so a value picked with it loses nothing in
            // the cast: 24.0 becomes 24.
            component.describedStyle.fontHeight.setValue ((int) static_cast<ComponentFontSizeProperty*> (row.component)->getValue());
            break;
    }
    if (target == nullptr)
        return;

    if (row.description->followUp == FollowUp::placeAsDisplayed)
        placeAsDisplayed (component);
    // Runs for each kind of row, handler texts included.
    component.applyStyleToWidget();
    if (target != nullptr && row.description->followUp == FollowUp::layOut)
        component.layOutAfterStyleChange();
}
} // namespace sorvane
