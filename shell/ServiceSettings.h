#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_program
{
/** The credentials that identify the program to the online services' web interfaces
    (client ids and secrets, the Google service accounts' e-mail and certificate
    addresses). They are deployment settings: whoever builds and ships the program obtains
    them from each service and puts them in a small file beside the program, so none is
    ever compiled in or kept in the source tree. Without that file every credential is
    empty, which the services take as "not set up".

    The file holds one "KEY=value" line per credential (keys as the services' table names
    them, any case; blank lines and lines starting with "#" are skipped), and may give the
    services' addresses: "AUTH_RELAY" (the page a login's authorisation comes back to) and
    "SOUNDCLOUD_WEBHOST", "SOUNDCLOUD_APIHOST", "GOOGLE_ACCOUNTHOST", "GOOGLE_APIHOST" (https,
    or http to this machine); an address left out keeps the service's public host. A line whose key
    is no credential of the table, or whose value does not have the form that service
    issues, is refused and the log names its key and line, never its value.

    Read once at start-up on the message thread; a read object is a plain value.
*/
class ServiceCredentials
{
public:
    /** No credentials: every value empty. */
    ServiceCredentials() = default;

    /** The file named by the environment variable "QUELBRANE_SERVICE_CREDENTIALS" when it
        is set, else "service-credentials.conf" beside the program's executable. */
    static juce::File getDeploymentFile();
    /** The deployment file's credentials; none when it does not exist. */
    static ServiceCredentials readDeployment();
    /** A file larger than `maximumFileSize`, or one that cannot be read, gives none. */
    static ServiceCredentials readFrom (const juce::File& file);
    static ServiceCredentials parse (const juce::String& text, const juce::String& origin);

    /** The value of a credential key (any case); empty when the file gave none. */
    juce::String get (const juce::String& key) const;
    /** The keys refused while reading, as written in the file (or "line N" without a key). */
    const juce::StringArray& getRefused() const noexcept { return refused; }

    /** Whether `value` has the form the service issues for the credential `key`; false
        for a key that is no credential of the table. */
    static bool hasExpectedForm (const juce::String& key, const juce::String& value);

    static constexpr juce::int64 maximumFileSize = 64 * 1024;

private:
    juce::StringPairArray values { true };
    juce::StringArray refused;
};

/** Fills the online services' settings table (the services hook hands a copy to the
    service manager): keys are compared without regard to case, and for each service in
    turn it sets "<SERVICE>_ENABLED" ("true" for SOUNDCLOUD and YOUTUBE only) and then the
    service's credential keys from `credentials`; SPOTIFY has its switch only. The addresses
    follow, each only when `credentials` has it. Answers the
    table. The table holds credentials: it is never logged or shown. Message thread. */
juce::StringPairArray& fillServiceSettings (juce::StringPairArray& table, const ServiceCredentials& credentials);

/** The same with the deployment's credentials (`ServiceCredentials::readDeployment`). */
juce::StringPairArray& fillServiceSettings (juce::StringPairArray& table);
} // namespace quelbrane_program
