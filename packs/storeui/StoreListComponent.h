#pragma once

#include "packs/storeui/StoreGenericButton.h"
#include "packs/store/Store.h"

#include "foundation/core/TimerSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace quelbrane_engine
{
/** A catalogue list with its header, footer and the states of the catalogue's loading: a
    spinning wait while a load runs, a countdown before each of four automatic retries, and
    after the fifth failure in a row an error text with a "Retry" button in place of the list.

    Derived lists give the rows (the list box's model). The store (not owned) outlives the
    list. The catalogue tells the list on its own thread: the list only queues what it heard
    there and carries it out on the message thread, in order. The destructor leaves the
    catalogue, which waits for a call under way, so no call reaches a deleted list. Its two
    timers (the countdown and the busy animation) run on the current timer source.
    Otherwise message thread. */
class StoreListComponent : public juce::Component,
                           public juce::ListBoxModel,
                           private Inapplist::Listener,
                           private juce::AsyncUpdater,
                           private juce::Button::Listener
{
public:
    static constexpr int rowHeight = 80;
    static constexpr int retryTimerId = 0, busyTimerId = 1;
    static constexpr int retryIntervalMs = 1000, busyIntervalMs = 30;
    static constexpr int retrySeconds = 5;
    /** Failures in a row after which no automatic retry follows. */
    static constexpr int maxAutomaticRetries = 4;
    static constexpr juce::uint32 waitColour = 0xff555555;

    StoreListComponent (juce::Component* owner, Store& store);
    ~StoreListComponent() override;

    void setTitles (const juce::String& title, const juce::String& subtitle);
    void setHeader (std::unique_ptr<juce::Drawable> header);
    void setFooter (std::unique_ptr<juce::Component> footer);
    /** Gives the footer (a `ListFooter`) a button; null without such a footer. */
    StoreGenericButton* setFooterButton (const juce::String& text, juce::Button::Listener* listener);

    // The catalogue's states, carried out on the message thread.
    void catalogueLoadStarted();
    void catalogueLoaded();
    void catalogueLoadFailed();

    // ListBoxModel: no rows of its own.
    int getNumRows() override { return 0; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** What is written over the wait animation: the countdown while it runs, else nothing. */
    juce::String getWaitText() const;

    juce::Component* getOwner() const noexcept { return owner; }
    Store& getStore() const noexcept { return store; }
    int getRetryCount() const noexcept { return retryCount; }
    int getRetryCountdown() const noexcept { return countdown; }
    bool isTimerRunning (int timerId) const;
    juce::ListBox& getListBox() noexcept { return listBox; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getSubtitleLabel() noexcept { return subtitleLabel; }
    juce::Label& getErrorLabel() noexcept { return errorLabel; }
    StoreGenericButton& getRetryButton() noexcept { return retryButton; }
    juce::Component* getFooter() const noexcept { return footer.get(); }
    juce::Drawable* getHeader() const noexcept { return header.get(); }

private:
    enum class CatalogueEvent
    {
        started,
        loaded,
        failed
    };

    /** Calls its list back on the timer source's thread. */
    class ListTimer final : public core::PumpedTimer
    {
    public:
        ListTimer (StoreListComponent& list, int timerId) : owner (list), id (timerId) {}
        ~ListTimer() override { stopTimerForGood(); }
        void timerCallback() override { owner.timerCallback (id); }

    private:
        StoreListComponent& owner;
        const int id;
    };

    void inapplistUpdateStarted (Inapplist&) override { queue (CatalogueEvent::started); }
    void inapplistUpdated (Inapplist&) override { queue (CatalogueEvent::loaded); }
    void inapplistUpdateFailed (Inapplist&) override { queue (CatalogueEvent::failed); }
    void queue (CatalogueEvent event);
    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback (int timerId);
    ListTimer& timer (int timerId) noexcept { return timerId == retryTimerId ? retryTimer : busyTimer; }
    void refresh();

    juce::Component* const owner;
    Store& store;
    juce::ListBox listBox;
    std::unique_ptr<juce::Drawable> header;
    juce::Label titleLabel, subtitleLabel;
    std::unique_ptr<juce::Component> footer;
    juce::Label errorLabel;
    StoreGenericButton retryButton;
    int retryCount = 0;
    int countdown = 0;
    ListTimer retryTimer { *this, retryTimerId };
    ListTimer busyTimer { *this, busyTimerId };

    // Written on the catalogue thread, drained on the message thread.
    juce::CriticalSection eventLock;
    std::vector<CatalogueEvent> events;

    JUCE_DECLARE_NON_COPYABLE (StoreListComponent)
};
} // namespace quelbrane_engine
