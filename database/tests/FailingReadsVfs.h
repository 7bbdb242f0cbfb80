#pragma once

#include <juce_core/juce_core.h>
#include <sqlite3.h>

#include <cstring>

namespace collection_testing
{
/** While it lives, reads SQLite makes from a main database file whose path ends with the
    given name fail with SQLITE_IOERR_READ, as a failing disk or a dropped network share
    would make them: all of them, or all after the first `readsLetThrough` (SQLite reads
    the file's header once while it opens it). Other files and every write go through
    untouched. It installs
    itself as SQLite's default file system (a shim over the one that was the default), so
    connections opened meanwhile use it without knowing.
    One at a time; the test thread only. */
class ScopedFailingReads
{
public:
    explicit ScopedFailingReads (const juce::String& fileNameEnd, int readsLetThrough = 0)
        : target (fileNameEnd), readsLeft (readsLetThrough)
    {
        jassert (active == nullptr);
        active = this;
        real = sqlite3_vfs_find (nullptr);
        shim = *real;
        shim.zName = "quelbrane-failing-reads";
        shim.szOsFile = (int) sizeof (ShimFile) + real->szOsFile;
        shim.xOpen = &open;
        sqlite3_vfs_register (&shim, 1);
    }

    ~ScopedFailingReads()
    {
        sqlite3_vfs_unregister (&shim);
        sqlite3_vfs_register (real, 1);
        active = nullptr;
    }

    ScopedFailingReads (const ScopedFailingReads&) = delete;
    ScopedFailingReads& operator= (const ScopedFailingReads&) = delete;

private:
    // The real file lives right behind this header, in the memory SQLite gives the shim.
    struct ShimFile
    {
        sqlite3_file base;
        sqlite3_file* real;
        bool failReads;
    };

    static sqlite3_file* realOf (sqlite3_file* file) { return reinterpret_cast<ShimFile*> (file)->real; }

    static int open (sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* shimFile = reinterpret_cast<ShimFile*> (file);
        shimFile->real = reinterpret_cast<sqlite3_file*> (reinterpret_cast<char*> (file) + sizeof (ShimFile));
        shimFile->base.pMethods = nullptr;
        const int result = active->real->xOpen (active->real, name, shimFile->real, flags, outFlags);
        if (result != SQLITE_OK)
        {
            if (shimFile->real->pMethods != nullptr)
                shimFile->real->pMethods->xClose (shimFile->real);
            return result;
        }
        shimFile->failReads = (flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr
                              && juce::String::fromUTF8 (name).endsWith (active->target);
        shimFile->base.pMethods = &methods;
        return SQLITE_OK;
    }

    static int read (sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
    {
        if (reinterpret_cast<ShimFile*> (file)->failReads && active->readsLeft-- <= 0)
            return SQLITE_IOERR_READ;
        return realOf (file)->pMethods->xRead (realOf (file), buffer, amount, offset);
    }

    static inline const sqlite3_io_methods methods {
        1,
        [] (sqlite3_file* f) { return realOf (f)->pMethods->xClose (realOf (f)); },
        &read,
        [] (sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return realOf (f)->pMethods->xWrite (realOf (f), b, n, o); },
        [] (sqlite3_file* f, sqlite3_int64 size) { return realOf (f)->pMethods->xTruncate (realOf (f), size); },
        [] (sqlite3_file* f, int flags) { return realOf (f)->pMethods->xSync (realOf (f), flags); },
        [] (sqlite3_file* f, sqlite3_int64* size) { return realOf (f)->pMethods->xFileSize (realOf (f), size); },
        [] (sqlite3_file* f, int lock) { return realOf (f)->pMethods->xLock (realOf (f), lock); },
        [] (sqlite3_file* f, int lock) { return realOf (f)->pMethods->xUnlock (realOf (f), lock); },
        [] (sqlite3_file* f, int* out) { return realOf (f)->pMethods->xCheckReservedLock (realOf (f), out); },
        [] (sqlite3_file* f, int op, void* arg) { return realOf (f)->pMethods->xFileControl (realOf (f), op, arg); },
        [] (sqlite3_file* f) { return realOf (f)->pMethods->xSectorSize (realOf (f)); },
        [] (sqlite3_file* f) { return realOf (f)->pMethods->xDeviceCharacteristics (realOf (f)); },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };

    static inline ScopedFailingReads* active = nullptr;

    juce::String target;
    int readsLeft;
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs shim {};
};
} // namespace collection_testing
