/*
 * Connects the general list box to one database view: the base class asks for rows, values and
 * drag text through the overrides here, and passes search, sort and filter choices back the same
 * way. In the other direction the view reports changes to this listener, which updates the list.
 */
#include "database/browser/DatabaseViewListBoxComponent.h"

namespace samples
{
DatabaseViewListBoxComponent::DatabaseViewListBoxComponent (DatabaseView& viewToShow)
    : ViewListBoxComponent (sortChoiceWidth, userFilterChoiceWidth), view (viewToShow)
{
    attachModel();
}

DatabaseViewListBoxComponent::~DatabaseViewListBoxComponent()
{
    // Stops the view's notifications before the rows are released, since the view lives on after
    // this object.
    view.removeListener (this);
    releaseRows();
}

int64_t DatabaseViewListBoxComponent::getSelectedRowId() const { return view.getRowId (getSelectedRow()); }

void DatabaseViewListBoxComponent::databaseViewContentChanged (DatabaseView*) { triggerAsyncUpdate(); }

void DatabaseViewListBoxComponent::databaseViewColumnsChanged (DatabaseView*) { updateListContent(); }

int DatabaseViewListBoxComponent::getViewRowCount() { return view.getNumRows(); }

juce::String DatabaseViewListBoxComponent::getViewValue (int row, const juce::String& columnName)
{
    return view.getValue (row, columnName);
}

bool DatabaseViewListBoxComponent::isViewAppFunction (const juce::String& name) { return DatabaseView::isAppFunction (name); }

// Copies the resolved values as strings into the caller's array; when the name is not resolved,
// the array stays as it was.
void DatabaseViewListBoxComponent::resolveViewAppFunction (const juce::String& name, juce::StringPairArray& values)
{
    juce::NamedValueSet resolved;
    if (DatabaseView::resolveAppFunction (name, resolved))
        for (const auto& entry : resolved)
            values.set (entry.name.toString(), entry.value.toString());
}

juce::String DatabaseViewListBoxComponent::describeRows (const juce::Array<int>& rows)
{
    juce::StringArray ids;
    for (auto row : rows)
        ids.add (juce::String (view.getRowId (row)));
    return view.getTableName() + "|" + ids.joinIntoString (", ");
}

void DatabaseViewListBoxComponent::listenToView() { view.addListener (this); }

// The whole search text is passed as one term, so "deep kick" is not split at the space here.
void DatabaseViewListBoxComponent::applySearchText (const juce::String& text) { view.setFilterTerms ({ text }, true); }

void DatabaseViewListBoxComponent::applySort (const juce::String& column, bool ascending)
{
    view.setSort (column, ascending, true);
}

void DatabaseViewListBoxComponent::applyUserFilter (const juce::StringArray& conditions)
{
    view.setUserFilter (conditions, true);
}
} // namespace samples
