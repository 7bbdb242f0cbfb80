#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/TextPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sorvane
{
/** The skin's "table": the entries of its data source as rows of a table box, one column
    per key of the first entry, in that entry's key order (column id = position + 1). It
    only shows data: no selection, click or control value leaves it, and sorting by a
    header column only moves the header's sort indicator.

    Two style classes given as parameters shape it: "headerClass" gives the header height
    ("height"), "cellClass" the row height ("height") and the look of every cell text. Rows
    are filled alternately white and black, selected or not.

        <table dataSource="data://files/recent">
          <param name="headerClass" value="tableHeader"/>
          <param name="cellClass" value="tableCell"/>
        </table>

    The columns follow the first entry's keys: each data change that finds them different
    rebuilds the header (user widths and order are kept otherwise); a source without
    entries leaves the header without columns.

    Threads: message thread only; its data source announces changes there. */
class StylableTableComponent : public juce::Component,
                               public ComponentAdditionalBehaviour,
                               public juce::TableListBoxModel
{
public:
    static constexpr int columnWidth = 100;
    static constexpr int columnMinimumWidth = 30;

    StylableTableComponent() = default;
    ~StylableTableComponent() override;

    juce::String getTypeName() const override { return "table"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** The cell style goes to the cell painter; the element's own style is not used. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** The source becomes the table's, the columns follow its first entry, rows refresh. */
    void dataSourceChanged (DataSourceBase& source) override;
    /** The rows go once the source is gone. */
    void dataSourceDeleted (DataSourceBase& source) override;

    void resized() override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;

    /** Null before `initialiseFromElement`. */
    juce::TableListBox* getTableBox() const noexcept { return tableBox.get(); }
    /** The text of the cell: the value at position columnId - 1 of the entry; empty without
        a source, past the entry's values or past the entries. */
    juce::String getCellText (int rowNumber, int columnId) const;

private:
    void rebuildColumns (DataSourceBase& source);

    std::unique_ptr<juce::TableListBox> tableBox;
    TextPainter cellPainter;
    LayoutComponentStyle headerStyle;
    LayoutComponentStyle cellStyle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableTableComponent)
};
} // namespace sorvane
