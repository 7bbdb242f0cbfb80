#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quelbrane_engine
{
class PackJobPool;

/** A job of the pack library's pool: a `juce::ThreadPoolJob` whose end the pool can wait
    for. The pool counts it from `addJob` until the very end of its destruction (this
    base's destructor runs last), so a pool that has joined its jobs knows that no part of
    one, its import context included, still runs.

    Threads: made on any thread, run and usually deleted on a pool thread. */
class PackJob : public juce::ThreadPoolJob
{
public:
    explicit PackJob (const juce::String& name) : juce::ThreadPoolJob (name) {}
    ~PackJob() override;

private:
    friend class PackJobPool;
    struct Tracker;
    std::shared_ptr<Tracker> tracker;
};

/** The pool of worker threads on which the pack library's import, export and analysis
    jobs run, owned by the collection. It deletes each job when the job has finished.

    While it is the current pool (`makeCurrent`), the starters of the jobs reach it
    through `addToCurrent`. Closing it (`close`, also at destruction) takes it off that
    place, refuses jobs from then on, removes the waiting ones, asks the running ones to
    stop, and waits until every job it was given has been deleted: no job outlives it.
    Jobs see the stop request through `shouldExit` between their steps.

        auto pool = std::make_unique<PackJobPool>();
        pool->makeCurrent();
        PackJobPool::addToCurrent (new ImportPathJob (paths, context));

    Threads: any thread may add jobs and ask `hasPendingJobs`; close and destroy it on
    one thread that no job waits for. */
class PackJobPool
{
public:
    static constexpr int numberOfThreads = 4;
    /** How long one round of the close waits before it says in the log that jobs still run. */
    static constexpr int closeRoundMs = 30000;

    PackJobPool();
    ~PackJobPool();

    /** Takes the job (deleting it when the pool is closed); false when it was refused. */
    bool addJob (PackJob* job);
    /** True while the pool holds a job, running or waiting. */
    bool hasPendingJobs() const;

    /** Makes this the pool that `addToCurrent` uses. */
    void makeCurrent();
    /** Adds to the current pool; without one the job is deleted and false returned. */
    static bool addToCurrent (PackJob* job);
    static bool currentHasPendingJobs();

    /** Refuses new jobs, stops and joins the others; see the class comment. */
    void close();

private:
    std::shared_ptr<PackJob::Tracker> tracker;
    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE (PackJobPool)
};
} // namespace quelbrane_engine
