#pragma once

#include "online/services/SoundcloudService.h"
#include "online/services/tests/ServicesTestSupport.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>

#include <algorithm>
#include <vector>

namespace remote_media::servicetests
{
/** One part of a multipart/form-data body as it arrived. */
struct FormPart
{
    juce::String name, fileName, contentType;
    juce::MemoryBlock data;
    juce::String text() const { return data.toString(); }
};

/** The parts of a multipart body, in order; empty when the body is not one. */
inline std::vector<FormPart> readMultipart (const juce::MemoryBlock& body, const juce::String& contentTypeHeader)
{
    std::vector<FormPart> parts;
    const auto boundary = contentTypeHeader.fromFirstOccurrenceOf ("boundary=", false, false).trim();
    if (boundary.isEmpty())
        return parts;

    const auto* begin = static_cast<const char*> (body.getData());
    const auto* end = begin + body.getSize();
    const std::string delimiter = ("--" + boundary).toStdString();
    const std::string nextDelimiter = "\r\n" + delimiter;
    const std::string headerEnd = "\r\n\r\n";

    if (body.getSize() < delimiter.size() || ! std::equal (delimiter.begin(), delimiter.end(), begin))
        return parts;

    auto* at = begin + delimiter.size();
    while (end - at >= 2 && at[0] == '\r' && at[1] == '\n')
    {
        const auto* headersStart = at + 2;
        const auto* headersEnd = std::search (headersStart, end, headerEnd.begin(), headerEnd.end());
        if (headersEnd == end)
            break;
        const auto* dataStart = headersEnd + headerEnd.size();
        const auto* dataEnd = std::search (dataStart, end, nextDelimiter.begin(), nextDelimiter.end());
        if (dataEnd == end)
            break;

        FormPart part;
        juce::StringArray lines;
        lines.addLines (juce::String (headersStart, (size_t) (headersEnd - headersStart)));
        for (auto& line : lines)
        {
            if (line.startsWithIgnoreCase ("Content-Disposition:"))
            {
                part.name = line.fromFirstOccurrenceOf ("name=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
                if (line.contains ("filename=\""))
                    part.fileName = line.fromFirstOccurrenceOf ("filename=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            }
            else if (line.startsWithIgnoreCase ("Content-Type:"))
            {
                part.contentType = line.fromFirstOccurrenceOf (":", false, false).trim();
            }
        }
        part.data.append (dataStart, (size_t) (dataEnd - dataStart));
        parts.push_back (std::move (part));
        at = dataEnd + nextDelimiter.size();
    }
    return parts;
}

inline const FormPart* findPart (const std::vector<FormPart>& parts, const juce::String& name)
{
    for (auto& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

/** A 16-bit stereo WAV of noise, `seconds` long at 44.1 kHz, as a recording would be. */
inline juce::MemoryBlock writeRecording (const juce::File& file, int seconds)
{
    const uint32_t sampleRate = 44100, channels = 2, bytesPerSample = 2;
    const uint32_t dataBytes = sampleRate * channels * bytesPerSample * (uint32_t) seconds;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * channels * bytesPerSample));
    out.writeShort ((short) (channels * bytesPerSample));
    out.writeShort ((short) (bytesPerSample * 8));
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    juce::Random random (42);
    for (uint32_t i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) random.nextInt (65536));
    auto bytes = out.getMemoryBlock();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return bytes;
}

/** The upload requests' multipart parts, in the order the fake got them. */
inline std::vector<std::vector<FormPart>> uploadedParts (quelbrane_testing::FakeOnlineService& service)
{
    std::vector<std::vector<FormPart>> all;
    for (auto& request : service.getRequestsTo ("/tracks.json"))
        all.push_back (readMultipart (request.bodyBytes, request.headers["Content-Type"]));
    return all;
}
/** Acts on the modal dialogs as the user would, from the message thread's timer, so a
    modal loop never waits on a real user: each step is given the front modal component (a dialog window's content)
    and answers true once it has acted (the next step then waits for a later dialog, or a
    later tick of the same one, so the editors' notifications arrive in between). A step
    that never finds its dialog closes whatever is modal after `maximumTicks`, so the
    case fails instead of hanging. */
class ModalSteps : private juce::Timer
{
public:
    using Step = std::function<bool (juce::Component& content)>;

    explicit ModalSteps (std::initializer_list<Step> stepsToRun) : steps (stepsToRun) { startTimer (tickMs); }
    ~ModalSteps() override { stopTimer(); }

    bool allDone() const { return steps.empty(); }
    bool gaveUp() const { return timedOut; }

    /** A step for a dialog whose content is a `Content`. */
    template <typename Content>
    static Step on (std::function<void (Content&)> action)
    {
        return [action] (juce::Component& content)
        {
            auto* wanted = dynamic_cast<Content*> (&content);
            if (wanted == nullptr || ! wanted->isShowing())
                return false;
            action (*wanted);
            return true;
        };
    }

private:
    static constexpr int tickMs = 20;
    static constexpr int maximumTicks = 1500;

    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (++ticks > maximumTicks)
        {
            timedOut = true;
            stopTimer();
            if (modal != nullptr)
                modal->exitModalState (0);
            return;
        }
        if (steps.empty())
        {
            stopTimer();
            return;
        }
        // A form runs inside a modal dialog window; a result dialog is modal itself.
        auto* content = modal;
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal))
            content = dialog->getContentComponent();
        if (content != nullptr && steps.front() (*content))
            steps.pop_front();
    }

    std::deque<Step> steps;
    int ticks = 0;
    bool timedOut = false;
};
} // namespace remote_media::servicetests
