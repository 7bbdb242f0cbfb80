#pragma once

#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <vector>

namespace vorx
{
/** An output stream that forwards to another one; deletes it at the end when it owns it. */
class OutputStreamDecorator : public juce::OutputStream
{
public:
    OutputStreamDecorator (juce::OutputStream* inner, bool ownsInner);
    ~OutputStreamDecorator() override;

    void flush() override { inner->flush(); }
    bool setPosition (juce::int64 position) override { return inner->setPosition (position); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return inner->write (data, numBytes); }

protected:
    juce::OutputStream* const inner;

private:
    const bool ownsInner;
};

/** An output stream whose writes and position changes are queued and performed later on
    the process-wide writer thread (SharedAsynchronousOutputStreamThread), so callers such
    as audio format writers never wait for the disk. Requests are performed strictly in
    order; `flush` and the destructor perform what is left on the caller's thread.

    A failed write or seek of the decorated stream is kept (the first one) and reported by
    `close` and `getError`; from then on `write` and `setPosition` return false, so a failing
    disk never yields a recording that looks good.

    One thread writes to a stream at a time (its writer); the writer thread serves it. */
class AsynchronousOutputStream : public OutputStreamDecorator
{
public:
    AsynchronousOutputStream (juce::OutputStream* inner, bool ownsInner);
    ~AsynchronousOutputStream() override;

    bool write (const void* data, size_t numBytes) override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    void flush() override;

    /** Performs every queued request, flushes, and gives the first error, if any. */
    juce::Result close();
    juce::Result getError() const;
    juce::uint64 getPendingBytes() const;

    /** Performs the oldest queued request; false when there was none. Any thread. */
    bool serveOne();

    class WriteRequest
    {
    public:
        virtual ~WriteRequest() = default;
        virtual bool isData() const = 0;
        virtual size_t size() const { return 0; }
        /** False when the decorated stream refused the request. */
        virtual bool perform (juce::OutputStream& stream) = 0;
    };

    class DataRequest : public WriteRequest
    {
    public:
        DataRequest (const void* data, size_t numBytes);
        bool isData() const override { return true; }
        size_t size() const override { return bytes.getSize(); }
        bool perform (juce::OutputStream& stream) override;

    private:
        juce::MemoryBlock bytes;
    };

    class PositionRequest : public WriteRequest
    {
    public:
        explicit PositionRequest (juce::int64 target) : target (target) {}
        bool isData() const override { return false; }
        bool perform (juce::OutputStream& stream) override;

    private:
        juce::int64 target;
    };

private:
    void flushInner();
    void noteError (const juce::String& message);

    juce::CriticalSection queueLock;
    juce::CriticalSection streamLock;
    juce::int64 position = 0;
    juce::uint64 pendingBytes = 0;
    std::deque<std::unique_ptr<WriteRequest>> queue;
    juce::String error;
    bool failed = false;
};

/** The one writer thread of the process: serves one request of every registered stream per
    pass, so several files progress evenly; sleeps up to 500 ms when none had work (a new
    request wakes it).

    A process-wide service (core::Singleton), made and started by the first stream. Its
    owner (the recorder thread's destructor) releases it with `deleteInstanceIfUnused` once
    no stream is registered any more; `deleteInstance` (a test's reset, the program's
    shutdown) deletes it whatever is registered. */
class SharedAsynchronousOutputStreamThread : public core::Singleton<SharedAsynchronousOutputStreamThread>,
                                             public juce::Thread
{
public:
    ~SharedAsynchronousOutputStreamThread() override;

    void run() override;

    /** Stops (cooperatively, in bounded waits) and deletes the thread, but only while no
        stream is registered: a stream still open elsewhere keeps it, and false says so.
        A later stream creates a new one. Any thread but the writer thread. */
    static bool deleteInstanceIfUnused();
    /** True while the thread exists. Any thread. */
    static bool hasInstance();
    /** Registers a stream (its constructor). */
    static void addStream (AsynchronousOutputStream* stream);
    /** Unregisters a stream (its destructor); waits for a request of it in progress, and the
        thread never touches it after this returns. */
    static void removeStream (AsynchronousOutputStream* stream);
    /** Wakes the thread when it idles. */
    static void wake();

    void add (AsynchronousOutputStream* stream);
    void beginRemoval (AsynchronousOutputStream* stream);
    /** True once beginRemoval has run for the stream (or it was never added). */
    bool isRemoved (AsynchronousOutputStream* stream) const;

private:
    friend class core::Singleton<SharedAsynchronousOutputStreamThread>;
    SharedAsynchronousOutputStreamThread();

    // Held while serving a stream and while removing one, so a removal waits for a request
    // in progress and the thread tests registration under the same lock it serves under.
    juce::CriticalSection removalLock;
    juce::CriticalSection listLock;
    std::vector<AsynchronousOutputStream*> streams;
    std::vector<AsynchronousOutputStream*> pass;
};
} // namespace vorx
