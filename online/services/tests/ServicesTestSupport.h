#pragma once

#include "framework/program/Program.h"
#include "online/Service.h"
#include "online/ServiceManager.h"
#include "online/auth/RemoteSettings.h"
#include "online/auth/ServiceSettings.h"
#include "testing/FakeOnlineService.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <memory>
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

/** The parts of a multipart body whose boundary is the one its first line opens with. */
inline std::vector<FormPart> readMultipart (const juce::MemoryBlock& body)
{
    const std::string text (static_cast<const char*> (body.getData()), body.getSize());
    const auto firstLineEnd = text.find ("\r\n");
    if (text.rfind ("--", 0) != 0 || firstLineEnd == std::string::npos)
        return {};
    return readMultipart (body, "boundary=" + juce::String (text.substr (2, firstLineEnd - 2)));
}

/** The part named `name`, or null. */
inline const FormPart* findPart (const std::vector<FormPart>& parts, const juce::String& name)
{
    for (auto& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

/** A service with only a name: what a browser or a page lookup asks of its service. */
class NamedService : public Service
{
public:
    explicit NamedService (const juce::String& serviceName) : name (serviceName) {}
    juce::String getName() override { return name; }
    bool canBrowse() override { return true; }
    bool canUpload() override { return false; }
    bool login (bool, bool) override { return false; }

private:
    const juce::String name;
};

/** A 16-bit stereo 44.1 kHz PCM WAV of `seconds` of a changing tone, as the program
    records one: about 176 kB a second. */
inline juce::MemoryBlock makeRecording (double seconds)
{
    const auto frames = static_cast<juce::uint32> (seconds * 44100.0);
    const juce::uint32 dataBytes = frames * 4;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
    for (juce::uint32 i = 0; i < frames; ++i)
    {
        const auto sample = static_cast<short> (12000.0 * std::sin (i * (0.01 + (i % 44100) * 1.0e-7)));
        out.writeShort (sample);
        out.writeShort (static_cast<short> (-sample));
    }
    return out.getMemoryBlock();
}

/** `size` bytes from a random generator seeded with `seed`: a file's contents that no
    step may change on the way. */
inline juce::MemoryBlock randomBytes (size_t size, int seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> (random.nextInt (256));
    return bytes;
}

/** Writes `makeRecording (seconds)` to `file`; the bytes written, none when it could not be. */
inline juce::MemoryBlock writeRecording (const juce::File& file, double seconds)
{
    auto bytes = makeRecording (seconds);
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        return {};
    return bytes;
}

/** A program that keeps its settings file in the test's folder, so that tokens are stored
    and read back as in the program. */
class TokenProgram : public program::Program
{
public:
    explicit TokenProgram (const juce::File& dataFolder)
        : Program ("Quelbrane", "Quelbrane Test Company", "quelbrane.test", "UA-0", program::Version (2, 0, 3, "Release"),
                   juce::URL ("https://example.org/"), juce::URL ("https://example.org/midi")),
          folder (dataFolder)
    {
    }

    juce::File getDataFolder() override { return folder; }
    bool isSingleInstance() override { return false; }
    int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }

    const juce::File folder;
};

/** Every service's hosts and the relay pointed at one fake service on 127.0.0.1, every
    service's credentials set, the browser replaced by a list of the pages opened, and the
    program's settings open so that tokens are stored. A manager that a case made goes
    with the fixture. */
struct ServicesFixture : testing::Test
{
    ServicesFixture()
    {
        const auto address = service.getAddress();
        for (auto* key : { settingKeys::soundcloudWebHost, settingKeys::soundcloudApiHost, settingKeys::soundcloudApi2Host,
                           settingKeys::googleAccountHost, settingKeys::googleApiHost, settingKeys::youtubeWebHost,
                           settingKeys::youtubeFeedHost, settingKeys::mixcloudWebHost, settingKeys::mixcloudApiHost,
                           settingKeys::mixcloudSiteHost, settingKeys::dailymotionApiHost, settingKeys::facebookWebHost,
                           settingKeys::facebookGraphHost, settingKeys::facebookSiteHost })
            settings.set (key, address);
        settings.set (settingKeys::authRelay, address + "/relay");
        for (auto* kind : { "SOUNDCLOUD", "YOUTUBE", "MIXCLOUD", "DAILYMOTION", "FACEBOOK" })
        {
            settings.set (juce::String (kind) + "_CLIENTID", juce::String (kind).toLowerCase() + "-id");
            settings.set (juce::String (kind) + "_CLIENTSECRET", juce::String (kind).toLowerCase() + "-secret");
        }
        settings.set (settingKeys::facebookActionType, "quelbrane:mix");
        settings.set (settingKeys::facebookObjectType, "quelbrane:playlist");
        settings.set (settingKeys::facebookObjectURL, address + "/object");
        setBrowserOpener ([this] (const juce::URL& url) { opened.push_back (url); });
    }

    void SetUp() override
    {
        RemoteSettings::deleteInstance();
        program.setApplication (&application);
        ASSERT_TRUE (static_cast<juce::JUCEApplicationBase&> (application).initialiseApp());
        RemoteSettings::getInstance();
    }

    void TearDown() override
    {
        if (ServiceManager::getInstanceWithoutCreating() != nullptr)
            shutdownServices();
        RemoteSettings::deleteInstance();
        static_cast<juce::JUCEApplicationBase&> (application).shutdownApp();
        program.setApplication (nullptr);
    }

    ~ServicesFixture() override { setBrowserOpener ({}); }

    /** The redirect address the relay hands over for the login just started: the
        authorisation page's code with the state it was sent. */
    juce::String redirectFor (const juce::String& subPath)
    {
        if (opened.empty())
            return {};
        const auto answer = juce::JSON::parse (opened.back().readEntireTextStream());
        return "quelbrane://auth/" + subPath + "?code=" + answer["code"].toString()
               + "&state=" + juce::URL::addEscapeChars (answer["state"].toString(), true);
    }

    /** True when no request's address carried `secret`. */
    bool neverInAnAddress (const juce::String& secret)
    {
        for (auto& request : service.getRequests())
            if (request.target.contains (secret) || request.target.contains (juce::URL::addEscapeChars (secret, true)))
                return false;
        return true;
    }

    quelbrane_testing::FakeOnlineService service;
    juce::StringPairArray settings;
    std::vector<juce::URL> opened;
    quelbrane_testing::TempFolder temp;
    TokenProgram program { temp.folder };
    program::Program::InvisibleApplication application { program };
};

/** A service's record and a token not logged in, made from the fixture's settings, for
    the tests of its upload form. */
template <typename Infos, typename Token>
struct FormFixture : ServicesFixture
{
    void SetUp() override
    {
        ServicesFixture::SetUp();
        infos = std::make_unique<Infos> (settings);
        token = std::make_unique<Token> (*infos, juce::String());
    }

    void TearDown() override
    {
        token.reset();
        infos.reset();
        ServicesFixture::TearDown();
    }

    std::unique_ptr<Infos> infos;
    std::unique_ptr<Token> token;
};
} // namespace remote_media::servicetests
