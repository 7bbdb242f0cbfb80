#pragma once

#include "foundation/core/RefCounted.h"
#include "online/UploadDetails.h"
#include "online/ui/ImageURLComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace remote_media
{
class Service;
class ServiceInfos;

/** The window a result dialog is shown in: its close button (and the escape key) only
    hide it, which ends the dialog's modal loop; the dialog's next `showInWindow` or the
    shutdown deletes it. Message thread. */
class ResultDialogWindow : public juce::DialogWindow, public juce::DeletedAtShutdown
{
public:
    ResultDialogWindow (const juce::String& title, juce::Colour background, bool addToDesktop = true);

    void closeButtonPressed() override;
};

/** What an upload got back, shown to the user: the item's artwork (the service's logo
    until the picture arrives, fetched again every 5 seconds while shown), a line saying
    where the file is or what went wrong, the result's links, and the picture of a result
    that carries one. Built by the service for each delivered result; `result` is the
    service's last result and must outlive the dialog. `endpointRecord` gives the title
    and the logo (none when null). Message thread only. */
class UploadResultDialog : public juce::Component, public juce::MultiTimer
{
public:
    static constexpr int artworkTimer = 0;
    static constexpr int artworkReloadMs = 5000;

    UploadResultDialog (Service* service, const ServiceInfos* endpointRecord, const UploadResult& result);
    ~UploadResultDialog() override;

    /** Shows the dialog in a fresh `ResultDialogWindow` (the previous one is deleted),
        centred around the program's main window (else on the screen), and returns when
        the window was hidden. */
    void showInWindow();

    /** Asks the artwork view to load result.imageURL again. */
    virtual void reloadArtwork();

    void resized() override;
    void timerCallback (int timerID) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;

    juce::String getTitle() const { return title; }
    juce::String getMessageText() const { return messageLabel->getText(); }
    ImageURLComponent& getArtworkView() const noexcept { return *artwork; }
    const juce::OwnedArray<juce::HyperlinkButton>& getLinkButtons() const noexcept { return links; }
    const juce::ImageComponent& getImageView() const noexcept { return imageView; }
    ResultDialogWindow* getWindow() const noexcept { return window.getComponent(); }

private:
    juce::String title;
    core::Ref<ImageURLComponent> artwork;
    juce::OwnedArray<juce::HyperlinkButton> links;
    juce::ImageComponent imageView;
    std::unique_ptr<juce::Label> messageLabel;
    core::Ref<Service> service;
    const UploadResult* result;
    // Deleted at shutdown regardless of the dialog, hence watched rather than owned.
    juce::Component::SafePointer<ResultDialogWindow> window;

    JUCE_DECLARE_NON_COPYABLE (UploadResultDialog)
};
} // namespace remote_media
