#pragma once

#include "foundation/text/LineWriter.h"

namespace trelm
{
/** A line writer that indents every line by the current nesting depth and
    passes it on to another writer.

    Nested structures print themselves through it one level deeper each;
    `IndentScope` raises the depth for as long as it lives:

        PrettyLinePrinter printer (target, " ", 1, 0);
        printer.printLine ("outer(");
        { IndentScope inner (printer); printer.printLine ("inner"); }
        printer.printLine (")");

    The target must outlive the printer. One thread at a time.
*/
class PrettyLinePrinter : public LineWriter
{
public:
    PrettyLinePrinter (LineWriter& target, const juce::String& indentText, int repeat, int initialDepth);

    void writeLine (const juce::String& text) override;
    virtual void printLine (const juce::String& text) { writeLine (text); }

    int getDepth() const noexcept { return depth; }
    void indent() noexcept { ++depth; }
    void outdent() noexcept { --depth; }

private:
    juce::String indentText;
    int repeat;
    int depth;
    LineWriter& target;
};

/** Lines written while it lives are one level deeper. */
class IndentScope
{
public:
    explicit IndentScope (PrettyLinePrinter& printerToIndent) : printer (printerToIndent) { printer.indent(); }
    ~IndentScope() { printer.outdent(); }

    IndentScope (const IndentScope&) = delete;
    IndentScope& operator= (const IndentScope&) = delete;

private:
    PrettyLinePrinter& printer;
};
} // namespace trelm
