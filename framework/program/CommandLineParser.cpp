/*
 * Parses a command line in two phases: flags first, in any order, then positional arguments in the
 * order they were registered. The registered parsers share one position that moves forward through
 * the argument list; flags write named values to `options`, positional parsers append to `values`.
 * answerCommandLine runs the parse and turns a failure or a request for usage or help into an
 * outcome with an exit code and text.
 */
#include "framework/program/CommandLineParser.h"

namespace program
{
namespace
{
// Gives an empty string past the end, so a flag parser can look at the position after the last
// argument and simply not match.
juce::String argumentAt (const juce::StringArray& arguments, int index)
{
    return index < arguments.size() ? arguments[index] : juce::String();
}
} // namespace

CommandLineParser::FlagParser::FlagParser (bool s, char c, const juce::String& l, const juce::String& v)
    : stops (s), shortCharacter (c), longName (l), valueName (v)
{
}

void CommandLineParser::FlagParser::appendUsage (juce::String& text) const
{
    text << "[ -" << juce::String::charToString ((juce::juce_wchar) (unsigned char) shortCharacter) << " | " << longName << " ]";
}

// Returns true with the position unchanged when the argument is not this flag. The caller tells a
// match from a miss by the moved position; false means that storing the value failed.
bool CommandLineParser::FlagParser::parse (const juce::StringArray& arguments, int& position, bool& stop,
                                           trelm::Properties& options) const
{
    const auto argument = argumentAt (arguments, position);
    // The cast through unsigned char keeps a character above 127 from becoming negative where char
    // is signed.
    const bool matches = argument == "--" + longName
                         || argument == "-" + juce::String::charToString ((juce::juce_wchar) (unsigned char) shortCharacter);
    if (! matches)
        return true;

    if (stops)
        stop = true;
    ++position;
    return options.setValue (valueName, trelm::Value (true));
}

void CommandLineParser::SingleArgumentParser::appendUsage (juce::String& text) const
{
    text << "<" << name << ">";
}

// With no argument left this would add an empty string and still advance, which is why
// CommandLineParser::parse compares the remaining count with the minimum before calling.
bool CommandLineParser::SingleArgumentParser::parse (const juce::StringArray& arguments, int& position,
                                                     trelm::Values& values) const
{
    const auto argument = argumentAt (arguments, position);
    ++position;
    return values.add (trelm::Value (argument));
}

// Required entries come first, then optional ones: a minimum of 1 and a maximum of 3 give one "<
// name >" and two "[ name ]". A maximum of 0 means no upper limit and prints "[ ... ]" instead.
void CommandLineParser::ArgumentListParser::appendUsage (juce::String& text) const
{
    for (int i = 0; i < minimum; ++i)
        text << "< " << name << " > ";
    if (maximum == 0)
        text << "[ ... ] ";
    else
        for (int i = minimum; i < maximum; ++i)
            text << "[ " << name << " ] ";
}

// Takes as many arguments as the maximum allows. With a maximum of 0 it runs to the end of the
// line and leaves nothing for a parser registered after it. The minimum is not checked here.
bool CommandLineParser::ArgumentListParser::parse (const juce::StringArray& arguments, int& position,
                                                   trelm::Values& values) const
{
    int taken = 0;
    while (position < arguments.size())
    {
        values.add (trelm::Value (arguments[position]));
        ++position;
        ++taken;
        if (maximum != 0 && taken == maximum)
            break;
    }
    return true;
}

void CommandLineParser::InputListParser::appendUsage (juce::String& text) const
{
    const bool required = minimum > 0;
    text << (required ? "[" : "<") << "file." << name;
    if (maximum == 0)
        text << " ... ";
    text << (required ? "]" : ">");
}

bool CommandLineParser::InputListParser::parse (const juce::StringArray& arguments, int& position,
                                                trelm::Values& values) const
{
    int taken = 0;
    while (position < arguments.size())
    {
        const auto argument = arguments[position];
        if (! argument.startsWith ("-"))
        {
            // Relative paths start at the current working directory; an absolute path is used as
            // it is. A file that is missing or cannot be opened fails the whole parse, while
            // values added before it stay in `values`.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
            if (! file.existsAsFile())
                return false;
            auto stream = file.createInputStream();
            if (stream == nullptr)
                return false;
            trelm::Value value;
            // The stream is already open at this point and its ownership moves into the value.
            value.set (std::unique_ptr<juce::InputStream> (std::move (stream)));
            values.add (value);
        }
        ++position;
        ++taken;
        if (maximum != 0 && taken == maximum)
            break;
    }
    return taken >= minimum;
}

//==============================================================================
CommandLineParser::CommandLineParser (const CommandLineParser& other)
{
    *this = other;
}

CommandLineParser& CommandLineParser::operator= (const CommandLineParser& other)
{
    // Without this check, clear would empty the source before it is copied.
    if (this == &other)
        return *this;
    clear();
    // The parsers are owned through unique pointers, so a copy needs its own clones.
    for (auto& option : other.options)
        options.emplace_back (option->clone());
    for (auto& argument : other.arguments)
        arguments.emplace_back (argument->clone());
    return *this;
}

CommandLineParser::~CommandLineParser()
{
    clear();
}

void CommandLineParser::clear()
{
    arguments.clear();
    options.clear();
}

// A terminal flag ends the parse with success as soon as it is met, so it works even when required
// arguments are missing.
void CommandLineParser::addTerminalFlag (const juce::String& valueName, const juce::String& longName, char shortCharacter)
{
    options.push_back (std::make_unique<FlagParser> (true, shortCharacter, longName, valueName));
}

void CommandLineParser::addFlag (const juce::String& valueName, const juce::String& longName, char shortCharacter)
{
    options.push_back (std::make_unique<FlagParser> (false, shortCharacter, longName, valueName));
}

void CommandLineParser::addArgument (const juce::String& name)
{
    arguments.push_back (std::make_unique<SingleArgumentParser> (name));
}

// Built as a list of zero to one entries, so a missing argument adds no value.
void CommandLineParser::addOptionalArgument (const juce::String& name)
{
    arguments.push_back (std::make_unique<ArgumentListParser> (0, 1, name));
}

void CommandLineParser::addArgumentList (const juce::String& name, int minimum, int maximum)
{
    arguments.push_back (std::make_unique<ArgumentListParser> (minimum, maximum, name));
}

void CommandLineParser::addInputList (const juce::String& name, int minimum, int maximum)
{
    arguments.push_back (std::make_unique<InputListParser> (minimum, maximum, name));
}

bool CommandLineParser::parse (const juce::StringArray& args, trelm::Properties& optionValues, trelm::Values& values) const
{
    // Index 0 is skipped because it holds the program name.
    int position = 1;
    const int count = args.size();

    if (! options.empty())
    {
        size_t i = 0;
        while (i < options.size())
        {
            const int before = position;
            bool stop = false;
            if (! options[i]->parse (args, position, stop, optionValues))
                return false;
            if (stop)
                return true;
            if (position != before)
            {
                // Starting again at the first option allows any order. With options a and b and
                // the line "prog -b -a", b matches and moves the position to 2, then the restart
                // lets a match and moves it to 3. The loop ends because each restart has used up
                // an argument.
                i = 0;
                continue;
            }
            // A bare "--" ends the flags and is consumed, so an argument after it may begin with a
            // dash. Without it, the flags end at the first argument that no option matches.
            if (position < count && args[position] == "--")
            {
                ++position;
                break;
            }
            ++i;
        }
    }

    for (auto& argument : arguments)
    {
        // Checked against what is left now, after earlier parsers took their share: with 3
        // arguments and position 3 nothing remains, so a minimum of 1 fails.
        if (count - position < argument->getMinimumCount())
            return false;
        if (! argument->parse (args, position, values))
            return false;
    }
    // Arguments left over after the last parser do not make the parse fail.
    return true;
}

void CommandLineParser::appendUsage (juce::String& text) const
{
    for (auto& option : options)
    {
        option->appendUsage (text);
        text << " ";
    }
    text << "[ -- ] ";
    for (auto& argument : arguments)
    {
        argument->appendUsage (text);
        text << " ";
    }
}

//==============================================================================
namespace
{
// A missing value, one that is not a bool and a stored false all count as not set.
bool isSet (trelm::Properties& options, const juce::String& name)
{
    trelm::Value value;
    return options.getValue (name, value) && value.isBool() && value.getBool();
}
} // namespace

CommandLineOutcome answerCommandLine (const CommandLineParser& parser, const juce::StringArray& arguments,
                                      const juce::String& usageText, const juce::String& helpText,
                                      trelm::Properties& options, trelm::Values& values)
{
    // The lambdas capture by reference, which holds because they are called before this function
    // returns.
    return answerCommandLine (
        parser, arguments, [&] { return usageText; }, [&] { return helpText; }, options, values);
}

CommandLineOutcome answerCommandLine (const CommandLineParser& parser, const juce::StringArray& arguments,
                                      const std::function<juce::String()>& usageText,
                                      const std::function<juce::String()>& helpText,
                                      trelm::Properties& options, trelm::Values& values)
{
    // The text functions are called only for the outcome that needs them. A failed parse may leave
    // `options` and `values` partly filled.
    if (! parser.parse (arguments, options, values))
        return { true, badCommandLineExitCode, "Error: Bad command line.\n\n" + usageText() + "\n" };
    // The lookup uses the value name given to addFlag or addTerminalFlag, not the long name, so
    // the flags must store under "usage" and "help". Usage wins when both are set.
    if (isSet (options, "usage"))
        return { true, 0, usageText() + "\n" };
    if (isSet (options, "help"))
        return { true, 0, helpText() + "\n" };
    return {};
}
} // namespace program
