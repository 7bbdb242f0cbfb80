#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/trelm/Properties.h"
#include "foundation/trelm/Values.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

namespace program
{
/** Turns process arguments into typed values: named options into properties,
    positional arguments into a value list.

    A grammar is declared as element parsers: option parsers, tried in any order
    at the front of the command line (a "--" ends them), then argument parsers,
    applied one after the other to what follows. Element 0 of the arguments is
    the program file; parsing starts at 1. Copying clones every element.

        CommandLineParser parser;
        parser.addTerminalFlag ("help", "help", 'h');
        parser.addArgumentList ("arguments", 0, 0);
        if (! parser.parse (args, options, values)) ...
*/
class CommandLineParser
{
public:
    struct ElementParser
    {
        virtual ~ElementParser() = default;
        virtual void appendUsage (juce::String& text) const = 0;
    };

    struct OptionParser : ElementParser, core::Clonable<OptionParser>
    {
        virtual bool parse (const juce::StringArray& arguments, int& position, bool& stop, trelm::Properties& options) const = 0;
    };

    struct FlagParser : OptionParser
    {
        FlagParser (bool stops, char shortCharacter, const juce::String& longName, const juce::String& valueName);
        void appendUsage (juce::String& text) const override;
        bool parse (const juce::StringArray& arguments, int& position, bool& stop, trelm::Properties& options) const override;
        OptionParser* clone() const override { return new FlagParser (*this); }

        bool stops;
        char shortCharacter;
        juce::String longName;
        juce::String valueName;
    };

    struct ArgumentParser : ElementParser, core::Clonable<ArgumentParser>
    {
        virtual int getMinimumCount() const { return 0; }
        virtual bool parse (const juce::StringArray& arguments, int& position, trelm::Values& values) const = 0;
    };

    struct SingleArgumentParser : ArgumentParser
    {
        explicit SingleArgumentParser (const juce::String& name) : name (name) {}
        void appendUsage (juce::String& text) const override;
        int getMinimumCount() const override { return 1; }
        bool parse (const juce::StringArray& arguments, int& position, trelm::Values& values) const override;
        ArgumentParser* clone() const override { return new SingleArgumentParser (*this); }

        juce::String name;
    };

    struct ArgumentListParser : ArgumentParser
    {
        ArgumentListParser (int minimum, int maximum, const juce::String& name) : minimum (minimum), maximum (maximum), name (name) {}
        void appendUsage (juce::String& text) const override;
        int getMinimumCount() const override { return minimum; }
        bool parse (const juce::StringArray& arguments, int& position, trelm::Values& values) const override;
        ArgumentParser* clone() const override { return new ArgumentListParser (*this); }

        int minimum, maximum; // maximum 0: no upper bound
        juce::String name;
    };

    /** Files named by the arguments, opened as input streams; arguments that
        begin with "-" count as taken but add nothing. */
    struct InputListParser : ArgumentParser
    {
        InputListParser (int minimum, int maximum, const juce::String& name) : minimum (minimum), maximum (maximum), name (name) {}
        void appendUsage (juce::String& text) const override;
        int getMinimumCount() const override { return minimum; }
        bool parse (const juce::StringArray& arguments, int& position, trelm::Values& values) const override;
        ArgumentParser* clone() const override { return new InputListParser (*this); }

        int minimum, maximum;
        juce::String name;
    };

    CommandLineParser() = default;
    CommandLineParser (const CommandLineParser& other);
    CommandLineParser& operator= (const CommandLineParser& other);
    ~CommandLineParser();

    void addTerminalFlag (const juce::String& valueName, const juce::String& longName, char shortCharacter);
    void addFlag (const juce::String& valueName, const juce::String& longName, char shortCharacter);
    void addArgument (const juce::String& name);
    void addOptionalArgument (const juce::String& name);
    void addArgumentList (const juce::String& name, int minimum, int maximum);
    void addInputList (const juce::String& name, int minimum, int maximum);

    /** True when the command line fits the grammar; on failure the options and
        values keep what was stored before the failure. */
    bool parse (const juce::StringArray& arguments, trelm::Properties& options, trelm::Values& values) const;
    void appendUsage (juce::String& text) const;
    void clear();

private:
    std::vector<std::unique_ptr<OptionParser>> options;
    std::vector<std::unique_ptr<ArgumentParser>> arguments;
};

/** What the program does with a command line before it starts its application:
    help, usage and a bad command line are answered here and end the run. */
struct CommandLineOutcome
{
    bool finished = false; // true: print `output` and exit with `exitCode`
    int exitCode = 0;
    juce::String output;
};

/** Exit status of a command line the parser rejected: the texts stay as they
    always were, but scripts calling the program must see the failure. */
constexpr int badCommandLineExitCode = 2;

/** Parses `arguments` and decides: a bad command line gives "Error: Bad command
    line.\n", an end of line, the usage text and an end of line with status 2;
    "usage" gives the usage text, "help" the help text, each with an end of line
    and status 0; otherwise the run goes on with the parsed options and values. */
CommandLineOutcome answerCommandLine (const CommandLineParser& parser, const juce::StringArray& arguments,
                                      const juce::String& usageText, const juce::String& helpText,
                                      trelm::Properties& options, trelm::Values& values);

/** The same, with the texts made only when the answer needs them (making the
    help text calls the program's hooks). */
CommandLineOutcome answerCommandLine (const CommandLineParser& parser, const juce::StringArray& arguments,
                                      const std::function<juce::String()>& usageText,
                                      const std::function<juce::String()>& helpText,
                                      trelm::Properties& options, trelm::Values& values);
} // namespace program
