#pragma once

#include <juce_core/juce_core.h>

/** The sqlite3 command-line tool, run by tests to read a database file the way an outside
    program would. */
namespace sqlite_tool
{
/** The tool on the PATH; a non-existent file when there is none. */
inline juce::File find()
{
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (const auto& folder : folders)
    {
        const auto tool = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("sqlite3") : juce::File();
        if (tool.existsAsFile())
            return tool;
    }
    return {};
}

/** What the tool prints for `sql` on `file`, or "failed" with its exit code. */
inline juce::String run (const juce::File& tool, const juce::File& file, const juce::String& sql)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { tool.getFullPathName(), file.getFullPathName(), sql }))
        return "could not start";
    const auto output = process.readAllProcessOutput();
    const auto exitCode = process.getExitCode();
    return exitCode == 0 ? output.trim() : "failed " + juce::String (exitCode) + ": " + output;
}
} // namespace sqlite_tool
