#pragma once

#include "database/browser/ColumnBrowserComponent.h"
#include "database/browser/DatabaseViewListBoxComponent.h"
#include "database/browser/NavigationSteps.h"

#include <memory>
#include <vector>

namespace samples
{
class Database;
class DatabaseView;

/** The skin widget of the "databaseColumnNavigation" element: a drill-down through the
    sample database. Each "navigationStep" of the element is one column, a database view
    with a list box over it; choosing a row in the current column makes the next column
    list the rows that refer to it (its navigation terms become the row's id; the wildcard
    row lists them all).

        <databaseColumnNavigation id="browser">
          <param name="displayStyle" value="slider"/>
          <navigationStep>
            <param name="tableName" value="samplePacks"/>
            <param name="filterColumn" value="name"/>
            <cellTemplate><block class="row"><text>{{name}}</text></block></cellTemplate>
          </navigationStep>
          ...
        </databaseColumnNavigation>

    The element is read once, when the component factory initialises the widget; the
    views come from the sample collection's database, which must outlive the widget.

    Threads: message thread only. */
class DatabaseColumnNavigationComponent : public ColumnBrowserComponent, public DatabaseViewListBoxComponent::Listener
{
public:
    /** One column: its view (made and deleted by the database) and the list box over it. */
    class ColumnNavigation
    {
    public:
        ColumnNavigation (Database& database, DatabaseView& view);
        /** The list box goes first (it stops listening to the view), then the view. */
        virtual ~ColumnNavigation();

        DatabaseView* view;
        std::unique_ptr<DatabaseViewListBoxComponent> listBox;
        Database* database;

        JUCE_DECLARE_NON_COPYABLE (ColumnNavigation)
    };

    DatabaseColumnNavigationComponent();
    ~DatabaseColumnNavigationComponent() override;

    juce::String getTypeName() const override { return "databaseColumnNavigation"; }
    void initialiseFromElement (const sorvane::LayoutComponentStyle& style, const juce::String& elementText,
                                sorvane::SkinSource* skin, sorvane::ScriptHost* actions,
                                const juce::XmlElement* element) override;

    /** Adds a column for the step; nothing without a database or a cell template. */
    void addColumn (const StepSettings& settings);

    int getNumColumns() const override { return (int) columns.size(); }
    juce::Component* getColumnListBox (int index) const override;
    /** Null out of range. */
    ColumnNavigation* getColumn (int index) const;

    void selectionChanged (DatabaseViewListBoxComponent* listBox) override;

private:
    bool openNextColumn (int index, juce::String& title) override;
    int getColumnRowCount (int index) const override;
    void clearColumnSelection (int index) override;

    Database* database = nullptr;
    std::vector<std::unique_ptr<ColumnNavigation>> columns;

    JUCE_LEAK_DETECTOR (DatabaseColumnNavigationComponent)
};
} // namespace samples
