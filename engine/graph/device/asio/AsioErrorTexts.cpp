/*
 * Turns driver results and a driver's own load message into the texts a device reports.
 * getAsioFailureText builds on getAsioErrorText and adds a general text, so that a failure never
 * comes out empty.
 */
#include "engine/graph/device/asio/AsioErrorTexts.h"

#include <algorithm>

namespace pace
{
juce::String getAsioErrorText (AsioResult result)
{
    switch (result)
    {
        case asioResult::hardwareUnavailable:        return "ASIO hardware unavailable.";
        case asioResult::hardwareMalfunction:        return "ASIO hardware malfunction.";
        case asioResult::invalidParameter:           return "Invalid input parameter.";
        case asioResult::invalidMode:                return "Invalid hardware mode.";
        case asioResult::samplePositionNotAdvancing: return "Sample position not advancing.";
        case asioResult::noClock:                    return "No ASIO clock.";
        case asioResult::noMemory:                   return "Out of memory.";
        // Success lands here as well as unknown codes, so an empty text alone does not tell the
        // two apart.
        default:                                     return {};
    }
}

juce::String getAsioFailureText (AsioResult result)
{
    if (result == asioResult::ok)
        return {};
    const auto text = getAsioErrorText (result);
    return text.isNotEmpty() ? text : juce::String (asioText::cantSetup);
}

juce::String makeAsioLoadFailureText (const std::string& driverMessage)
{
    juce::String text (asioText::cantLoad);

    // A message in some code page of the driver's own would show as garbage: only plain
    // text is passed on.
    const auto message = driverMessage.substr (0, driverMessage.find ('\0'));
    // Where char is signed, bytes above 127 are negative and would pass the comparison without the
    // cast. The text was already cut at its first NUL, so bytes after it cannot reject the
    // message.
    const bool isPlainText = std::none_of (message.begin(), message.end(),
                                           [] (char c) { return (unsigned char) c > 127; });

    if (isPlainText && ! message.empty())
        text << "\n\n" << juce::String (message.c_str());

    return text;
}
} // namespace pace
