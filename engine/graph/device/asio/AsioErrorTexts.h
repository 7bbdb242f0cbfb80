#pragma once

#include "engine/graph/device/asio/AsioDriverHost.h"

#include <juce_core/juce_core.h>

#include <string>

/** The texts the "ASIO" device stores as its last error. Any thread. */
namespace pace
{
namespace asioText
{
    inline constexpr const char* cantLoad = "Can't load ASIO driver.";
    inline constexpr const char* cantSetup = "Can't setup ASIO driver.";
    inline constexpr const char* outOfMemory = "Out of memory.";
} // namespace asioText

/** The text of a driver result; empty for success and for codes without a text. */
juce::String getAsioErrorText (AsioResult result);

/** The text of a driver call's result as the device stores it: empty for success, else the
    code's own text, or "Can't setup ASIO driver." for a failure code without one (an empty
    text would read as success). */
juce::String getAsioFailureText (AsioResult result);

/** "Can't load ASIO driver.", followed by a blank line and the driver's own message when
    that message is plain text (no byte above 127) and not empty. */
juce::String makeAsioLoadFailureText (const std::string& driverMessage);
} // namespace pace
