/*
 * Reads service credentials from a deployment file and turns them into the settings table for the
 * online services. One static list of services and fields drives both halves: parse() accepts a
 * line only if findField() knows its key and the value matches that field's pattern, and
 * fillServiceSettings() walks the same list to write the table. A file that is absent, too large
 * or unreadable yields an empty ServiceCredentials, and the table is then still filled, with empty
 * credential values.
 */
#include "shell/ServiceSettings.h"

#include <regex>
#include <string>
#include <vector>

namespace quelbrane_program
{
namespace service_settings_table
{
/** One credential field of a service and the form of what that service issues for it. */
struct Field
{
    // Joined to the service's name to give the full key, such as "DEEZER" and "_CLIENTID". It is
    // empty for the entries that findField() matches by their whole key.
    const char* suffix;
    // A regular expression that the whole value has to match, not just a part of it.
    std::string form;
};

struct Service
{
    const char* name;
    // Written to the table as it stands, whether or not the service's credentials were found.
    bool enabled;
    std::vector<Field> fields;
};

/** The services in the order the table sets them. */
const std::vector<Service>& services()
{
    // Google's OAuth client ids and service accounts share one project part: 12 digits, "-",
    // then 32 lower-case letters and digits.
    const std::string googleProject = "[0-9]{12}-[a-z0-9]{32}";
    // The doubled backslash makes the dot literal; a bare dot would let any character through at
    // that place.
    const Field googleClientId { "_CLIENTID", googleProject + "\\.apps\\.googleusercontent\\.com" };
    const Field googleClientEmail { "_CLIENTEMAIL", googleProject + "@developer\\.gserviceaccount\\.com" };
    // The at sign may be written plainly or percent-encoded as %40.
    const Field googleCertificate { "_CLIENTCERTURL", "https://www\\.googleapis\\.com/robot/v1/metadata/x509/" + googleProject
                                                      + "(@|%40)developer\\.gserviceaccount\\.com" };

    // Built on the first call and not changed afterwards, so the Field pointers that findField()
    // hands out stay valid for the rest of the program.
    static const std::vector<Service> table {
        { "BEATSMUSIC", false, { { "_CLIENTID", "[a-z0-9]{24}" }, { "_CLIENTSECRET", "[A-Za-z0-9]{24}" } } },
        { "DAILYMOTION", false, { { "_CLIENTID", "[0-9A-Fa-f]{20}" }, { "_CLIENTSECRET", "[0-9A-Fa-f]{40}" } } },
        { "DEEZER", false, { { "_CLIENTID", "[0-9]{6}" }, { "_CLIENTSECRET", "[0-9A-Fa-f]{32}" } } },
        { "DROPBOX", false, { { "_CLIENTID", "[a-z0-9]{15}" }, { "_CLIENTSECRET", "[a-z0-9]{15}" } } },
        { "GOOGLEDRIVE", false,
          { googleClientId, { "_CLIENTSECRET", "[A-Za-z0-9]{24}" }, googleClientEmail, googleCertificate } },
        { "FACEBOOK", false, { { "_CLIENTID", "[0-9]{15}" }, { "_CLIENTSECRET", "[0-9A-Fa-f]{32}" } } },
        { "MIXCLOUD", false, { { "_CLIENTID", "[A-Za-z0-9]{18}" }, { "_CLIENTSECRET", "[A-Za-z0-9]{32}" } } },
        { "RDIO", false,
          { { "_CLIENTID", "[A-Za-z0-9]{22}" },
            { "_CLIENTSECRET", "[A-Za-z0-9-]{22}" },
            { "_LEGACYCLIENTID", "[a-z0-9]{24}" },
            { "_LEGACYCLIENTSECRET", "[A-Za-z0-9]{10}" } } },
        { "SOUNDCLOUD", true, { { "_CLIENTID", "[0-9A-Fa-f]{32}" }, { "_CLIENTSECRET", "[0-9A-Fa-f]{32}" } } },
        { "YOUTUBE", true, { googleClientId, { "_CLIENTSECRET", "[A-Za-z0-9_-]{24}" }, googleClientEmail, googleCertificate } },
        { "SPOTIFY", false, {} },
    };
    return table;
}

/** The addresses a deployment may give the services (their hosts and the authorisation
    relay): https, or http to this machine for a local stand-in. A key left out keeps the
    services' own default. */
const std::vector<std::string>& addressKeys()
{
    // Used twice: findField() accepts these keys in the file, and fillServiceSettings() copies
    // those that have a value. A new address key therefore needs an entry only here.
    static const std::vector<std::string> keys { "AUTH_RELAY",         "SOUNDCLOUD_WEBHOST", "SOUNDCLOUD_APIHOST", "SOUNDCLOUD_API2HOST",
                                                 "GOOGLE_ACCOUNTHOST", "GOOGLE_APIHOST",     "YOUTUBE_WEBHOST",    "YOUTUBE_FEEDHOST",
                                                 "MIXCLOUD_WEBHOST",   "MIXCLOUD_APIHOST",   "MIXCLOUD_SITEHOST",  "DAILYMOTION_APIHOST",
                                                 "FACEBOOK_WEBHOST",   "FACEBOOK_GRAPHHOST", "FACEBOOK_SITEHOST",  "FACEBOOK_OBJECTURL" };
    return keys;
}

// Compares keys without regard to case and answers a pointer into static storage, or null for an
// unknown key, which makes the caller refuse the line.
const Field* findField (const juce::String& key)
{
    for (auto& service : services())
        for (auto& field : service.fields)
            if (key.equalsIgnoreCase (juce::String (service.name) + field.suffix))
                return &field;
    // Port and path are optional in both alternatives. As the whole value must match, only a port
    // or a slash may follow a local host name, so a longer name that merely begins with
    // "localhost" does not pass as http.
    static const Field address { "", "https://[A-Za-z0-9.-]+(:[0-9]+)?(/[^\\s]*)?|http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?(/[^\\s]*)?" };
    for (auto& name : addressKeys())
        if (key.equalsIgnoreCase (juce::String (name)))
            return &address;
    // The Facebook application's Open Graph types: "<namespace>:<name>".
    static const Field openGraphType { "", "[a-z0-9_]+:[a-z0-9_]+" };
    // Both parts need at least one character, and upper-case letters are refused: "app:track"
    // fits, "App:track" does not.
    if (key.equalsIgnoreCase ("FACEBOOK_ACTIONTYPE") || key.equalsIgnoreCase ("FACEBOOK_OBJECTTYPE"))
        return &openGraphType;
    return nullptr;
}
} // namespace service_settings_table

juce::File ServiceCredentials::getDeploymentFile()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("QUELBRANE_SERVICE_CREDENTIALS", {});
    // A variable that is set but empty counts as unset. A relative path is taken from the working
    // directory, while getChildFile() uses an absolute path as it is.
    if (named.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (named);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("service-credentials.conf");
}

ServiceCredentials ServiceCredentials::readDeployment()
{
    return readFrom (getDeploymentFile());
}

ServiceCredentials ServiceCredentials::readFrom (const juce::File& file)
{
    // A missing file is an ordinary case and is not logged; a directory of that name ends here
    // too.
    if (! file.existsAsFile())
        return {};
    // Checked before loading, so an oversized file is not brought into memory. Exactly 65536 bytes
    // is still accepted.
    if (file.getSize() > maximumFileSize)
    {
        juce::Logger::writeToLog ("Service credentials not read (larger than " + juce::String (maximumFileSize)
                                  + " bytes): " + file.getFullPathName());
        return {};
    }
    // loadFileAsString() gives an empty string when the file cannot be opened, which parses to no
    // credentials.
    return parse (file.loadFileAsString(), file.getFullPathName());
}

ServiceCredentials ServiceCredentials::parse (const juce::String& text, const juce::String& origin)
{
    ServiceCredentials credentials;
    juce::StringArray lines;
    lines.addLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        // Splits at the first "=" only, so a value may contain more of them: "A=b=c" gives the key
        // "A" and the value "b=c".
        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
        // Without an "=" the key holds the whole line, which might itself be a secret; such a line
        // is reported by its number, counted from 1. An empty value matches none of the patterns,
        // so "KEY=" is refused as well.
        if (! line.containsChar ('=') || ! hasExpectedForm (key, value))
        {
            // The key only: a value, even a mistyped one, may be a real secret.
            const auto shown = key.isNotEmpty() && line.containsChar ('=') ? key : "line " + juce::String (i + 1);
            credentials.refused.add (shown);
            juce::Logger::writeToLog ("Service credentials: " + origin + ": refused " + shown
                                      + " (no credential of the table, or not of the form its service issues)");
            continue;
        }
        // A later accepted line for the same key replaces the earlier value, while a refused one
        // leaves it alone.
        credentials.values.set (key.toUpperCase(), value);
    }
    return credentials;
}

juce::String ServiceCredentials::get (const juce::String& key) const
{
    return values.getValue (key, {});
}

bool ServiceCredentials::hasExpectedForm (const juce::String& key, const juce::String& value)
{
    auto* field = service_settings_table::findField (key);
    // regex_match tests the value from end to end: a field of 32 hex digits refuses 31 or 33. The
    // null test comes first, since an unknown key has no form to read.
    return field != nullptr && std::regex_match (value.toStdString(), std::regex (field->form));
}

juce::StringPairArray& fillServiceSettings (juce::StringPairArray& table, const ServiceCredentials& credentials)
{
    // Whatever the caller had in the table is lost.
    table.clear();
    table.setIgnoresCase (true);
    for (auto& service : service_settings_table::services())
    {
        const juce::String name (service.name);
        table.set (name + "_ENABLED", service.enabled ? "true" : "false");
        // A credential that was not given is still set, to an empty string, so its key is present
        // in the table. The addresses below are left out instead when empty.
        for (auto& field : service.fields)
            table.set (name + field.suffix, credentials.get (name + field.suffix));
    }
    for (auto& key : service_settings_table::addressKeys())
        if (const auto value = credentials.get (key); value.isNotEmpty())
            table.set (key, value);
    return table;
}

juce::StringPairArray& fillServiceSettings (juce::StringPairArray& table)
{
    // Reads the deployment file again on each call. The temporary credentials end with this
    // statement, but the result refers only to the caller's table.
    return fillServiceSettings (table, ServiceCredentials::readDeployment());
}
} // namespace quelbrane_program
