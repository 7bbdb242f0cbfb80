/*
 * Keeps a list's visible state in step with the loading of its catalogue. What the catalogue
 * reports goes into a locked queue, and an async update replays it on the message thread into the
 * started, loaded and failed handlers. The loaded and failed handlers settle the timers and the
 * failure count first and then call refresh, which derives from them whether the list, the wait or
 * the error shows. One timer counts down to the next automatic load, the other redraws the wait
 * animation.
 */
#include "packs/storeui/StoreListComponent.h"

#include "packs/storeui/ListFooter.h"

namespace quelbrane_engine
{
StoreListComponent::StoreListComponent (juce::Component* ownerComponent, Store& storeToUse)
    : owner (ownerComponent), store (storeToUse), retryButton (TRANS ("Retry"))
{
    listBox.setRowHeight (rowHeight);
    // While this constructor runs, virtual calls reach this class and not a derived one, so the
    // list box sees no rows yet. A derived list calls updateContent once it is built.
    listBox.setModel (this);
    addAndMakeVisible (listBox);

    for (auto* label : { &titleLabel, &subtitleLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    titleLabel.setFont (juce::Font (22.0f));
    titleLabel.setJustificationType (juce::Justification::horizontallyCentred | juce::Justification::bottom);
    subtitleLabel.setFont (juce::Font (14.0f));
    subtitleLabel.setJustificationType (juce::Justification::horizontallyCentred | juce::Justification::top);

    errorLabel.setText (TRANS ("Oops, something went wrong"), juce::dontSendNotification);
    errorLabel.setFont (juce::Font (40.0f));
    errorLabel.setJustificationType (juce::Justification::horizontallyCentred | juce::Justification::top);
    addChildComponent (errorLabel);
    retryButton.addListener (this);
    addChildComponent (retryButton);

    store.getCatalogue().addListener (this);
}

StoreListComponent::~StoreListComponent()
{
    // Leaving the catalogue comes before cancelling the update, since an event queued in between
    // would trigger it again. The model is cleared last, while this object can still answer the
    // list box.
    store.getCatalogue().removeListener (this);
    cancelPendingUpdate();
    retryTimer.stopTimer();
    busyTimer.stopTimer();
    listBox.setModel (nullptr);
}

void StoreListComponent::setTitles (const juce::String& title, const juce::String& subtitle)
{
    titleLabel.setText (title, juce::dontSendNotification);
    subtitleLabel.setText (subtitle, juce::dontSendNotification);
}

void StoreListComponent::setHeader (std::unique_ptr<juce::Drawable> newHeader)
{
    header = std::move (newHeader);
    if (header != nullptr)
    {
        header->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*header);
        // The titles lie over the header picture, so a header set after them has to go behind
        // them.
        header->toBack();
    }
    resized();
}

void StoreListComponent::setFooter (std::unique_ptr<juce::Component> newFooter)
{
    footer = std::move (newFooter);
    if (footer != nullptr)
        addAndMakeVisible (*footer);
    resized();
}

StoreGenericButton* StoreListComponent::setFooterButton (const juce::String& text, juce::Button::Listener* listener)
{
    if (auto* listFooter = dynamic_cast<ListFooter*> (footer.get()))
        return listFooter->setButton (text, listener);
    return nullptr;
}

bool StoreListComponent::isTimerRunning (int timerId) const
{
    return (timerId == retryTimerId ? retryTimer : busyTimer).isTimerRunning();
}

//==============================================================================
// Catalogue thread: nothing of the component is touched here.
void StoreListComponent::queue (CatalogueEvent event)
{
    {
        const juce::ScopedLock held (eventLock);
        events.push_back (event);
    }
    triggerAsyncUpdate();
}

void StoreListComponent::handleAsyncUpdate()
{
    std::vector<CatalogueEvent> heard;
    {
        const juce::ScopedLock held (eventLock);
        // Swapping the queue out keeps the lock short: the handlers lay out components without
        // holding up the catalogue thread. Several events may share one update, so the whole batch
        // is replayed in order.
        heard.swap (events);
    }
    for (const auto event : heard)
    {
        if (event == CatalogueEvent::started)
            catalogueLoadStarted();
        else if (event == CatalogueEvent::loaded)
            catalogueLoaded();
        else
            catalogueLoadFailed();
    }
}

void StoreListComponent::catalogueLoadStarted()
{
    // The list's visibility is left alone here; refresh decides it when the load ends.
    busyTimer.startTimer (busyIntervalMs);
}

void StoreListComponent::catalogueLoaded()
{
    busyTimer.stopTimer();
    retryTimer.stopTimer();
    retryCount = 0;
    refresh();
}

void StoreListComponent::catalogueLoadFailed()
{
    retryTimer.stopTimer();
    ++retryCount;
    countdown = retrySeconds;
    // Failures 1 to 4 each start a new countdown. The fifth makes the count 5, above the limit of
    // 4, so both timers stop and refresh shows the error.
    if (retryCount > maxAutomaticRetries)
    {
        busyTimer.stopTimer();
        retryTimer.stopTimer();
        refresh();
        return;
    }
    // The countdown runs before the list's state is taken, so the list hides while it runs.
    retryTimer.startTimer (retryIntervalMs);
    refresh();
}

void StoreListComponent::timerCallback (int timerId)
{
    if (timerId == retryTimerId)
    {
        // From 5, ticks one second apart give 4, 3, 2, 1 and 0; at 0 the timer stops itself, so
        // each countdown asks for one load.
        --countdown;
        if (countdown <= 0)
        {
            retryTimer.stopTimer();
            store.refreshCatalogue();
        }
    }
    else
    {
        // A load begun with the Retry button still has the error on screen; the first busy tick
        // removes it.
        errorLabel.setVisible (false);
        retryButton.setVisible (false);
    }
    repaint();
}

void StoreListComponent::buttonClicked (juce::Button* button)
{
    if (button != &retryButton)
        return;
    // A manual retry earns a fresh set of automatic ones.
    retryCount = 0;
    store.refreshCatalogue();
}

void StoreListComponent::refresh()
{
    const bool failedForGood = retryCount > maxAutomaticRetries;
    errorLabel.setVisible (failedForGood);
    retryButton.setVisible (failedForGood);
    // This reads the button's visibility set just above and both timers, so callers must start or
    // stop the timers before they call refresh.
    const bool showList = ! retryButton.isVisible() && ! retryTimer.isTimerRunning() && ! busyTimer.isTimerRunning();
    listBox.setVisible (showList);
    if (footer != nullptr)
        footer->setVisible (showList);
    listBox.updateContent();
    resized();
    repaint();
}

//==============================================================================
void StoreListComponent::paint (juce::Graphics& g)
{
    if (! retryTimer.isTimerRunning() && ! busyTimer.isTimerRunning())
        return;
    const int w = getWidth(), h = getHeight();
    // The middle third takes up the rounding: a width of 400 gives x 133 and width 134, leaving
    // 133 on the right.
    getLookAndFeel().drawSpinningWaitAnimation (g, juce::Colour (waitColour), w / 3, h / 3, w - 2 * (w / 3), h - 2 * (h / 3));
    if (const auto text = getWaitText(); text.isNotEmpty())
    {
        g.setColour (juce::Colour (waitColour));
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }
}

juce::String StoreListComponent::getWaitText() const
{
    return retryTimer.isTimerRunning() ? TRANS ("Retrying in ") + juce::String (countdown) + "s" : juce::String();
}

void StoreListComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    int a = 0;
    if (header != nullptr)
    {
        // A picture made from an SVG is as large as its view box says, whatever it draws.
        auto picture = header->getDrawableBounds();
        if (auto* composite = dynamic_cast<juce::DrawableComposite*> (header.get()); composite != nullptr && ! composite->getContentArea().isEmpty())
            picture = composite->getContentArea();
        // The header keeps its picture's proportions over the full width: a picture of 800 by 200
        // in a width of 400 makes it 100 high, with 50 for each title. Without a picture size the
        // height stays 0 and the list starts at the top.
        if (picture.getWidth() > 0.0f && picture.getHeight() > 0.0f)
            a = juce::roundToInt ((float) w / (picture.getWidth() / picture.getHeight()));
        header->setTransformToFit (juce::Rectangle<int> (0, 0, w, a).toFloat(), juce::RectanglePlacement::centred);
    }
    const int titleHeight = juce::roundToInt (a * 0.5);
    titleLabel.setBounds (0, 0, w, titleHeight);
    subtitleLabel.setBounds (0, titleHeight, w, titleHeight);

    // The footer keeps the height it came with; only its width and position are set here.
    const int f = footer != nullptr ? footer->getHeight() : 0;
    listBox.setBounds (0, a, w, h - f - a);
    if (footer != nullptr)
        footer->setBounds (0, h - f, w, f);

    // The error is placed only while visible, which is why refresh sets visibility before it calls
    // resized.
    if (errorLabel.isVisible())
    {
        errorLabel.setBounds (0, a, w, 200);
        retryButton.setBounds (juce::Rectangle<int> (100, 100).withCentre (getLocalBounds().getCentre()));
    }
}
} // namespace quelbrane_engine
