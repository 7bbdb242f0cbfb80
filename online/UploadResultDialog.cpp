/*
 * Builds the dialog for one upload result and runs it modally in a window of its own. The
 * constructor turns the result into a message, link buttons, an optional picture and a matching
 * size, and starts a repeating artwork timer when the result names an image address. showInWindow
 * then puts the dialog into a new window and blocks until that window is hidden. The layout and
 * the timer read the result again through the stored pointer, so it has to stay alive as long as
 * the dialog.
 */
#include "online/UploadResultDialog.h"

#include "framework/program/MainWindowMarker.h"
#include "online/Service.h"
#include "online/auth/ServiceInfos.h"

namespace remote_media
{
ResultDialogWindow::ResultDialogWindow (const juce::String& title, juce::Colour background, bool addToDesktop)
    : juce::DialogWindow (title, background, true, addToDesktop)
{
}

void ResultDialogWindow::closeButtonPressed()
{
    setVisible (false);
}

UploadResultDialog::UploadResultDialog (Service* serviceShown, const ServiceInfos* endpointRecord, const UploadResult& shown)
    : title (endpointRecord != nullptr ? endpointRecord->name : juce::String()),
      artwork (new ImageURLComponent ("logo")),
      messageLabel (std::make_unique<juce::Label>()),
      service (serviceShown),
      result (&shown)
{
    artwork->setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    if (endpointRecord != nullptr)
        artwork->setImage (endpointRecord->logo);

    // Called from a constructor, this reaches the version of this class, not an override in a
    // derived class.
    reloadArtwork();

    messageLabel->setText (result->successText.isNotEmpty()
                               ? result->successText
                               : juce::translate ("Your file is available") + juce::translate (":"),
                           juce::dontSendNotification);

    // Keys and values are parallel arrays, so the same index gives a link's text and its address.
    const auto& linkTexts = result->links.getAllKeys();
    const auto& linkAddresses = result->links.getAllValues();

    for (int i = 0; i < linkTexts.size(); ++i)
        links.add (new juce::HyperlinkButton (linkTexts[i], juce::URL (linkAddresses[i])));

    addAndMakeVisible (*artwork);
    addAndMakeVisible (*messageLabel);

    if (result->image.isValid())
    {
        imageView.setImage (result->image);
        addAndMakeVisible (imageView);
    }

    for (auto* link : links)
        addAndMakeVisible (link);

    // An error replaces the message set above and hides the links, which stay in the array and
    // still count towards the height. With message "Denied" and code "403" the untranslated text
    // reads "Completed with error: Denied (code:403)."; without a code only the full stop follows
    // the message.
    if (result->error)
    {
        for (auto* link : links)
            link->setVisible (false);

        messageLabel->setText (juce::translate ("Completed with error") + juce::translate (":") + " " + result->message
                                   + (result->code.isNotEmpty() ? " (code:" + result->code + ")." : juce::String (".")),
                               juce::dontSendNotification);
    }

    // These sums must agree with resized, which setSize triggers, so the children have to exist by
    // now. Two links and a picture 100 high give 100 + 80 + 210 = 390: the message sits at 260,
    // the links at 300 and 340, and the last one ends at 370, leaving a margin of 20.
    const int linkRows = 40 * links.size();
    setSize (300, result->image.isValid() ? result->image.getHeight() + linkRows + 210 : linkRows + 200);

    if (result->imageURL.isNotEmpty())
        startTimer (artworkTimer, artworkReloadMs);
}

UploadResultDialog::~UploadResultDialog()
{
    // The timer stops and the children are detached while the members they use still exist.
    stopTimer (artworkTimer);
    removeAllChildren();
}

void UploadResultDialog::reloadArtwork()
{
    // Without an address there is nothing to fetch, and the logo stays.
    if (result->imageURL.isNotEmpty())
        artwork->setURL (juce::URL (result->imageURL), {});
}

void UploadResultDialog::timerCallback (int timerID)
{
    // The safe pointer is null before the first showInWindow and after the window was deleted, so
    // a tick does nothing then.
    if (timerID == artworkTimer && window != nullptr && artwork->isVisible())
        reloadArtwork();
}

void UploadResultDialog::resized()
{
    const int width = getWidth();
    artwork->setBounds (0, 20, width, 120);

    int y = 150;

    if (result->image.isValid())
    {
        const int imageHeight = result->image.getHeight();
        imageView.setBounds (10, 155, width - 20, imageHeight);
        y = imageHeight + 160;
    }

    messageLabel->setBounds (10, y, width - 20, 30);

    for (int i = 0; i < links.size(); ++i)
        links[i]->setBounds (10, y + 40 + 40 * i, width - 20, 30);
}

bool UploadResultDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    // The window's own title bar and close button must work while the dialog is modal.
    return dynamic_cast<const ResultDialogWindow*> (target) != nullptr;
}

void UploadResultDialog::showInWindow()
{
    if (window != nullptr)
    {
        if (window->isVisible())
            exitModalState (0);

        // Deleting the window, here or at shutdown, clears the safe pointer, so the same window is
        // not deleted twice.
        delete window.getComponent();
    }

    auto* shown = new ResultDialogWindow (title, getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    window = shown;
    // The frame is chosen before the content goes in: switching it afterwards would keep
    // the window's size and stretch the dialog by the difference.
    shown->setUsingNativeTitleBar (true);
    shown->setResizable (false, false);
    // Non-owned content survives the deletion of the window. The true makes the window take its
    // size from the dialog, so the centring below has to come after this call.
    shown->setContentNonOwned (this, true);

    if (auto* mainWindow = program::MainWindowMarker::getMainWindow())
        shown->centreAroundComponent (mainWindow->getTopLevelComponent(), shown->getWidth(), shown->getHeight());
    else
        shown->centreWithSize (shown->getWidth(), shown->getHeight());

    shown->setAlwaysOnTop (true);
    shown->setVisible (true);

    // Hiding the window hides the dialog, which ends this loop.
    runModalLoop();
}
} // namespace remote_media
