/*
 * Shows one pack and follows two sources of change, its download in the store and the shared
 * preview player. Download reports arrive on pool threads, are filtered by product id and stamped
 * with the time under the lock, then applied in order on the message thread, where applyState
 * picks the button's display and the time estimate. Player callbacks reach every listening row, so
 * each compares the player's media path with its own preview address. setProduct moves the row to
 * another pack and must reset both sides.
 */
#include "packs/storeui/StorePackListCell.h"

#include "packs/storeui/StorePictures.h"
#include "packs/store/StoreSettings.h"

#include <iomanip>
#include <locale>
#include <numeric>
#include <sstream>

namespace quelbrane_engine
{
namespace
{
// The store's states are exact sentinels (1.0, -2.0, -3.0, -1.0), never results of arithmetic.
bool sameValue (double a, double b) noexcept
{
    return ! (a < b) && ! (b < a);
}
} // namespace

StorePackListCell::ActionButton::ActionButton() : StoreGenericButton (TRANS ("DOWNLOAD")) {}

void StorePackListCell::ActionButton::setProgress (double fraction)
{
    if (sameValue (fraction, progress))
        return;
    progress = fraction;
    repaint();
}

int StorePackListCell::ActionButton::getPreferredWidth() const
{
    // The width follows the text, so a new text needs a new layout; showDisplay calls resized for
    // that.
    return juce::Font (15.0f).getStringWidth (getButtonText()) + 20;
}

void StorePackListCell::ActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    StoreGenericButton::paintButton (g, highlighted, down);
    if (progress < 0.0)
        return;
    const auto bar = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    // The fill starts 2 pixels inside the plate: a button 100 wide has a bar of 96, and progress
    // 0.25 fills 24 of it.
    g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * (float) juce::jlimit (0.0, 1.0, progress)), 4.0f);
}

//==============================================================================
StorePackListCell::StorePackListCell (Store& storeToUse, StorePreview* previewPlayer)
    : store (storeToUse), preview (previewPlayer)
{
    look.setColour (juce::Label::textColourId, juce::Colours::white);
    setLookAndFeel (&look);

    playImage = StorePictures::play();
    stopImage = StorePictures::stop();
    tempoIcon = StorePictures::tempo();
    keyIcon = StorePictures::key();
    showPlayImage (false);
    playButton.addListener (this);
    playButton.setEnabled (false);
    addAndMakeVisible (playButton);
    addAndMakeVisible (artwork);

    titleLabel.setFont (juce::Font (16.0f));
    descriptionLabel.setFont (juce::Font (14.0f));
    for (auto* label : { &titleLabel, &descriptionLabel, &tempoLabel, &keyLabel })
    {
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    for (auto* label : { &descriptionLabel, &tempoLabel, &keyLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (greyText));

    actionButton.addListener (this);
    addAndMakeVisible (actionButton);

    // Listening starts once the child components are set up, as the store may report from its pool
    // threads from here on.
    store.addListener (this);
    if (preview != nullptr)
        preview->addListener (this);
}

StorePackListCell::~StorePackListCell()
{
    // The store first: once it returned no pool thread is in this row.
    store.removeListener (this);
    cancelPendingUpdate();
    if (preview != nullptr)
    {
        // A row that is deleted while the player holds its preview stops the playback; another
        // row's preview plays on.
        if (previewAddress.isNotEmpty() && preview->getMediaPath() == previewAddress)
            preview->setPlaying (false);
        preview->removeListener (this);
    }
    // The look is a member and is destroyed before the Component base, so the base must let go of
    // it here.
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String StorePackListCell::formatTempo (double bpm)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point a "." whatever the system's settings: 120.0 gives
    // "120", 92.5 gives "92.5" and 123.4567 gives "123.457".
    text.imbue (std::locale::classic());
    text << std::setprecision (6) << bpm;
    return juce::String (text.str());
}

juce::String StorePackListCell::makePreviewAddress (const juce::String& previewUrl, const juce::String& id)
{
    // The id is a query value: escaped, so an id with "&", "#" or blanks cannot change the query.
    return previewUrl + (previewUrl.containsChar ('?') ? "&productID=" : "?productID=") + juce::URL::addEscapeChars (id, true);
}

void StorePackListCell::setProduct (const Inapplist::Product& product)
{
    // The list box refreshes its rows often; returning here keeps a running download's rates and
    // display from being reset each time.
    if (product.productId == productId)
        return;

    productId = product.productId;
    previewAddress = makePreviewAddress (product.preview, productId);
    playButton.setEnabled (preview != nullptr && StoreSettings::isAcceptableAddress (previewAddress));
    artwork.setURL (StoreSettings::isAcceptableAddress (product.artwork272) ? juce::URL (product.artwork272) : juce::URL(), {});

    titleLabel.setText (product.title, juce::dontSendNotification);
    descriptionLabel.setText (product.shortDescription, juce::dontSendNotification);
    keyLabel.setText (product.key, juce::dontSendNotification);
    tempoLabel.setText (formatTempo (product.bpm), juce::dontSendNotification);

    {
        // The id and the queue change together, so no report for the former product is left to be
        // applied to the new one. This comes before the store's state is read below: a change that
        // falls in between is then queued instead of lost.
        const juce::ScopedLock held (reportLock);
        listenedId = productId;
        reports.clear();
    }
    downloading = false;
    hasLastReport = false;
    rates.clear();
    actionButton.setTooltip ({});
    applyState (productId.isEmpty() ? Store::none : store.getDownloadState (productId), 0.0);

    if (preview != nullptr)
    {
        // A reused row may have become the one whose preview is playing, or ceased to be it, so
        // the player's present state is applied at once.
        previewPlayingChanged (*preview, preview->isPlaying());
        previewPositionChanged (*preview, preview->getMediaProgress());
    }
    resized();
    repaint();
}

//==============================================================================
// Pool threads: only the report is kept; the row shows it on the message thread.
void StorePackListCell::downloadStateChanged (Store&, const juce::String& id, double value)
{
    {
        const juce::ScopedLock held (reportLock);
        // The comparison uses listenedId, which the lock guards; productId belongs to the message
        // thread.
        if (id != listenedId)
            return;
        // The time is taken on arrival, because reports handled together later would otherwise
        // seem to have come at the same moment.
        reports.push_back ({ value, core::TimerSource::getCurrent().getMillisecondCounterHiRes() });
    }
    triggerAsyncUpdate();
}

void StorePackListCell::handleAsyncUpdate()
{
    std::vector<Report> heard;
    {
        const juce::ScopedLock held (reportLock);
        heard.swap (reports);
    }
    // Every report is applied, not just the last: skipping the import between two values of 1.0
    // would leave the row at 100% instead of "OPEN".
    for (const auto& report : heard)
        applyState (report.value, report.atMs);
}

void StorePackListCell::applyState (double value, double atMs)
{
    if (sameValue (value, Store::importing))
    {
        downloading = false;
        showDisplay (DownloadDisplay::importing, -1.0);
    }
    else if (sameValue (value, Store::queued))
    {
        showDisplay (DownloadDisplay::queued, -1.0);
    }
    else if (value >= 0.0 && (value < 1.0 || downloading))
    {
        // 1.0 is both the last fraction of a download and "installed"; only the -2.0 of the
        // import between them tells them apart.
        if (! downloading)
        {
            downloading = true;
            hasLastReport = false;
            rates.clear();
        }
        showDisplay (DownloadDisplay::progress, value);
        estimateRemaining (value, atMs);
    }
    else if (sameValue (value, Store::installed))
    {
        showDisplay (DownloadDisplay::installed, -1.0);
    }
    else
    {
        // Any value not matched above offers the download again.
        downloading = false;
        showDisplay (DownloadDisplay::download, -1.0);
    }
}

void StorePackListCell::showDisplay (DownloadDisplay newDisplay, double fraction)
{
    display = newDisplay;
    switch (newDisplay)
    {
        case DownloadDisplay::download: actionButton.setButtonText (TRANS ("DOWNLOAD")); break;
        case DownloadDisplay::queued: actionButton.setButtonText (TRANS ("QUEUED")); break;
        case DownloadDisplay::importing: actionButton.setButtonText (TRANS ("IMPORTING")); break;
        case DownloadDisplay::installed: actionButton.setButtonText (TRANS ("OPEN")); break;
        case DownloadDisplay::progress:
            // A fraction of 0.456 is written as "46%"; the limit keeps the text between 0% and
            // 100%.
            actionButton.setButtonText (juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * 100.0)) + "%");
            break;
    }
    actionButton.setProgress (newDisplay == DownloadDisplay::progress ? fraction : -1.0);
    if (newDisplay != DownloadDisplay::progress)
        actionButton.setTooltip ({});
    resized();
    actionButton.repaint();
}

void StorePackListCell::estimateRemaining (double fraction, double atMs)
{
    if (hasLastReport)
    {
        const double seconds = (atMs - lastReportMs) / 1000.0;
        // Two reports with the same time give no rate, which avoids a division by zero.
        if (seconds > 0.0)
        {
            rates.push_back ((fraction - lastFraction) / seconds);
            // Only the latest ten rates count, so the estimate follows changes in speed.
            if ((int) rates.size() > averagedRates)
                rates.pop_front();
        }
    }
    hasLastReport = true;
    lastFraction = fraction;
    lastReportMs = atMs;

    // Example: 0.20 at 1000 ms, 0.25 at 2000 ms and 0.35 at 3000 ms give rates of 0.05 and 0.10
    // per second, on average 0.075, so the remaining 0.65 takes about 8.7 seconds. An average of
    // zero or less gives no estimate and clears the tooltip.
    const double average = rates.empty() ? 0.0 : std::accumulate (rates.begin(), rates.end(), 0.0) / (double) rates.size();
    if (average > 0.0)
        actionButton.setTooltip (juce::RelativeTime::seconds ((1.0 - fraction) / average).getDescription (TRANS ("Waiting"))
                                 + TRANS (" remaining"));
    else
        actionButton.setTooltip ({});
}

//==============================================================================
void StorePackListCell::buttonClicked (juce::Button* button)
{
    if (button == &actionButton)
    {
        // The request is the same whatever the button shows; the store is given only the product
        // id.
        if (productId.isNotEmpty())
            store.requestProduct (productId);
        return;
    }
    if (button != &playButton || preview == nullptr || ! StoreSettings::isAcceptableAddress (previewAddress))
        return;
    // If the player already holds this row's preview, the click toggles it; otherwise it loads
    // this one. The image is not changed here but in previewPlayingChanged.
    if (preview->getMediaPath() == previewAddress)
        preview->setPlaying (! preview->isPlaying());
    else
        preview->loadAndPlay (previewAddress);
}

bool StorePackListCell::isPreviewOfThisRow (const StorePreview& player) const
{
    // A row that has no product yet has an empty address, which must not match a player with an
    // empty path.
    return previewAddress.isNotEmpty() && player.getMediaPath() == previewAddress;
}

void StorePackListCell::previewPlayingChanged (StorePreview& player, bool playing)
{
    showPlayImage (playing && isPreviewOfThisRow (player));
    repaint();
}

void StorePackListCell::previewPositionChanged (StorePreview& player, double position)
{
    if (isPreviewOfThisRow (player))
    {
        previewProgress = juce::jlimit (0.0, 1.0, position);
        repaint();
    }
    else if (previewProgress != 0.0)
    {
        previewProgress = 0.0;
        repaint();
    }
}

void StorePackListCell::previewLoadingChanged (StorePreview& player, bool loading)
{
    if (loading && isPreviewOfThisRow (player))
    {
        previewLoading = true;
        playButton.setVisible (false);
        loadingTimer.startTimer (loadingIntervalMs);
    }
    else if (! loading && previewLoading)
    {
        previewLoading = false;
        playButton.setVisible (true);
        loadingTimer.stopTimer();
    }
    repaint();
}

void StorePackListCell::showPlayImage (bool stop)
{
    showingStop = stop;
    playButton.setImages (stop ? stopImage.get() : playImage.get());
}

//==============================================================================
void StorePackListCell::paint (juce::Graphics& g)
{
    if (tempoIcon != nullptr)
        tempoIcon->drawWithin (g, tempoIconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    if (keyIcon != nullptr)
        keyIcon->drawWithin (g, keyIconArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);

    // The hidden play button keeps its bounds, and the animation takes its place there.
    if (previewLoading)
        getLookAndFeel().drawSpinningWaitAnimation (g, juce::Colours::white, playButton.getX(), playButton.getY(),
                                                    playButton.getWidth(), playButton.getHeight());

    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (lineColour).withAlpha (0.3f));
    g.fillRect (0, h - 1, w, 1);
    if (showingStop)
    {
        g.setColour (juce::Colours::white);
        // The progress line lies just above the separator: at a width of 400 and progress 0.25 it
        // is 100 pixels long.
        g.fillRect (0, h - 2, juce::roundToInt (w * previewProgress), 1);
    }
}

void StorePackListCell::resized()
{
    const int w = getWidth(), h = getHeight();
    // Example for a row of 500 by 80: c is 50, d 25, f 17 and W 420. The play button starts at 15,
    // the artwork covers 50 to 100 and the text starts at x0, 110.
    const int c = juce::roundToInt (h - 30.0);
    const int d = juce::roundToInt (c * 0.5);
    const int f = juce::roundToInt (c / 3.0);
    const int W = juce::roundToInt (w - 30.0) - c;
    const int x0 = c + d + 35;
    const int iconHeight = juce::roundToInt (f * 9.0 / 10.0);

    playButton.setBounds (15, 15, d, c);
    artwork.setBounds (d + 25, 15, c, c);
    // The 110 taken off the title holds the tempo and key columns, 20 + 35 for each; in the
    // example they run from 310 to 420, where the description ends too.
    titleLabel.setBounds (x0, 15, W - x0 - 110, f);
    const int x1 = x0 + (W - x0 - 110);
    tempoIconArea = { x1, 15, 20, iconHeight };
    tempoLabel.setBounds (x1 + 20, 15, 35, f);
    keyIconArea = { x1 + 55, 15, 20, iconHeight };
    keyLabel.setBounds (x1 + 75, 15, 35, f);
    descriptionLabel.setBounds (x0, f + 15, W - x0, juce::roundToInt (c * 2.0 / 3.0));

    const int buttonHeight = juce::roundToInt ((c - 10) * 0.5);
    const int buttonWidth = juce::jmax (actionButton.getPreferredWidth(), c);
    const int right = juce::roundToInt (w - 30.0) + 10;
    // The right edge stays at w - 20, so a longer text widens the button to the left. In a row 80
    // high the button is 20 high at y 30, which centres it.
    actionButton.setBounds (right - buttonWidth, juce::roundToInt ((buttonHeight + 10) * 0.5) + 15, buttonWidth, buttonHeight);
}
} // namespace quelbrane_engine
