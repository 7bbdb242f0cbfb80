#pragma once

#include "packs/storeui/MultiLineLabelLookAndFeel.h"
#include "packs/storeui/StoreGenericButton.h"
#include "packs/storeui/StorePreview.h"
#include "packs/store/Store.h"
#include "ui_kit/widgets/ImageURLComponent.h"

#include "foundation/core/TimerSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <memory>
#include <vector>

namespace quelbrane_engine
{
/** One row of the catalogue's pack list: the pack's artwork, title, description, tempo and
    key, a play button for its audio preview and the action button that follows its download
    (download, queued, progress with the time remaining, importing, open).

    The store and the preview player (not owned; the preview may be null: no previews)
    outlive the row. The store tells the row on its pool threads: the row keeps the states
    of its own product under its lock and shows them on the message thread. The destructor
    leaves the store first (which waits for a call under way), so no call reaches a deleted
    row. Pictures come through the artwork component's own thread and previews through the
    player, from addresses `StoreSettings::isAcceptableAddress` takes only.
    Otherwise message thread; the loading animation's timer runs on the current timer source. */
class StorePackListCell : public juce::Component,
                          public Store::StoreItemListener,
                          public StorePreview::Listener,
                          private juce::AsyncUpdater,
                          private juce::Button::Listener
{
public:
    static constexpr juce::uint32 greyText = 0xffd3d3d3;
    static constexpr juce::uint32 lineColour = 0xff555555;
    static constexpr int loadingIntervalMs = 50;
    static constexpr int averagedRates = 10;

    /** What the action button shows. */
    enum class DownloadDisplay
    {
        download,
        queued,
        progress,
        importing,
        installed
    };

    /** The action button: a plain store button whose plate fills from the left as the
        download goes on. */
    class ActionButton final : public StoreGenericButton
    {
    public:
        ActionButton();
        /** Below 0: no progress shown. */
        void setProgress (double fraction);
        double getProgress() const noexcept { return progress; }
        int getPreferredWidth() const;

    private:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        double progress = -1.0;
    };

    StorePackListCell (Store& store, StorePreview* preview);
    ~StorePackListCell() override;

    /** Fills the row from a catalogue product; the product it shows already changes nothing. */
    void setProduct (const Inapplist::Product& product);

    const juce::String& getProductId() const noexcept { return productId; }
    const juce::String& getPreviewAddress() const noexcept { return previewAddress; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }
    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    juce::Label& getKeyLabel() noexcept { return keyLabel; }
    ActionButton& getActionButton() noexcept { return actionButton; }
    juce::DrawableButton& getPlayButton() noexcept { return playButton; }
    kelt::ImageURLComponent& getArtwork() noexcept { return artwork; }
    DownloadDisplay getDownloadDisplay() const noexcept { return display; }
    bool isShowingStop() const noexcept { return showingStop; }
    double getPreviewProgress() const noexcept { return previewProgress; }
    bool isPreviewLoading() const noexcept { return previewLoading; }
    /** Where the tempo and key icons are drawn. */
    juce::Rectangle<int> getTempoIconArea() const noexcept { return tempoIconArea; }
    juce::Rectangle<int> getKeyIconArea() const noexcept { return keyIconArea; }

    /** The tempo as the row writes it: six significant digits, no trailing zeros. */
    static juce::String formatTempo (double bpm);
    /** The preview's address with the product id appended as "productID". */
    static juce::String makePreviewAddress (const juce::String& preview, const juce::String& productId);

    // Store::StoreItemListener (pool threads)
    void downloadStateChanged (Store& store, const juce::String& productId, double value) override;

    // StorePreview::Listener
    void previewPlayingChanged (StorePreview& preview, bool playing) override;
    void previewPositionChanged (StorePreview& preview, double position) override;
    void previewLoadingChanged (StorePreview& preview, bool loading) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class LoadingTimer final : public core::PumpedTimer
    {
    public:
        explicit LoadingTimer (StorePackListCell& c) : cell (c) {}
        ~LoadingTimer() override { stopTimerForGood(); }
        void timerCallback() override { cell.repaint(); }

    private:
        StorePackListCell& cell;
    };

    struct Report
    {
        double value;
        double atMs;
    };

    void handleAsyncUpdate() override;
    void buttonClicked (juce::Button* button) override;
    void applyState (double value, double atMs);
    void showDisplay (DownloadDisplay newDisplay, double fraction);
    void estimateRemaining (double fraction, double atMs);
    void showPlayImage (bool stop);
    bool isPreviewOfThisRow (const StorePreview& preview) const;

    MultiLineLabelLookAndFeel look;
    Store& store;
    StorePreview* const preview;

    juce::String productId, previewAddress;
    kelt::ImageURLComponent artwork { "artwork" };
    juce::DrawableButton playButton { "Play", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Drawable> playImage, stopImage, tempoIcon, keyIcon;
    juce::Label titleLabel, descriptionLabel, tempoLabel, keyLabel;
    ActionButton actionButton;
    juce::Rectangle<int> tempoIconArea, keyIconArea;

    bool showingStop = false;
    bool previewLoading = false;
    double previewProgress = 0.0;
    LoadingTimer loadingTimer { *this };

    DownloadDisplay display = DownloadDisplay::download;
    bool downloading = false;
    double lastFraction = 0.0, lastReportMs = 0.0;
    bool hasLastReport = false;
    std::deque<double> rates;

    // The product the store's threads compare with, and what they reported for it.
    juce::CriticalSection reportLock;
    juce::String listenedId;
    std::vector<Report> reports;

    JUCE_DECLARE_NON_COPYABLE (StorePackListCell)
};
} // namespace quelbrane_engine
