/*
 * Puts the rows of one files view into the skin list box by answering the hooks its base class
 * calls for row counts, cell values, sorting and drags. Each read goes straight to the view, so no
 * row data is kept here. A change in the view only triggers the base's asynchronous update, which
 * refreshes the list later.
 */
#include "database/browser/FilesViewListBoxComponent.h"

#include "skin/core/LayoutComponent.h"

namespace samples
{
FilesViewListBoxComponent::FilesViewListBoxComponent (FilesView& viewToShow)
    : ViewListBoxComponent (choiceWidth, choiceWidth), view (viewToShow)
{
    attachModel();
}

FilesViewListBoxComponent::~FilesViewListBoxComponent()
{
    // Both steps come before the base destructor: once that runs, the overrides through which the
    // list reads its rows are gone.
    view.removeListener (this);
    releaseRows();
}

int64_t FilesViewListBoxComponent::getSelectedRowId()
{
    const int row = getSelectedRow();
    return row < 0 ? int64_t (-2) : view.getValue (row, "id").getLargeIntValue();
}

void FilesViewListBoxComponent::filesViewContentChanged (FilesView*) { triggerAsyncUpdate(); }

int FilesViewListBoxComponent::getViewRowCount() { return view.getRowCount(); }

juce::String FilesViewListBoxComponent::getViewValue (int row, const juce::String& columnName)
{
    return view.getValue (row, columnName);
}

bool FilesViewListBoxComponent::isViewAppFunction (const juce::String& name) { return FilesView::isAppFunction (name); }

void FilesViewListBoxComponent::resolveViewAppFunction (const juce::String& name, juce::StringPairArray& values)
{
    juce::NamedValueSet resolved;
    // A name that does not resolve leaves the values untouched, so it gets no entry.
    if (FilesView::resolveAppFunction (name, resolved))
        for (const auto& entry : resolved)
            values.set (entry.name.toString(), entry.value.toString());
}

juce::String FilesViewListBoxComponent::describeRows (const juce::Array<int>& rows)
{
    // A file name may hold ", ", "|" and line ends: the paths go as a JSON array.
    juce::StringArray paths;
    for (auto row : rows)
        paths.add (view.getFilePath (row));
    return "filesystem|" + sorvane::LayoutComponent::filePathsText (paths);
}

void FilesViewListBoxComponent::listenToView() { view.addListener (this); }

void FilesViewListBoxComponent::applySort (const juce::String& column, bool ascending)
{
    view.setSort (column, ascending, true);
}
} // namespace samples
