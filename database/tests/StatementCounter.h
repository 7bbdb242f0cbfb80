#pragma once

#include <juce_core/juce_core.h>

#include <sqlite3.h>

namespace samples_testing
{
/** Records the text of every statement a connection starts, for tests that check what
    reached SQLite (or that nothing did). Installs itself as the connection's trace
    callback for its lifetime. */
class StatementCounter
{
public:
    explicit StatementCounter (sqlite3* connectionHandle) : handle (connectionHandle)
    {
        sqlite3_trace_v2 (handle, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
    }

    ~StatementCounter() { sqlite3_trace_v2 (handle, 0, nullptr, nullptr); }

    StatementCounter (const StatementCounter&) = delete;
    StatementCounter& operator= (const StatementCounter&) = delete;

    int count() const { return texts.size(); }
    /** How many statements began with the text (ignoring case). */
    int countStartingWith (const juce::String& start) const
    {
        int n = 0;
        for (const auto& text : texts)
            n += text.trimStart().startsWithIgnoreCase (start) ? 1 : 0;
        return n;
    }
    void clear() { texts.clear(); }

    juce::StringArray texts;

private:
    static int traced (unsigned, void* context, void* statement, void*)
    {
        auto& self = *static_cast<StatementCounter*> (context);
        const char* sql = sqlite3_sql (static_cast<sqlite3_stmt*> (statement));
        self.texts.add (juce::String::fromUTF8 (sql != nullptr ? sql : ""));
        return 0;
    }

    sqlite3* const handle;
};
} // namespace samples_testing
