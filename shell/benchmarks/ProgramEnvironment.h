#pragma once

#include <string>
#include <vector>

extern char** environ;

namespace shell_benchmarks
{
/** The environment a benchmarked program starts with: this process's own, less its home, its
    XDG folders and its JACK settings, with `home` as the home and no JACK server started on
    demand. The caller adds the JACK server to use. */
inline std::vector<std::string> privateProgramEnvironment (const std::string& home)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('='));
        if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_DATA_HOME" && name.rfind ("JACK_", 0) != 0)
            environment.push_back (text);
    }
    environment.push_back ("HOME=" + home);
    environment.push_back ("JACK_NO_START_SERVER=1");
    return environment;
}
} // namespace shell_benchmarks
