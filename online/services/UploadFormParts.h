#pragma once

#include "online/UploadDetails.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace remote_media
{
class AuthInfo;
class ImageURLComponent;
class ServiceInfos;

/** The pieces the services' upload details forms share: the editors' set-up, the tags
    field's limit, the required title's outline, the closing of the form's dialog, the
    modal run, and the artwork place of the forms that send artwork. Message thread. */

/** The height of the forms' editor fonts. */
constexpr float editorFontHeight = 15.0f;

/** The grey of the editors' hints (red, green and blue 135). */
juce::Colour hintColour();

/** Gives an editor its hint (translated, grey), its font height and, when `multiLine`, word
    wrap with the return key typing new lines. */
void setUpEditor (juce::TextEditor& editor, const juce::String& hint, float fontHeight, bool multiLine);

/** The pieces of a tags field's text split at every "," (not trimmed, empty pieces count,
    none for an empty text). When `tagLimit` is not negative and there are more pieces than
    `tagLimit` - `fixedTagCount`, the last ones are dropped and the editor's text is
    replaced, without a change notification, by the rest joined with ",". */
juce::StringArray readTagsField (juce::TextEditor& editor, int tagLimit, int fixedTagCount);

/** A required title's outline and focused outline: red (FFFF0000) while empty, else the
    look-and-feel's own colours. */
void markRequiredTitle (juce::TextEditor& editor);

/** Gives the forms' "Logout", "Ok" and "Cancel" buttons their texts (translated from their
    names) and `listener`, adds them to `form`, and gives "Logout" and "Cancel" the record's
    accent look and "Ok" its strong accent look. */
void setUpFormButtons (juce::Component& form, juce::Button::Listener& listener, const ServiceInfos& infos, juce::Button& logout,
                       juce::Button& ok, juce::Button& cancel);

/** Clears the looks `setUpFormButtons` gave, before the record's looks may go. */
void clearFormButtonLooks (juce::Button& logout, juce::Button& ok, juce::Button& cancel);

/** What the three buttons do: "Ok" closes the form's dialog with 1 (only when `okAllowed`),
    "Cancel" with -1, "Logout" with -2; false for any other button. */
bool closeForFormButton (juce::Component& form, const juce::Button* clicked, const juce::Button& logout, const juce::Button& ok,
                         const juce::Button& cancel, bool okAllowed);

/** Gives the "title", "tags" and "description" editors their hints ("Title", "Tags (comma
    separated)", "Description") and the forms' font, the description many lines. */
void setUpTextEditors (juce::TextEditor& title, juce::TextEditor& tags, juce::TextEditor& description);

/** Puts the details' title, `tagTexts` (joined with ",") and description in the editors;
    `tags` may be null (a form without tags). With `notify` the editors' listeners are told,
    later, from the message loop. */
void showFormTexts (juce::TextEditor& title, juce::TextEditor* tags, juce::TextEditor& description, const UploadDetails& details,
                    const juce::StringArray& tagTexts, bool notify);

/** What an edit of one of the editors changes in the details: the title (with its red
    outline while empty when `titleRequired`), the description, or the tags, split into
    `tagsTarget` and kept within the details' limit. `tags` may be null. */
void readFormEdit (const juce::TextEditor& edited, juce::TextEditor& title, juce::TextEditor* tags, juce::TextEditor& description,
                   UploadDetails& details, juce::StringArray& tagsTarget, bool titleRequired);

/** Adds the editors to `form`, with `listener`. */
void addFormEditors (juce::Component& form, juce::TextEditor::Listener& listener, std::initializer_list<juce::TextEditor*> editors);

/** The service's logo, centred and never enlarged, added to `form`. */
void setUpLogo (juce::Component& form, juce::ImageComponent& logo, const juce::Image& image);

/** The privacy choices (translated) with ids 1, 2, ... and `listener`, added to `form`; the
    first is chosen, its notification coming from the message loop. */
void setUpPrivacyBox (juce::Component& form, juce::ComboBox& box, juce::ComboBox::Listener& listener, const juce::StringArray& choices);

/** Shows the logged-in user: the avatar and the user's name followed by `suffix`; both
    empty when there is no token. */
void showFormUser (ImageURLComponent& userImage, juce::Label& username, const AuthInfo* token, const juce::String& suffix = {});

/** Ends the modal state of the nearest enclosing `juce::DialogWindow` with `result` and
    hides `form`. */
void closeFormDialog (juce::Component& form, int result);

/** Shows `form` (not owned) in a modal dialog titled `title`, with the window background of
    the form's look-and-feel, closed by the escape key, not resizable; the dialog's result. */
int runFormModal (juce::Component& form, const juce::String& title);

/** The compiled-in drawing of the "add" button (a plus in a square) of the given size,
    in the normal or the highlighted (mouse-over, pressed) colour. */
std::unique_ptr<juce::Drawable> makeAddImageDrawing (int size, bool highlighted);
/** The compiled-in drawing of the "remove" button (a cross in a circle). */
std::unique_ptr<juce::Drawable> makeRemoveImageDrawing (int size, bool highlighted);

/** The artwork place of the SoundCloud, Mixcloud and Facebook forms: the "trackImage"
    preview, the "add" button over it while there is no artwork, and the "remove" button
    in its corner shown while the mouse is over the artwork (hidden 200 ms after it left).
    "add" asks for a picture file ("Choose file", "*.png;*.jpg;*.jpeg;"); a chosen
    picture is cropped to its centred square and replaces the default artwork. Adds its
    components to `form` and uses the record's accent look. Refers to (does not own) the
    details, which it edits in place. */
class ArtworkControls : private juce::Button::Listener, private juce::MouseListener, private juce::Timer
{
public:
    static constexpr int hideDelayMs = 200;

    ArtworkControls (juce::Component& form, UploadDetails& details, const ServiceInfos& infos, int addDrawingSize);
    ~ArtworkControls() override;

    /** "add" hidden while there is artwork (or the default); "trackImage" shows the artwork,
        or the small built-in default when useDefaultArtwork is set. */
    void refresh();
    void setBounds (juce::Rectangle<int> trackImageBounds, juce::Rectangle<int> removeBounds);
    /** A one-pixel frame, one pixel outside "trackImage", in `colour`. */
    void paintFrame (juce::Graphics& g, juce::Colour colour) const;

    /** What the file chooser's answer does: loads the file as a picture (none when it
        cannot be read) into the details. */
    void useChosenFile (const juce::File& file);

    /** Tests replace the native file chooser: the function answers the chosen file (or a
        null file); an empty function restores the chooser. */
    static void setFileChooserForTesting (std::function<juce::File()> chooser);

    juce::ImageComponent trackImage { "trackImage" };
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageRaw };
    juce::DrawableButton removeButton { "remove", juce::DrawableButton::ImageRaw };

private:
    void buttonClicked (juce::Button* button) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void timerCallback() override;
    void chooseFile();

    juce::Component& form;
    UploadDetails& details;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::Drawable> addNormal, addOver, removeNormal, removeOver;
};
} // namespace remote_media
