#pragma once

#include "database/browser/BrowserComponents.h"
#include "database/core/Collection.h"
#include "skin/core/tests/LayoutPageTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

// Pages holding the browser elements, over a sample collection of their own.
namespace browser_testing
{
/** The juce list inside a browser list box (it is one of the list box's children). */
inline juce::ListBox* findList (juce::Component& listBox)
{
    if (auto* list = dynamic_cast<juce::ListBox*> (&listBox))
        return list;
    for (auto* child : listBox.getChildren())
        if (auto* list = findList (*child))
            return list;
    return nullptr;
}

/** Selects a row of the list box as a click would (the list tells its model at once). */
inline void selectRow (juce::Component* listBox, int row)
{
    ASSERT_NE (listBox, nullptr);
    auto* list = findList (*listBox);
    ASSERT_NE (list, nullptr);
    list->selectRow (row);
}

inline int selectedRow (juce::Component* listBox)
{
    auto* list = listBox != nullptr ? findList (*listBox) : nullptr;
    return list != nullptr ? list->getSelectedRow() : -2;
}

/** A page test with the browser elements registered and a sample collection whose
    database lives in a temporary folder (opened unless the test closes it). */
class BrowserPage : public sorvane_page_test::LayoutPage
{
protected:
    void SetUp() override
    {
        LayoutPage::SetUp();
        samples::Collection::deleteInstance();
        auto& collection = samples::Collection::getInstance();
        collection.setUserFolder (temp.folder.getChildFile ("user"));
        samples::Edition edition;
        edition.programVersion = "3.2.1";
        collection.setEdition (edition);
        collection.openOrRecover();
        ASSERT_NE (collection.getDatabase(), nullptr);
        samples::registerBrowserComponents();
    }

    void TearDown() override
    {
        LayoutPage::TearDown();
        samples::Collection::deleteInstance();
    }

    static samples::Database& db() { return *samples::Collection::getInstance().getDatabase(); }

    /** The widget of the element with that id, as the given class. */
    template <typename Widget>
    Widget* widget (const juce::String& id) const
    {
        auto* component = find (id);
        return component != nullptr ? dynamic_cast<Widget*> (component->getContent()) : nullptr;
    }

    quelbrane_testing::TempFolder temp;
};

/** A page whose body (400 x 300) holds the given elements. */
inline std::string pageWithBody (const juce::String& body, const juce::String& styles = {})
{
    return (R"x(<page><head><style><sized width="400" height="300"/>)x" + styles + R"x(</style></head>
               <body class="sized">)x" + body + "</body></page>")
        .toStdString();
}
} // namespace browser_testing
