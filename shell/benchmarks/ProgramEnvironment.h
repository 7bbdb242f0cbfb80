#pragma once

#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

/** Starts args[0] (searched on the PATH) with the given environment, its output thrown
    away; the child's process id, or -1 when it could not start. */
inline pid_t spawnQuietly (const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    std::vector<char*> argv, env;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    for (const auto& e : environment)
        env.push_back (const_cast<char*> (e.c_str()));
    env.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

/** Kills a child that may still run and reaps it. */
inline void killAndReap (pid_t pid)
{
    if (pid > 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}
} // namespace shell_benchmarks
