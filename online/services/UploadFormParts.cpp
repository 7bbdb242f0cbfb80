/*
 * Supplies the pieces from which upload forms assemble themselves: functions that configure
 * widgets, copy text between editors and details, and open or close the dialog, plus a controller
 * for the artwork area. A form calls the set-up functions with itself as parent and listener, then
 * passes its callbacks on to readFormEdit() and closeForFormButton(), which recognise a widget by
 * its address. The result given to closeFormDialog() comes back out of runFormModal().
 * ArtworkControls keeps no artwork of its own: it changes the shared details, and refresh() brings
 * the preview and buttons into line with them.
 */
#include "online/services/UploadFormParts.h"

#include "foundation/platform/SafeImageLoading.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceInfos.h"
#include "online/ui/ImageURLComponent.h"
#include "online/ui/Artwork.h"

namespace remote_media
{
juce::Colour hintColour()
{
    return juce::Colour::fromRGB (135, 135, 135);
}

void setUpEditor (juce::TextEditor& editor, const juce::String& hint, float fontHeight, bool multiLine)
{
    editor.setTextToShowWhenEmpty (juce::translate (hint), hintColour());
    editor.setFont (juce::Font (fontHeight));
    if (multiLine)
    {
        editor.setMultiLine (true, true);
        editor.setReturnKeyStartsNewLine (true);
    }
}

juce::StringArray readTagsField (juce::TextEditor& editor, int tagLimit, int fixedTagCount)
{
    juce::StringArray pieces;
    const auto text = editor.getText();
    if (text.isNotEmpty())
        pieces.addTokens (text, ",", {});
    // With a limit of 5 and 2 fixed tags, "a,b,c,d" has 4 pieces against 3 places, so "d" is
    // dropped and the editor shows "a,b,c". If the fixed tags alone exceed the limit the
    // difference is negative, and jmax makes the cut start at 0, leaving no pieces.
    if (tagLimit >= 0 && pieces.size() > tagLimit - fixedTagCount)
    {
        // The second argument is a count, not an end index; it may reach past the last piece,
        // which StringArray clips.
        pieces.removeRange (juce::jmax (0, tagLimit - fixedTagCount), pieces.size());
        // Silent, because a notification would lead through the form's listener back into this
        // function.
        editor.setText (pieces.joinIntoString (","), false);
    }
    return pieces;
}

void markRequiredTitle (juce::TextEditor& editor)
{
    if (editor.getText().isEmpty())
    {
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffff0000));
        editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffff0000));
    }
    else
    {
        // The red was stored on the editor itself and would outlast the empty text, so the look's
        // colours are written over it. They are taken from the look, since the editor would answer
        // with its own red. Being copies, they do not follow a later change of look until this
        // runs again.
        auto& look = editor.getLookAndFeel();
        editor.setColour (juce::TextEditor::outlineColourId, look.findColour (juce::TextEditor::outlineColourId));
        editor.setColour (juce::TextEditor::focusedOutlineColourId, look.findColour (juce::TextEditor::focusedOutlineColourId));
    }
}

void setUpFormButtons (juce::Component& form, juce::Button::Listener& listener, const ServiceInfos& infos, juce::Button& logout,
                       juce::Button& ok, juce::Button& cancel)
{
    for (auto* button : { &logout, &ok, &cancel })
    {
        button->setButtonText (juce::translate (button->getName()));
        button->addListener (&listener);
        form.addAndMakeVisible (*button);
    }
    logout.setLookAndFeel (infos.accentLookAndFeel.get());
    cancel.setLookAndFeel (infos.accentLookAndFeel.get());
    ok.setLookAndFeel (infos.strongAccentLookAndFeel.get());
}

void clearFormButtonLooks (juce::Button& logout, juce::Button& ok, juce::Button& cancel)
{
    for (auto* button : { &logout, &ok, &cancel })
        button->setLookAndFeel (nullptr);
}

bool closeForFormButton (juce::Component& form, const juce::Button* clicked, const juce::Button& logout, const juce::Button& ok,
                         const juce::Button& cancel, bool okAllowed)
{
    if (clicked == &ok)
    {
        // A refused "Ok" does nothing but still ends in the true below, so the caller treats the
        // click as dealt with and the dialog stays open.
        if (okAllowed)
            closeFormDialog (form, 1);
    }
    else if (clicked == &cancel)
    {
        closeFormDialog (form, -1);
    }
    else if (clicked == &logout)
    {
        closeFormDialog (form, -2);
    }
    else
    {
        return false;
    }
    return true;
}

void setUpTextEditors (juce::TextEditor& title, juce::TextEditor& tags, juce::TextEditor& description)
{
    setUpEditor (title, "Title", editorFontHeight, false);
    setUpEditor (tags, "Tags (comma separated)", editorFontHeight, false);
    setUpEditor (description, "Description", editorFontHeight, true);
}

void showFormTexts (juce::TextEditor& title, juce::TextEditor* tags, juce::TextEditor& description, const UploadDetails& details,
                    const juce::StringArray& tagTexts, bool notify)
{
    title.setText (details.title, notify);
    if (tags != nullptr)
        tags->setText (tagTexts.joinIntoString (","), notify);
    description.setText (details.description, notify);
}

void readFormEdit (const juce::TextEditor& edited, juce::TextEditor& title, juce::TextEditor* tags, juce::TextEditor& description,
                   UploadDetails& details, juce::StringArray& tagsTarget, bool titleRequired)
{
    // The editor is recognised by address, not by name, and one that is none of the three changes
    // nothing.
    if (&edited == &title)
    {
        details.title = title.getText();
        if (titleRequired)
            markRequiredTitle (title);
    }
    else if (&edited == &description)
    {
        details.description = description.getText();
    }
    else if (tags != nullptr && &edited == tags)
    {
        // Fixed tags use up part of the limit, so typed tags get only what remains. The target
        // list is replaced as a whole, which also removes tags the user deleted.
        tagsTarget = readTagsField (*tags, details.tagLimit, details.fixedTags.size());
    }
}

void addFormEditors (juce::Component& form, juce::TextEditor::Listener& listener, std::initializer_list<juce::TextEditor*> editors)
{
    for (auto* editor : editors)
    {
        editor->addListener (&listener);
        form.addAndMakeVisible (*editor);
    }
}

void setUpLogo (juce::Component& form, juce::ImageComponent& logo, const juce::Image& image)
{
    logo.setImage (image, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    form.addAndMakeVisible (logo);
}

void setUpPrivacyBox (juce::Component& form, juce::ComboBox& box, juce::ComboBox::Listener& listener, const juce::StringArray& choices)
{
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected".
    for (int i = 0; i < choices.size(); ++i)
        box.addItem (juce::translate (choices[i]), i + 1);
    box.addListener (&listener);
    form.addAndMakeVisible (box);
    // The listener hears of this first selection as it would of a user's choice; in the SoundCloud
    // form that sets sharing to "public".
    box.setSelectedId (1, juce::sendNotificationAsync);
}

void showFormUser (ImageURLComponent& userImage, juce::Label& username, const AuthInfo* token, const juce::String& suffix)
{
    if (token == nullptr)
    {
        userImage.setURL (juce::URL(), {});
        username.setText ({}, juce::dontSendNotification);
        return;
    }
    userImage.setURL (juce::URL (token->getAvatarURL()), {});
    username.setText (token->getUserName() + suffix, juce::dontSendNotification);
}

void closeFormDialog (juce::Component& form, int result)
{
    // Ending the modal state is what lets runFormModal() return with the result. A form that sits
    // in no DialogWindow is merely hidden.
    if (auto* dialog = form.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (result);
    form.setVisible (false);
}

int runFormModal (juce::Component& form, const juce::String& title)
{
    // Blocks in a nested message loop, so the form's listeners, timers and asynchronous
    // notifications keep working until the dialog closes.
    return juce::DialogWindow::showModalDialog (title, &form, nullptr,
                                                form.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), true, false);
}

namespace
{
juce::Colour drawingColour (bool highlighted)
{
    return highlighted ? juce::Colour (0xffe0e0e0) : juce::Colour (0xff9a9a9a);
}
} // namespace

std::unique_ptr<juce::Drawable> makeAddImageDrawing (int size, bool highlighted)
{
    const auto s = (float) size;
    juce::Path path;
    // The half-pixel inset keeps the one-pixel stroke, which spreads half to each side, inside 0
    // to s.
    path.addRectangle (0.5f, 0.5f, s - 1.0f, s - 1.0f);
    juce::Path frame;
    // The drawing is filled, not stroked, so the outline is first turned into a shape. This
    // replaces the target path's contents, hence the bars are added afterwards.
    juce::PathStrokeType (1.0f).createStrokedPath (frame, path);
    // For size 60 the bar is 4 thick: the horizontal one covers x 18 to 42 and y 28 to 32, the
    // vertical one the same turned round. Below size 30 the thickness stays at 2.
    const auto bar = juce::jmax (2.0f, s / 15.0f);
    frame.addRectangle (s * 0.3f, (s - bar) / 2, s * 0.4f, bar);
    frame.addRectangle ((s - bar) / 2, s * 0.3f, bar, s * 0.4f);
    auto drawing = std::make_unique<juce::DrawablePath>();
    drawing->setPath (frame);
    drawing->setFill (drawingColour (highlighted));
    return drawing;
}

std::unique_ptr<juce::Drawable> makeRemoveImageDrawing (int size, bool highlighted)
{
    const auto s = (float) size;
    juce::Path path;
    path.addEllipse (0.0f, 0.0f, s, s);
    // With even-odd filling, an area covered by both the disc and one stroke of the cross counts
    // as outside, so the strokes show as gaps in the disc.
    path.setUsingNonZeroWinding (false);
    juce::Path cross;
    cross.startNewSubPath (s * 0.3f, s * 0.3f);
    cross.lineTo (s * 0.7f, s * 0.7f);
    cross.startNewSubPath (s * 0.7f, s * 0.3f);
    cross.lineTo (s * 0.3f, s * 0.7f);
    juce::Path stroked;
    // For size 18 the lines run between 5.4 and 12.6 and are 2 thick; 1.5 is the lower bound for
    // small sizes.
    juce::PathStrokeType (juce::jmax (1.5f, s / 9.0f)).createStrokedPath (stroked, cross);
    path.addPath (stroked);
    auto drawing = std::make_unique<juce::DrawablePath>();
    drawing->setPath (path);
    drawing->setFill (drawingColour (highlighted));
    return drawing;
}

namespace
{
// One function shared by every ArtworkControls, created on first use. While it is empty,
// chooseFile() opens the native chooser.
std::function<juce::File()>& testChooser()
{
    static std::function<juce::File()> chooser;
    return chooser;
}
} // namespace

void ArtworkControls::setFileChooserForTesting (std::function<juce::File()> chooser)
{
    testChooser() = std::move (chooser);
}

// The buttons have the ImageRaw style, which shows a drawing at its own size. So addDrawingSize
// and the 18 used for the remove button should match the rectangles later given to setBounds(), as
// they do in the SoundCloud form.
ArtworkControls::ArtworkControls (juce::Component& formToUse, UploadDetails& detailsToEdit, const ServiceInfos& infos, int addDrawingSize)
    : form (formToUse),
      details (detailsToEdit),
      addNormal (makeAddImageDrawing (addDrawingSize, false)),
      addOver (makeAddImageDrawing (addDrawingSize, true)),
      removeNormal (makeRemoveImageDrawing (18, false)),
      removeOver (makeRemoveImageDrawing (18, true))
{
    addButton.setImages (addNormal.get(), addOver.get(), addOver.get());
    removeButton.setImages (removeNormal.get(), removeOver.get(), removeOver.get());
    addButton.setTooltip (juce::translate ("Add Image"));
    removeButton.setTooltip (juce::translate ("Remove Image"));
    addButton.setLookAndFeel (infos.accentLookAndFeel.get());
    removeButton.setLookAndFeel (infos.accentLookAndFeel.get());
    // The preview is added first so that both buttons lie above it. They start hidden: refresh()
    // decides about the add button, the mouse about the remove button.
    form.addAndMakeVisible (trackImage);
    form.addChildComponent (addButton);
    form.addChildComponent (removeButton);
    addButton.addListener (this);
    removeButton.addListener (this);
    // The remove button is listened to as well because moving onto it from the preview counts as
    // leaving the preview. Without its own enter event it would vanish under the mouse.
    trackImage.addMouseListener (this, false);
    removeButton.addMouseListener (this, false);
}

ArtworkControls::~ArtworkControls()
{
    stopTimer();
    trackImage.removeMouseListener (this);
    removeButton.removeMouseListener (this);
    addButton.setLookAndFeel (nullptr);
    removeButton.setLookAndFeel (nullptr);
}

void ArtworkControls::refresh()
{
    if (details.artwork.isValid() || details.useDefaultArtwork)
    {
        addButton.setVisible (false);
    }
    else
    {
        addButton.setVisible (true);
        // Called directly, not by the timer: it cancels a pending hide and hides the remove button
        // at once, as there is nothing left to remove.
        timerCallback();
    }
    // The default takes precedence, even when the details also hold a valid image.
    trackImage.setImage (details.useDefaultArtwork ? getDefaultArtwork (true) : details.artwork);
}

void ArtworkControls::setBounds (juce::Rectangle<int> trackImageBounds, juce::Rectangle<int> removeBounds)
{
    trackImage.setBounds (trackImageBounds);
    addButton.setBounds (trackImageBounds);
    removeButton.setBounds (removeBounds);
}

void ArtworkControls::paintFrame (juce::Graphics& g, juce::Colour colour) const
{
    g.setColour (colour);
    g.drawRect (trackImage.getBounds().expanded (1), 1);
}

void ArtworkControls::useChosenFile (const juce::File& file)
{
    // A file that is missing or does not load leaves an invalid image, so earlier artwork is gone.
    // useDefaultArtwork is then untouched: if it was set the default still shows, otherwise
    // refresh() brings the add button back.
    details.artwork = file.existsAsFile() ? core::loadImage (file) : juce::Image();
    if (details.artwork.isValid())
    {
        cropToCentredSquare (details.artwork);
        details.useDefaultArtwork = false;
    }
    refresh();
}

void ArtworkControls::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
    {
        chooseFile();
    }
    else if (button == &removeButton)
    {
        // Both fields are cleared because refresh() counts either one as artwork and would keep
        // the add button hidden.
        details.useDefaultArtwork = false;
        details.artwork = juce::Image();
        refresh();
    }
}

void ArtworkControls::chooseFile()
{
    if (auto& replaced = testChooser())
    {
        const auto file = replaced();
        // A null file means the choice was cancelled, and the details stay as they were.
        if (file != juce::File())
            useChosenFile (file);
        return;
    }
    // Kept in a member because launchAsync() returns at once, while the chooser has to live until
    // its callback has run.
    chooser = std::make_unique<juce::FileChooser> (juce::translate ("Choose file"), juce::File(), "*.png;*.jpg;*.jpeg;", true);
    // The answer can come after the form has gone. The pointer to the form then reads null, which
    // also guards `this` as long as the controls are a member of that form.
    juce::Component::SafePointer<juce::Component> alive (&form);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, alive] (const juce::FileChooser& chosen)
                          {
                              if (alive != nullptr && chosen.getResult() != juce::File())
                                  useChosenFile (chosen.getResult());
                          });
}

void ArtworkControls::mouseEnter (const juce::MouseEvent&)
{
    // While the add button shows there is no artwork, so the remove button is not offered.
    if (addButton.isVisible())
        return;
    // Stops a hide started by a recent exit, for instance when the mouse crosses from the preview
    // to the remove button.
    stopTimer();
    removeButton.setVisible (true);
}

void ArtworkControls::mouseExit (const juce::MouseEvent&)
{
    // The delay bridges the step between preview and remove button: entering either within 200 ms
    // cancels the hiding.
    startTimer (hideDelayMs);
}

void ArtworkControls::timerCallback()
{
    // A juce::Timer repeats until stopped, and one hide is enough.
    stopTimer();
    removeButton.setVisible (false);
}
} // namespace remote_media
