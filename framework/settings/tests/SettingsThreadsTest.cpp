// The settings manager's promise that getValue and setValue work from any thread,
// while the message thread opens and closes preference pages whose editors read,
// write and listen to the same values.

#include "SettingsTestProviders.h"
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using settings::PropertyValue;
using settings::SettingsManager;
using settings_testing::KeyRecorder;
using settings_testing::TableProvider;

namespace
{
bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

/** Counts the changes and enabled-flag changes it hears, and on which thread. */
struct ValueRecorder : settings::PropertyValueListener
{
    void propertyValueChanged (const PropertyValue&, int) override
    {
        ++changes;
        changesOffTheMessageThread += onMessageThread() ? 0 : 1;
    }
    void propertyValueEnabledChanged (const PropertyValue&) override
    {
        ++enabledChanges;
        enabledChangesOffTheMessageThread += onMessageThread() ? 0 : 1;
    }
    std::atomic<int> changes { 0 }, changesOffTheMessageThread { 0 };
    std::atomic<int> enabledChanges { 0 }, enabledChangesOffTheMessageThread { 0 };
};

/** Tells on which threads the manager's settings listeners were called. */
struct ThreadRecorder : settings::SettingsListener
{
    void settingChanged (SettingsManager*, int key) override
    {
        offTheMessageThread += onMessageThread() ? 0 : 1;
        lastKey = key;
        ++calls;
    }
    std::atomic<int> calls { 0 }, offTheMessageThread { 0 }, lastKey { -1 };
};

enum PageKeys
{
    countKey = 1,
    nameKey,
    onKey,
    gainKey,
    recentKey,
    qualityKey
};

/** One setting per editor kind, all on the page "Group". */
TableProvider pageProvider()
{
    TableProvider provider;
    provider.add (countKey, [] (auto& r) {
        r.declare ("count", PropertyValue (0), "Count", "Group", new settings::IntPropertyEditor (0, 1000), 20, {});
    });
    provider.add (nameKey, [] (auto& r) {
        r.declare ("name", PropertyValue ("start"), "Name", "Group", new settings::StringPropertyEditor(), 20, {});
    });
    provider.add (onKey, [] (auto& r) {
        r.declare ("on", PropertyValue (false), "On", "Group", new settings::BoolPropertyEditor ("On", false, false), 20, {});
    });
    provider.add (gainKey, [] (auto& r) {
        r.declare ("gain", PropertyValue (0.5), "Gain", "Group",
                   new settings::DoublePropertyEditor (0.0, 1000.0, 0.0, juce::Slider::LinearBar, juce::Slider::NoTextBox),
                   20, {});
    });
    provider.add (recentKey, [] (auto& r) {
        r.declare ("recent", PropertyValue (settings::StringArrayPropertyValue()), "Recent", "Group",
                   new settings::DefaultPropertyEditor(), 20, {});
    });
    provider.add (qualityKey, [] (auto& r) {
        r.declare ("quality", PropertyValue ("Low"), "Quality", "Group",
                   new settings::ListPropertyEditor (juce::StringArray ("Low", "High")), 20, {});
    });
    return provider;
}

/** What a user does on a page: every editor writes its value once. */
void editEveryRow (settings::PropertyPage& page, int round)
{
    for (int row = 0; row < page.getRowCount(); ++row)
    {
        auto* editor = page.getEditor (row);
        if (auto* slider = dynamic_cast<juce::Slider*> (editor))
            slider->setValue ((double) (round % 900) + 1.0, juce::sendNotificationSync);
        else if (auto* toggle = dynamic_cast<settings::BoolPropertyEditorComponent*> (editor))
            toggle->getButton().triggerClick();
        else if (auto* list = dynamic_cast<settings::ListPropertyEditorComponent*> (editor))
            list->getComboBox().setSelectedId (round % 2 + 1, juce::sendNotificationSync);
        else if (auto* field = dynamic_cast<settings::StringPropertyEditorComponent*> (editor))
        {
            field->getTextEditor().setText (field->getTextEditor().getText() + " edited");
            juce::TextEditor::Listener& asListener = *field;
            asListener.textEditorFocusLost (field->getTextEditor());
        }
    }
}
} // namespace

TEST (SettingsThreads, AListenerThatLeftBeforeAWorkerChangeArrivesIsNotCalled)
{
    SettingsManager manager;
    auto provider = pageProvider();
    manager.addProvider (provider);
    ThreadRecorder delivered;
    manager.addListener (&delivered);

    ValueRecorder leaving;
    auto& value = manager.getEntry (countKey)->getCurrentValue();
    value.addListener (&leaving);

    std::thread worker ([&] { manager.setValue (countKey, PropertyValue (5)); });
    worker.join();
    EXPECT_EQ (manager.getValue (countKey).getInt(), 5);

    // A page closing on the message thread stops listening before the change
    // reaches that thread; afterwards nothing may call it any more.
    value.removeListener (&leaving);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return delivered.calls == 1; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (leaving.changes, 0);
    EXPECT_EQ (delivered.lastKey, countKey);
    EXPECT_EQ (delivered.offTheMessageThread, 0);
    manager.removeListener (&delivered);
}

TEST (SettingsThreads, AWorkerChangeReachesValueListenersOnlyOnTheMessageThread)
{
    SettingsManager manager;
    auto provider = pageProvider();
    manager.addProvider (provider);
    ValueRecorder recorder;
    auto& value = manager.getEntry (nameKey)->getCurrentValue();
    value.addListener (&recorder);

    std::thread worker ([&] {
        manager.setValue (nameKey, PropertyValue ("from the worker"));
        manager.setEnabled (nameKey, false);
    });
    worker.join();

    // Seen at once on every thread, heard only on the message thread.
    EXPECT_EQ (manager.getValue (nameKey).getString(), "from the worker");
    EXPECT_TRUE (manager.isDisabled (nameKey));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return recorder.changes == 1 && recorder.enabledChanges == 1; }));
    EXPECT_EQ (recorder.changesOffTheMessageThread, 0);
    EXPECT_EQ (recorder.enabledChangesOffTheMessageThread, 0);
    value.removeListener (&recorder);
}

TEST (SettingsThreads, AWorkerFloodWaitsAsOneNoticePerValue)
{
    SettingsManager manager;
    auto provider = pageProvider();
    manager.addProvider (provider);
    ValueRecorder recorder;
    auto& value = manager.getEntry (countKey)->getCurrentValue();
    value.addListener (&recorder);

    // The message thread is not pumped while the worker writes: what waits for it must
    // not grow with the number of writes.
    std::thread worker ([&] {
        for (int i = 1; i <= 5000; ++i)
            manager.setValue (countKey, PropertyValue (i));
    });
    worker.join();

    EXPECT_EQ (manager.getValue (countKey).getInt(), 5000);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (3));
    EXPECT_EQ (recorder.changes, 1);
    EXPECT_EQ (manager.getValue (countKey).getInt(), 5000);
    value.removeListener (&recorder);
}

TEST (SettingsThreads, WorkerChangesWhilePagesOpenEditAndCloseEndConsistent)
{
    SettingsManager manager;
    auto provider = pageProvider();
    manager.addProvider (provider);
    ThreadRecorder heard;
    manager.addListener (&heard);
    // Editors append to the text they show, so every text ever stored starts as the worker's do.
    manager.setValue (nameKey, PropertyValue ("worker start"));
    manager.setValue (recentKey, PropertyValue (settings::StringArrayPropertyValue (juce::StringArray ("worker start"))));

    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 }, rounds { 0 };
    std::thread worker ([&] {
        for (int i = 0; ! stop; ++i)
        {
            // Texts of changing lengths, so that every change replaces the held string.
            const auto text = "worker " + juce::String (i) + juce::String::repeatedString ("x", i % 40);
            manager.setValue (nameKey, PropertyValue (text));
            manager.setValue (countKey, PropertyValue (i % 1000));
            manager.setValue (onKey, PropertyValue (i % 2 == 0));
            manager.setValue (gainKey, PropertyValue ((double) (i % 1000) * 0.5));
            manager.setValue (recentKey, PropertyValue (settings::StringArrayPropertyValue (juce::StringArray (text, "b c"))));
            manager.setValue (qualityKey, PropertyValue (i % 2 == 0 ? "High" : "Low"), i % 3 == 0);
            manager.setEnabled (gainKey, i % 5 != 0);

            const auto name = manager.getValue (nameKey).getString();
            const auto recent = manager.getStringArray (recentKey);
            if (! name.startsWith ("worker ") || ! recent.has_value() || ! recent->getArray()[0].startsWith ("worker "))
                ++badReads;
            ++rounds;
            // A short breath per round: without it, on a loaded machine the worker takes
            // the settings lock back-to-back and each page waits seconds for it.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    // Enough rounds on both sides that pages meet the worker's changes many times.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    for (int round = 0; round < 100 || (rounds < 500 && juce::Time::getMillisecondCounter() < deadline); ++round)
    {
        std::unique_ptr<settings::PropertyPage> page (round % 2 == 0 ? manager.createGroupPage ("Group", nullptr, {})
                                                                      : manager.createSearchablePage());
        ASSERT_EQ (page->getRowCount(), 6);
        editEveryRow (*page, round);
        quelbrane_testing::pumpFor (1);
        page.reset();
    }
    stop = true;
    worker.join();

    // The last word of each side is what every later page shows.
    manager.setValue (nameKey, PropertyValue ("final"));
    manager.setEnabled (gainKey, true);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (3));
    std::unique_ptr<settings::PropertyPage> page (manager.createGroupPage ("Group", nullptr, {}));
    auto* field = dynamic_cast<settings::StringPropertyEditorComponent*> (page->getEditor (1));
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getTextEditor().getText(), "final");
    EXPECT_TRUE (page->getEditor (3)->isEnabled());

    EXPECT_EQ (badReads, 0);
    EXPECT_GT (heard.calls, 0);
    EXPECT_EQ (heard.offTheMessageThread, 0);
    page.reset();
    manager.removeListener (&heard);
}
