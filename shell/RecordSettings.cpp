/*
 * Builds the preference pages for recording and video, either on the settings manager's stored
 * values or by asking the session's video object. The recording page reacts to three sources: a
 * reported settings key runs a format rule, a language change rebuilds the texts, and a recorder
 * notification disables or enables the rows. Most layout and state rules meet in resized(), which
 * positions the rows and also reapplies the recording rule. The row components must exist before
 * any of these callbacks run, so the constructor makes them first and subscribes last, and the
 * destructor unsubscribes before it drops a pending update.
 */
#include "shell/RecordSettings.h"

#include "audio_engine/recorder/QualityPropertySlider.h"
#include "engine/session/Session.h"
#include "engine/session/SessionVideo.h"
#include "shell/EngineSettingsKeys.h"

#include <algorithm>

namespace quelbrane_engine
{
namespace
{
const juce::Colour recordPageColour (237, 237, 237);

/** The page the session's video object makes, or an empty one when there is no session or
    no video object to ask. */
juce::Component* sessionVideoPage (std::unique_ptr<juce::Component> (SessionVideo::*makePage)())
{
    // A maker that returns null also ends at the empty component, so callers get a component in
    // every case. release() passes ownership on through the raw pointer.
    if (auto* session = Session::getInstance())
        if (auto* video = session->getSessionVideo())
            if (auto page = (video->*makePage)())
                return page.release();
    return new juce::Component();
}

// TRANS is looked up at the time of the call, so an editor made after a language change carries
// the new button text.
std::unique_ptr<settings::FilePropertyEditor> makeRecordingFolderEditor()
{
    return std::make_unique<settings::FilePropertyEditor> (true, TRANS ("Browse"), "Choose a new directory for recordings",
                                                           juce::String());
}
} // namespace

RecordSettings::RecordSettings (settings::SettingsManager& owner) : settings::SettingsGroup ("Recording"), manager (owner) {}

juce::Component* RecordSettings::createComponent()
{
    auto* folder = manager.getEntry (engine_settings::recordBasePath);
    auto* format = manager.getEntry (engine_settings::recordAudioFormat);
    auto* quality = manager.getEntry (engine_settings::recordQuality);
    // The page's constructor takes references and has no way to hold a missing value, so one
    // absent key means no page at all.
    if (folder == nullptr || format == nullptr || quality == nullptr)
        return nullptr;
    return new RecSettingsComponent (manager, folder->getCurrentValue(), format->getCurrentValue(), quality->getCurrentValue());
}

juce::Component* RecordAndVideoSettings::createComponent()
{
    return sessionVideoPage (&SessionVideo::createRecordAndVideoSettingsPage);
}

VideoSettings::VideoSettings() : settings::SettingsGroup ("Video") {}

juce::Component* VideoSettings::createComponent()
{
    return sessionVideoPage (&SessionVideo::createVideoSettingsPage);
}

//==============================================================================
RecSettingsComponent::RecSettingsComponent (settings::SettingsManager& owner, settings::PropertyValue& folder,
                                            settings::PropertyValue& format, settings::PropertyValue& quality)
    : manager (owner),
      folderValue (folder),
      formatValue (format),
      qualityValue (quality),
      recorder (vorx::Recorder::getInstance()),
      folderEditor (makeRecordingFolderEditor()),
      formatEditor ({ "WAV", "AIFF", "OGG", "FLAC" }),
      qualityEditor (1, 100, 3, 1.0),
      feedbackLabel ("disabledFeedbackLabel", TRANS ("Audio format settings are disabled due to video recording."))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setOpaque (true);

    folderComponent.reset (folderEditor->createComponent (folderValue));
    formatComponent.reset (formatEditor.createComponent (formatValue));
    qualitySlider = std::make_unique<vorx::QualityPropertySlider> (
        std::unique_ptr<juce::Component> (qualityEditor.createComponent (qualityValue)));

    feedbackLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    feedbackLabel.setJustificationType (juce::Justification::centred);
    feedbackLabel.setColour (juce::Label::textColourId, juce::Colour (21, 21, 21));
    feedbackLabel.setColour (juce::Label::backgroundColourId, recordPageColour.withAlpha (0.8f));

    addAndMakeVisible (*folderComponent);
    addAndMakeVisible (*formatComponent);
    addAndMakeVisible (*qualitySlider);
    addAndMakeVisible (folderLabel);
    addAndMakeVisible (formatLabel);
    addAndMakeVisible (qualityLabel);
    // Added hidden, and after the rows, so that it lies in front of the format and quality rows
    // when it is shown.
    addChildComponent (feedbackLabel);

    if (! manager.getValue (engine_settings::recordAudioFormatIsEnabledToUser).getBool())
        feedbackLabel.setVisible (true);

    // Needs every row component made above, because it ends in resized(), which dereferences them.
    // That call also reads the recorder's present state, so a page opened during a recording
    // starts with its rows disabled.
    updateTexts();

    // The initial update runs the rules below for the stored values.
    manager.addListener (this);
    manager.sendAllTo (this);
    recorder.addListener (this);
}

RecSettingsComponent::~RecSettingsComponent()
{
    manager.removeListener (this);
    // The shutdown order may have deleted the recorder before the page.
    if (auto* current = vorx::Recorder::getInstanceWithoutCreating())
        current->removeListener (this);
    // Comes after the recorder's listener is removed, since a notification arriving after the
    // cancel could queue the update again for a page that is going away.
    cancelPendingUpdate();
}

// The forced format has no branch here: it is only read when the enabled key is reported. Store it
// before switching the user's choice off, or it is not picked up by that change.
void RecSettingsComponent::settingChanged (settings::SettingsManager*, int key)
{
    if (key == engine_settings::recordAudioFormatIsEnabledToUser)
        formatEnabledChanged();
    else if (key == engine_settings::recordAudioFormat)
        formatChanged();
}

void RecSettingsComponent::formatEnabledChanged()
{
    const int forced = manager.getValue (engine_settings::recordAudioFormatIsForcedTo).getInt();
    const bool enabled = manager.getValue (engine_settings::recordAudioFormatIsEnabledToUser).getBool();
    // -1 means that no format is forced. With 2 forced and the choice disabled, 2 is stored as the
    // format; enabling the choice again leaves 2 in place, as the earlier format is not kept.
    if (forced != -1 && ! enabled)
        manager.setValue (engine_settings::recordAudioFormat, settings::PropertyValue (forced));
    feedbackLabel.setVisible (! enabled);
}

void RecSettingsComponent::formatChanged()
{
    // The recorder gets the format before the quality options are asked for, so that the answer
    // belongs to the new format. Five options give a range of 1 to 5 in steps of 1; with none, the
    // row is hidden and its old range stays.
    recorder.setAudioFormat (manager.getValue (engine_settings::recordAudioFormat).getInt());
    const auto options = vorx::RecorderThread::getInstance().getQualityOptions();
    const bool hasQuality = ! options.isEmpty();
    qualitySlider->setVisible (hasQuality);
    qualityLabel.setVisible (hasQuality);
    if (hasQuality)
        qualitySlider->setRange (1.0, (double) options.size(), 1.0);
}

void RecSettingsComponent::languageChanged (pelmora::Localisation&)
{
    updateTexts();
}

void RecSettingsComponent::updateTexts()
{
    // The button's text is fixed when the editor makes its component.
    folderComponent.reset();
    // The old component is already deleted here, so it does not outlive the editor that made it.
    folderEditor = makeRecordingFolderEditor();
    folderComponent.reset (folderEditor->createComponent (folderValue));
    // This puts the new component in front of the feedback label too, but the two do not overlap:
    // the folder editor ends at y 43 and the label starts at 53.
    addAndMakeVisible (*folderComponent);

    folderLabel.setText (TRANS ("Recording directory") + ":", juce::dontSendNotification);
    formatLabel.setText (TRANS ("Audio format") + ":", juce::dontSendNotification);
    qualityLabel.setText (TRANS ("Quality") + ":", juce::dontSendNotification);

    // The page's size has not changed, so JUCE would not call this by itself, and the new folder
    // component still has empty bounds. It also disables that component again if a recording is
    // running.
    resized();
    repaint();
}

void RecSettingsComponent::recorderStateChanged (const vorx::RecorderState& state)
{
    // Stored before the update is triggered, so that handleAsyncUpdate() cannot run for this
    // notification and read an older state.
    notifiedRecording.store (state.recording);
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        repaint();
        applyRecordingRule (state.recording);
    }
    else
    {
        // Triggers that come before the message loop gets round to them merge into one update. A
        // quick start and stop may thus give a single call that reads false, which is the state
        // that counts.
        triggerAsyncUpdate();
    }
}

void RecSettingsComponent::handleAsyncUpdate()
{
    repaint();
    applyRecordingRule (notifiedRecording.load());
}

void RecSettingsComponent::applyRecordingRule (bool recording)
{
    // Enabling is kept apart from visibility: formatChanged() may hide the quality row while this
    // rule disables it, and neither undoes the other. The casts give the list one element type.
    for (juce::Component* row : { folderComponent.get(), formatComponent.get(), static_cast<juce::Component*> (qualitySlider.get()),
                                  static_cast<juce::Component*> (&folderLabel), static_cast<juce::Component*> (&formatLabel),
                                  static_cast<juce::Component*> (&qualityLabel) })
        row->setEnabled (! recording);
}

void RecSettingsComponent::paint (juce::Graphics& g)
{
    // The constructor declares the page opaque, so JUCE does not paint what lies behind it and
    // this fill has to cover the whole area.
    g.fillAll (recordPageColour);
}

void RecSettingsComponent::resized()
{
    const int width = getWidth();
    // Two equal columns within margins of 10. At width 420 each is 200 wide, with labels from x 10
    // and editors from x 210. Below width 20 the column width is held at 0 instead of going
    // negative.
    const int labelWidth = std::max (0, (width - 20) / 2);
    const int editorX = width - 10 - labelWidth;

    folderLabel.setBounds (10, 25, labelWidth, 20);
    folderComponent->setBounds (editorX, 25, labelWidth, 18);
    formatLabel.setBounds (10, 63, labelWidth, 20);
    formatComponent->setBounds (editorX, 59, labelWidth, 20);
    qualityLabel.setBounds (10, 101, labelWidth, 20);
    qualitySlider->setBounds (editorX, 101, labelWidth, 18);

    // Over both rows the label covers, 10 pixels more above and below.
    const auto format = formatLabel.getBounds(), quality = qualityLabel.getBounds();
    // With the rows above, top is 63 and bottom 121, so the label runs from y 53 with a height of
    // 78.
    const int top = std::min (format.getY(), quality.getY());
    const int bottom = std::max (format.getBottom(), quality.getBottom());
    feedbackLabel.setBounds (std::min (format.getX(), quality.getX()), top - 10, std::max (0, width - 20),
                             std::max (0, bottom - top + 20));

    applyRecordingRule (recorder.isRecording());
}
} // namespace quelbrane_engine
