/*
 * Builds a row of linked lists from a skin element and narrows each list by the row chosen in the
 * one before. Reading the element makes one database view and list box per step. A selection
 * change then goes through the base class's navigateFrom, which calls back openNextColumn to set
 * the next view's navigation terms, getColumnRowCount for the panel title and clearColumnSelection
 * for the column left behind. Both the views and the sliding panel refer to things owned
 * elsewhere, so teardown runs from panel to list box to view.
 */
#include "database/browser/DatabaseColumnNavigationComponent.h"

#include "database/core/Collection.h"
#include "database/view/DatabaseView.h"
#include "skin/core/LayoutComponentStyle.h"

namespace samples
{
DatabaseColumnNavigationComponent::ColumnNavigation::ColumnNavigation (Database& owner, DatabaseView& columnView)
    : view (&columnView), database (&owner)
{
}

DatabaseColumnNavigationComponent::ColumnNavigation::~ColumnNavigation()
{
    listBox.reset();
    // The view came from this database's createView(), so it is given back there rather than
    // deleted through the pointer.
    database->deleteView (view);
}

DatabaseColumnNavigationComponent::DatabaseColumnNavigationComponent() = default;

DatabaseColumnNavigationComponent::~DatabaseColumnNavigationComponent()
{
    deleteSlidingPanel();
    // Removes the columns from last to first, an order the vector's own destructor does not
    // promise.
    while (! columns.empty())
        columns.pop_back();
}

void DatabaseColumnNavigationComponent::initialiseFromElement (const sorvane::LayoutComponentStyle& style,
                                                               const juce::String&, sorvane::SkinSource* skin,
                                                               sorvane::ScriptHost*, const juce::XmlElement* element)
{
    // Must come before the steps are read, because addColumn does nothing while the database is
    // null.
    database = Collection::getInstance().getDatabase();
    applyBackgroundColour (style);
    if (element == nullptr)
        return;

    // Children are handled in document order and each list box is placed in the style known by
    // then, so a display style applies to the steps that follow it.
    for (const auto* child : element->getChildIterator())
    {
        if (readDisplayStyle (*child, style, skin))
            continue;
        if (child->hasTagName ("navigationStep"))
            addColumn (StepSettings::read (*child));
    }
}

void DatabaseColumnNavigationComponent::addColumn (const StepSettings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (database == nullptr || settings.cellTemplate.isEmpty())
        return;

    auto* view = database->createView();
    // Wrapped at once, so that the view goes back to the database whenever the column is
    // destroyed.
    auto column = std::make_unique<ColumnNavigation> (*database, *view);

    // The view applies a where query only from its next refresh on, so it is set before the
    // query that refreshes it; the first rows listed already honour it.
    view->setWildcardText (settings.wildcardText);
    view->setWhereQuery (settings.whereQuery);
    view->setQuery (settings.tableName, settings.navigationTerms, settings.navigationColumns, settings.filterTerms,
                    settings.filterColumns, {}, true, settings.joinDirective, settings.distinct,
                    settings.includeWildcardEntry);

    column->listBox = std::make_unique<DatabaseViewListBoxComponent> (*view);
    auto& listBox = *column->listBox;
    listBox.setName (getName() + "-" + settings.tableName);
    listBox.setCellTemplate (settings.cellTemplate);
    listBox.setSortColumns (settings.sortColumns);
    listBox.setUserFilterableColumns (settings.userFilterableColumns);
    listBox.setHeaderVisible (! settings.filterColumns.isEmpty());
    listBox.registerWithView();
    // Tells this component at once; the column is not in the list yet, so that goes nowhere.
    listBox.addListener (this);

    placeListBox (listBox, settings.tableName);
    columns.push_back (std::move (column));
    // placeListBox has already laid out the columns, but without this one, which was not in the
    // list yet. With a third column in a width of 900, the first two get 450 each there and all
    // three get 300 here.
    resized();
}

juce::Component* DatabaseColumnNavigationComponent::getColumnListBox (int index) const
{
    auto* column = getColumn (index);
    return column != nullptr ? column->listBox.get() : nullptr;
}

DatabaseColumnNavigationComponent::ColumnNavigation* DatabaseColumnNavigationComponent::getColumn (int index) const
{
    return index >= 0 && index < (int) columns.size() ? columns[(size_t) index].get() : nullptr;
}

void DatabaseColumnNavigationComponent::selectionChanged (DatabaseViewListBoxComponent* listBox)
{
    // With false, a choice in the last column stops in navigateFrom, which is what lets
    // openNextColumn use index + 1 without a check of its own.
    navigateFrom (listBox, false);
}

bool DatabaseColumnNavigationComponent::openNextColumn (int index, juce::String& title)
{
    auto& column = *columns[(size_t) index];
    const auto rowId = column.listBox->getSelectedRowId();
    // With no row selected, the next column keeps the terms it had and navigateFrom goes no
    // further.
    if (rowId == DatabaseView::noRowId)
        return false;

    const auto filterColumns = column.view->getFilterColumns();
    // The first filter column names the chosen row: "Kicks" there becomes the panel title "Kicks
    // (12)" when the next column lists 12 rows.
    title = filterColumns.isEmpty() ? juce::String() : column.listBox->getSelectedValue (filterColumns[0]);

    // The wildcard row (and any id below it) stands for every row: the next column is not narrowed.
    juce::StringArray terms;
    if (rowId > DatabaseView::wildcardRowId)
        terms.add (juce::String (rowId));
    // Row id 42 gives the single term "42"; the wildcard row gives an empty list. This has to
    // happen before navigateFrom asks for the next column's row count.
    columns[(size_t) index + 1]->view->setNavigationTerms (terms, true);
    return true;
}

int DatabaseColumnNavigationComponent::getColumnRowCount (int index) const
{
    auto* column = getColumn (index);
    return column != nullptr ? column->view->getNumRows() : 0;
}

void DatabaseColumnNavigationComponent::clearColumnSelection (int index)
{
    if (auto* column = getColumn (index))
        column->listBox->clearSelection();
}
} // namespace samples
