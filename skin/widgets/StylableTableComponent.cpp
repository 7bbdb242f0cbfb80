/*
 * Shows the entries of a data source as a table: one row for each entry, one column for each name
 * in the first entry. The element's parameters fill the header and cell styles, and then the table
 * box is made with this object as its model. A change in the source rebuilds the columns if needed
 * and refreshes the rows; while painting, the box asks for cells by row and column id, and the
 * text is read from the source at that moment, so no copy of the data is kept here.
 */
#include "skin/widgets/StylableTableComponent.h"

#include "skin/core/DataSourceBase.h"
#include "skin/core/LayoutManager.h"

namespace sorvane
{
StylableTableComponent::~StylableTableComponent()
{
    // The box goes first: nothing of it may call its model once the model is half gone.
    tableBox.reset();
    if (auto* source = getDataSource())
        source->removeListener (*this);
}

void StylableTableComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&, SkinSource* skin,
                                                    ScriptHost*, const juce::XmlElement* element)
{
    if (element != nullptr)
    {
        auto* manager = LayoutManager::getInstanceWithoutCreating();
        // Both class lists must be in the styles before the box is made, since its header and row
        // heights are taken from them below.
        for (const auto* param : element->getChildWithTagNameIterator ("param"))
        {
            if (manager == nullptr || ! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
                continue;
            const auto name = param->getStringAttribute ("name");
            if (name == "headerClass")
                manager->applyStyleClassList (headerStyle, param->getStringAttribute ("value"));
            else if (name == "cellClass")
                manager->applyStyleClassList (cellStyle, param->getStringAttribute ("value"));
        }
    }

    applyStyle (style, skin, false);
    // A repeated call refreshes the cell look but keeps the existing box, with its columns and
    // heights.
    if (tableBox != nullptr)
        return;

    tableBox = std::make_unique<juce::TableListBox>();
    tableBox->setHeaderHeight (headerStyle.height.getValue());
    tableBox->setRowHeight (cellStyle.height.getValue());
    tableBox->setModel (this);
    addAndMakeVisible (*tableBox);
}

void StylableTableComponent::applyStyle (const LayoutComponentStyle&, SkinSource*, bool)
{
    // The element's own style is not used here; cells take their look from the style that
    // "cellClass" filled.
    cellPainter.applyStyle (cellStyle);
}

void StylableTableComponent::dataSourceChanged (DataSourceBase& source)
{
    // Adding again only records the sender as this table's source: it is a listener already.
    source.addListener (*this, false);
    rebuildColumns (source);
    if (tableBox != nullptr)
        tableBox->updateContent();
}

void StylableTableComponent::dataSourceDeleted (DataSourceBase&)
{
    // The source may answer nothing while it goes; once it has gone this table has none,
    // and the rows it still shows are taken away.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<StylableTableComponent> (this)]
                                     {
                                         // The pointer is null if the table was deleted before
                                         // this message ran.
                                         if (self != nullptr && self->tableBox != nullptr)
                                             self->tableBox->updateContent();
                                     });
}

void StylableTableComponent::rebuildColumns (DataSourceBase& source)
{
    if (tableBox == nullptr)
        return;
    auto& header = tableBox->getHeader();

    juce::StringArray keys;
    // Only the first entry decides the columns. An empty source yields no keys, so columns left
    // from earlier data are removed.
    if (source.getNumEntries() > 0)
        if (const auto first = source.getEntryForReading (0))
            for (int i = 0; i < first->size(); ++i)
                keys.add (first->getName (i).toString());

    juce::StringArray columns;
    for (int i = 0; i < header.getNumColumns (false); ++i)
        columns.add (header.getColumnName (header.getColumnIdOfIndex (i, false)));
    // Kept as they are while the keys stay: the user's widths and column order survive.
    if (columns == keys)
        return;

    header.removeAllColumns();
    // Ids start at 1 because the header reserves 0 for "no column". The id stays with its column
    // when the user drags it: the third key has id 3 and reads value 2 wherever it stands.
    for (int i = 0; i < keys.size(); ++i)
        header.addColumn (keys[i], i + 1, columnWidth, columnMinimumWidth, -1, juce::TableHeaderComponent::defaultFlags);
}

void StylableTableComponent::resized()
{
    if (tableBox != nullptr)
        tableBox->setBoundsInset (juce::BorderSize<int> (0));
}

int StylableTableComponent::getNumRows()
{
    if (auto* source = getDataSource())
        return source->getNumEntries();
    return 0;
}

void StylableTableComponent::paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool)
{
    g.setColour (rowNumber % 2 == 0 ? juce::Colours::white : juce::Colours::black);
    g.fillRect (0, 0, width, height);
}

juce::String StylableTableComponent::getCellText (int rowNumber, int columnId) const
{
    auto* source = getDataSource();
    if (source == nullptr || rowNumber < 0 || columnId < 1)
        return {};
    const auto entry = source->getEntryForReading (rowNumber);
    // Later entries may be shorter than the first: with two values, id 3 gives an empty cell.
    if (! entry || columnId > entry->size())
        return {};
    return entry->getValueAt (columnId - 1).toString();
}

void StylableTableComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // One painter serves all cells, so text and size are set anew before each paint.
    cellPainter.setText (getCellText (rowNumber, columnId), false);
    cellPainter.setSize (width, height);
    cellPainter.paint (g, true, true);
}
} // namespace sorvane
