#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quelbrane_engine
{
/** Shows the user the media files the session's pads could not find: one alert listing
    every path, one per line. The session calls it from its message handler; tests give a
    double that records what it was shown.

    Threads: message thread only. */
class MissingFilesAlert
{
public:
    virtual ~MissingFilesAlert() = default;

    /** Shows the paths and returns once the alert has been closed. */
    virtual void show (const juce::StringArray& paths) = 0;
};

/** The program's alert: a warning window titled "Missing files:" with one "OK" button
    (return and escape close it), made the first time it is shown and run modally; its
    message is emptied again once it closes. Owned by whoever builds the session. */
class ModalMissingFilesAlert final : public MissingFilesAlert
{
public:
    ModalMissingFilesAlert();
    ~ModalMissingFilesAlert() override;

    void show (const juce::StringArray& paths) override;

private:
    std::unique_ptr<juce::AlertWindow> window;

    JUCE_DECLARE_NON_COPYABLE (ModalMissingFilesAlert)
};
} // namespace quelbrane_engine
