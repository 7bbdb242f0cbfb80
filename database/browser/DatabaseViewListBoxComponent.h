#pragma once

#include "database/browser/ViewListBoxComponent.h"
#include "database/view/DatabaseView.h"

namespace samples
{
/** The list box of the skin's database browser: the rows of one database view as live skin
    components built from a cell template, with an optional header whose search field,
    sort choice and user-filter choice set the view's filter terms, sort and user filter.
    Clicks on rows run the template's "onClick" and "onDblClick" scripts; a drag of rows
    carries the view's table name, "|" and the row ids joined by ", ".

        DatabaseViewListBoxComponent box (*view);
        box.setCellTemplate ("<block class=\"row\" style=\"height:24\">{{name}}</block>");
        box.setSortColumns ({ "Name:name", "BPM:bpm" });
        box.registerWithView();
        box.addListener (&browser);

    The view is not owned and must outlive the list box. Threads: message thread only, where
    the view delivers its notifications; its content changes reach the list through one
    asynchronous update, so several in a row make it read its rows once. */
class DatabaseViewListBoxComponent : public ViewListBoxComponent,
                                     public DatabaseView::Listener,
                                     public ListBoxListeners<DatabaseViewListBoxComponent>
{
public:
    /** Told of selection changes; see ListBoxListeners. */
    using Listener = ListBoxListeners<DatabaseViewListBoxComponent>::Listener;

    /** The width of the sort choice and of the user-filter choice. */
    static constexpr int sortChoiceWidth = 100;
    static constexpr int userFilterChoiceWidth = 60;

    explicit DatabaseViewListBoxComponent (DatabaseView& view);
    ~DatabaseViewListBoxComponent() override;

    DatabaseView& getView() const noexcept { return view; }

    /** The view's id of the selected row; `DatabaseView::noRowId` when none is selected. */
    int64_t getSelectedRowId() const;

    // DatabaseView::Listener
    void databaseViewContentChanged (DatabaseView*) override;
    void databaseViewColumnsChanged (DatabaseView*) override;

private:
    int getViewRowCount() override;
    juce::String getViewValue (int row, const juce::String& columnName) override;
    bool isViewAppFunction (const juce::String& name) override;
    void resolveViewAppFunction (const juce::String& name, juce::StringPairArray& values) override;
    juce::String describeRows (const juce::Array<int>& rows) override;
    void listenToView() override;
    void applySearchText (const juce::String& text) override;
    void applySort (const juce::String& column, bool ascending) override;
    void applyUserFilter (const juce::StringArray& conditions) override;
    void tellSelectionChanged() override { callListeners(); }
    const char* getScriptSourceName() const override { return "DatabaseViewListBoxComponent"; }

    DatabaseView& view;
};
} // namespace samples
