/*
 * Takes audio from the device callback through a lock-free ring to a thread of its own, which cuts
 * it into blocks and writes each channel pair to the stems open for that output. Control runs in a
 * fixed order: startOutputs opens the files, startWriting starts the thread, finishWriting closes
 * the intake and empties the ring, and stopAll closes the stems and resets the state. The outputs
 * and their active bits are guarded by outputsLock and the ring's setup by configLock, while
 * errors collect in a list of their own. A full disk or a failing stem pauses writing but leaves
 * the stems open until they are closed.
 */
#include "audio_engine/recorder/RecorderThread.h"
#include "audio_engine/recording/AsynchronousOutputStream.h"

#include <algorithm>
#include <cmath>

namespace vorx
{
namespace
{
// Per output index: its bit, the file-name suffix and the tag (the table of outputs).
struct RecorderOutputLayout
{
    int32_t bit;
    const char* suffix;
    const char* tag;
};

// The position in this table is the output index used everywhere else: output n reads ring
// channels 2n and 2n + 1, so the mix at index 2 takes channels 4 and 5. Reordering the rows would
// also break the two index tables below.
constexpr RecorderOutputLayout recorderOutputLayout[RecorderThread::numOutputs] = {
    { 1, " Channel A", "A" },  { 2, " Channel B", "B" },  { 4, " Master Mix", "mix" },
    { 8, " Channel C", "C" },  { 16, " Channel D", "D" }, { 32, " Aux Input", "aux" },
};

// Outputs are opened A, B, C, D, aux, then the mix.
constexpr int recorderOpeningOrder[RecorderThread::numOutputs] = { 0, 1, 3, 4, 5, 2 };

// Trigger inputs A, B, C, D, aux and the output each one feeds.
constexpr int recorderTriggerOutput[5] = { 0, 1, 3, 4, 5 };

constexpr int recorderStreamBufferBytes = 32768;
constexpr int recorderDumpBufferBytes = 16384;
constexpr juce::uint32 recorderOfflineWaitMs = 10000;

// A stem's disk errors: the file stream is owned by the format writer and dies with it,
// so what went wrong is kept outside both and read when the stem is closed.
struct StreamHealth
{
    // Atomic because the stream can set it on the shared writer thread while the recorder thread
    // polls it in checkStemHealth.
    std::atomic<bool> failed { false };
};

class CheckedFileStream final : public juce::OutputStream
{
public:
    // When the wrapped stream is no juce::FileOutputStream, file is null and only the results of
    // write and setPosition can reveal a failure.
    CheckedFileStream (std::unique_ptr<juce::OutputStream> stream, std::shared_ptr<StreamHealth> health)
        : inner (std::move (stream)), file (dynamic_cast<juce::FileOutputStream*> (inner.get())), health (std::move (health))
    {
    }
    ~CheckedFileStream() override
    {
        // Bytes still buffered may fail only at this flush, so the status is noted once more
        // before the stream goes.
        inner->flush();
        note (true);
    }
    void flush() override
    {
        inner->flush();
        note (true);
    }
    bool setPosition (juce::int64 p) override { return note (inner->setPosition (p)); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool write (const void* data, size_t size) override { return note (inner->write (data, size)); }

private:
    // The failure is kept for the close, and the writer is told nothing: a writer that
    // saw it would stop short of rewriting its header, and the header written in place
    // over the start of the file is what keeps the audio before the failure readable.
    bool note (bool ok)
    {
        // The file status is looked at as well as the result, because flush gives no result of its
        // own. The flag is only ever set here, so a later success does not hide an earlier
        // failure.
        if (! ok || (file != nullptr && file->getStatus().failed()))
            health->failed = true;
        return true;
    }

    // Must stay declared before file: members are initialised in declaration order, and file is
    // taken from inner.get().
    std::unique_ptr<juce::OutputStream> inner;
    juce::FileOutputStream* file;
    std::shared_ptr<StreamHealth> health;
};

// Finds the free space for a folder that may not exist yet by climbing to the nearest existing
// parent. The climb ends at the root, which is its own parent.
juce::int64 volumeFreeBytes (const juce::File& folder)
{
    auto existing = folder;
    while (! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    return existing.getBytesFreeOnVolume();
}

juce::File defaultOutputFolder()
{
    static const juce::String path = juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                                         .getChildFile ("Quelbrane")
                                         .getFullPathName();
    return juce::File (path);
}

// Returns the louder side of a channel pair, so sound on one side is enough to fire a trigger:
// peaks of 0.1 and 0.6 give 0.6.
float pairPeak (const juce::AudioBuffer<float>& block, int firstChannel)
{
    return juce::jmax (block.getMagnitude (firstChannel, 0, block.getNumSamples()),
                       block.getMagnitude (firstChannel + 1, 0, block.getNumSamples()));
}

// Rounds each sample to a 16-bit step, then shifts it to the top of a 32-bit int, where JUCE's
// integer writers expect it. An input of 0.5 scales to 16383.5, rounds to 16384 and is stored as
// 1073741824. The limit turns anything above 1.0 into 32767 and keeps the range symmetric.
void toSixteenBit (const float* source, int* destination, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const auto scaled = juce::jlimit (-32767.0, 32767.0, std::nearbyint (static_cast<double> (source[i]) * 32767.0));
        destination[i] = static_cast<int> (scaled) * 65536;
    }
}

} // namespace

// One open stem. It begins with a stream and no writer; createWriter hands the stream over to the
// writer, so at most one of the two is set. Several stems can share an output index and then form
// a chain that gets the same audio.
struct RecorderThread::Output
{
    juce::String tag;
    int index = 0;
    juce::AudioFormat* format = nullptr; // owned by the thread (format or replacedFormats)
    juce::String path;                   // as given; named in error messages
    juce::File file;                     // when the path names a file
    std::unique_ptr<juce::OutputStream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // Shared with the CheckedFileStream, so it can still be read after the writer has destroyed
    // the stream.
    std::shared_ptr<StreamHealth> health = std::make_shared<StreamHealth>();
    // Set when the writer reports a failed write; writePair then skips this stem, and closeChain
    // reports it as incomplete.
    bool writeFailed = false;
    bool writerRefused = false;
};

RecorderThread::RecorderThread()
    : juce::Thread ("Recorder"), outputFolder (defaultOutputFolder()), integerLeft (blockSize), integerRight (blockSize),
      freeSpaceProbe (volumeFreeBytes)
{
    ring.clear();
    for (int ch = 0; ch < fifoChannels; ++ch)
        ringRows[(size_t) ch] = ring.getWritePointer (ch);
    freeBytes = freeSpaceProbe (outputFolder) - 1024;
}

// The thread has to end before the stems close: finishWriting still writes what is queued in the
// ring, and stopAll then finishes the files.
RecorderThread::~RecorderThread()
{
    finishWriting();
    stopAll();
    // The recorder owns the shared writer thread's lifetime. Every stem stream is closed by
    // now; a stream another owner still has open keeps the thread (deleteInstance refuses).
    SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused();
}

// Brings the open stems in line with the requested bits and leaves alone those that are both open
// and requested. With A and the mix active (1 + 4) and A and B requested (1 + 2), B is opened, the
// mix is closed and A runs on. A null format keeps the current one, or WAV if there is none yet.
bool RecorderThread::startOutputs (std::unique_ptr<juce::AudioFormat> newFormat, core::Flags requested)
{
    if (newFormat != nullptr)
        setFormat (std::move (newFormat));
    else if (format == nullptr)
        format = std::make_unique<juce::WavAudioFormat>();

    if (outputFolder.getFullPathName().isEmpty())
        return false;

    // Only a fresh recording clears the errors; changing the outputs of a running one keeps what
    // has already gone wrong.
    if (activeOutputs == 0)
    {
        const juce::ScopedLock lock (errorsLock);
        errors.clear();
        lostSamples = 0;
    }

    fileNameTemplate.folder = outputFolder;
    {
        const juce::ScopedLock lock (outputsLock);
        recordingFolder = outputFolder;
    }
    // Taken once, so the stems opened by this call are named with the same time even if opening
    // them takes a while.
    const auto now = juce::Time::getCurrentTime();
    fileNameTemplate.extension = format->getFileExtensions()[0];
    const juce::StringPairArray metadata (false);

    bool ok = true;
    for (const int index : recorderOpeningOrder)
    {
        const auto& layout = recorderOutputLayout[index];
        if (requested.test (layout.bit) && ! activeOutputs.test (layout.bit))
        {
            fileNameTemplate.suffix = layout.suffix;
            juce::File file;
            auto stream = fileNameTemplate.claimFile (now, metadata, recorderStreamBufferBytes, file);
            if (stream == nullptr)
            {
                addError ("Could not create a file for" + juce::String (layout.suffix) + " in " + outputFolder.getFullPathName());
                ok = false;
                continue;
            }
            // The call stands to the left of && so that it runs even after an earlier output has
            // failed.
            ok = addOutput (std::move (stream), format.get(), index, layout.tag, file.getFullPathName()) && ok;
        }
        else if (! requested.test (layout.bit) && activeOutputs.test (layout.bit))
        {
            ok = closeOutput (index) && ok;
        }
    }

    const juce::ScopedLock lock (outputsLock);
    // 63 is the sum of the six output bits; higher bits in the request are dropped.
    activeOutputs = core::Flags (requested.getValue() & 63);
    return ok && activeOutputs.getValue() != 0;
}

// Takes ownership of the stream and appends a stem to the output's chain; on a bad argument the
// stream is destroyed with the call. No writer is made here: writePair does that when the first
// block arrives.
bool RecorderThread::addOutput (std::unique_ptr<juce::OutputStream> stream, juce::AudioFormat* recordFormat, int index,
                                const juce::String& tag, const juce::String& path)
{
    if (stream == nullptr || recordFormat == nullptr || ! juce::isPositiveAndBelow (index, numOutputs))
        return false;

    auto output = std::make_unique<Output>();
    output->tag = tag;
    output->index = index;
    output->format = recordFormat;
    // Without a path, the error messages name the stem by its tag, for example "output mix".
    output->path = path.isNotEmpty() ? path : "output " + tag;
    if (juce::File::isAbsolutePath (path))
        output->file = juce::File (path);
    // Format writers write through the shared writer thread, so a slow disk never holds up
    // the recorder thread; the stream's failures still reach the record's health.
    output->stream = std::make_unique<AsynchronousOutputStream> (new CheckedFileStream (std::move (stream), output->health), true);

    const juce::ScopedLock lock (outputsLock);
    outputs[(size_t) index].push_back (std::move (output));
    paths[(size_t) index] = path;
    return true;
}

// Adds a second kind of stem, a dump file named after its output: index 2 gives "audiodump3".
// Unlike the other stems it gets its writer at once, so a format that refuses is found here and
// the empty file is removed.
bool RecorderThread::addOutput (juce::AudioFormat* recordFormat, int index, const juce::String& tag)
{
    if (recordFormat == nullptr || ! juce::isPositiveAndBelow (index, numOutputs))
        return false;

    FileNameTemplate dumpName;
    dumpName.folder = outputFolder;
    dumpName.pattern = "audiodump" + juce::String (index + 1);
    dumpName.extension = recordFormat->getFileExtensions()[0];
    juce::File file;
    auto stream = dumpName.claimFile (juce::Time::getCurrentTime(), juce::StringPairArray (false), recorderDumpBufferBytes, file);
    if (stream == nullptr)
    {
        addError ("Could not create " + dumpName.buildName ({}, juce::StringPairArray (false)) + " in " + outputFolder.getFullPathName());
        return false;
    }

    // The stem's own path stays the one reported for the output when the dump joins it.
    juce::String path;
    {
        const juce::ScopedLock lock (outputsLock);
        path = paths[(size_t) index].isEmpty() ? file.getFullPathName() : paths[(size_t) index];
    }
    if (! addOutput (std::move (stream), recordFormat, index, tag, path))
        return false;

    const juce::ScopedLock lock (outputsLock);
    auto& output = *outputs[(size_t) index].back();
    output.file = file;
    output.path = file.getFullPathName();
    if (createWriter (output))
        return true;
    // createWriter has already dropped the stream on failure, so the file is no longer held when
    // it is deleted.
    outputs[(size_t) index].pop_back();
    file.deleteFile();
    addError ("The format cannot write " + file.getFullPathName());
    return false;
}

// Asks the format for a stereo 16-bit writer. The quality is counted from 1 and the format's
// options from 0, so quality 1 selects option 0.
bool RecorderThread::createWriter (Output& output)
{
    auto* stream = output.stream.get();
    const juce::StringPairArray metadata (false);
    if (auto* writer = output.format->createWriterFor (stream, sampleRate, 2, 16, metadata, quality - 1))
    {
        // JUCE gives the stream to the writer only when a writer is returned, so it is released
        // here and not before; otherwise it would be deleted twice, or leak on failure.
        output.stream.release();
        output.writer.reset (writer);
        return true;
    }
    output.writerRefused = true;
    // With the stream gone, writePair does not ask the refusing format again at every block.
    output.stream.reset();
    return false;
}

bool RecorderThread::closeOutput (int index)
{
    if (! juce::isPositiveAndBelow (index, numOutputs))
        return false;
    const bool ok = closeChain (index);
    const juce::ScopedLock lock (outputsLock);
    // Stems hold raw pointers to their formats, so replaced formats may be freed only when every
    // chain is empty.
    if (std::all_of (outputs.begin(), outputs.end(), [] (const auto& chain) { return chain.empty(); }))
        replacedFormats.clear();
    paths[(size_t) index].clear();
    activeOutputs.clearAndTest (recorderOutputLayout[index].bit);
    return ok;
}

// Closes the stems of one output, the last added first, and returns false if any of them is empty,
// refused or incomplete. Each is reported by its own path.
bool RecorderThread::closeChain (int index)
{
    const juce::ScopedLock lock (outputsLock);
    auto& chain = outputs[(size_t) index];
    bool ok = true;
    while (! chain.empty())
    {
        auto& output = *chain.back();
        const auto& path = output.path;
        if (output.writer == nullptr)
        {
            output.stream.reset();
            // A stem that never received a block has no writer and leaves an empty file, which is
            // deleted rather than kept as a recording.
            if (output.file != juce::File() && output.file.getSize() == 0)
            {
                output.file.deleteFile();
                addError ("Nothing was recorded to " + path);
                ok = false;
            }
        }
        else
        {
            // Deleting the writer writes its header or trailer and closes the file.
            output.writer.reset();
        }
        // Checked after the writer and stream are gone, since closing can itself fail: the last
        // flush may still mark the health.
        if (output.writerRefused)
        {
            addError ("The recording format could not write " + path);
            ok = false;
        }
        else if (output.writeFailed || output.health->failed)
        {
            addError ("Writing " + path + " failed: the file is incomplete");
            ok = false;
        }
        chain.pop_back();
    }
    return ok;
}

// Ends the recording and returns false if any stem failed, samples were lost or the disk was full.
// Every output is closed even when an earlier one fails.
bool RecorderThread::stopAll()
{
    bool ok = true;
    for (int index = 0; index < numOutputs; ++index)
        ok = closeOutput (index) && ok;

    // Read and zeroed in one step, so a loss is reported once and does not carry over to the next
    // recording.
    if (const auto lost = lostSamples.exchange (0); lost > 0)
    {
        addError (juce::String (lost) + " samples could not be queued for recording and are missing");
        ok = false;
    }
    // The guard's pause ends with the recording: the next one may meet a full disk again.
    if (diskFull.exchange (false))
        ok = false;

    prepared = false;
    accepting = false;
    stemFailed = false;
    paused = false;
    samplesWritten = 0;
    position = 0.0;
    const juce::ScopedLock lock (outputsLock);
    activeOutputs = core::Flags();
    return ok;
}

bool RecorderThread::hasOpenOutputs() const
{
    const juce::ScopedLock lock (outputsLock);
    return std::any_of (outputs.begin(), outputs.end(), [] (const auto& chain) { return ! chain.empty(); });
}

void RecorderThread::startWriting()
{
    {
        // The recorder thread reads this copy under the lock, so setOutputFolder can change
        // outputFolder without moving the free-space check of a running recording.
        const juce::ScopedLock lock (outputsLock);
        recordingFolder = outputFolder;
    }
    // Opened before the thread runs; audio arriving in between waits in the ring.
    accepting = true;
    startThread (juce::Thread::Priority::normal);
}

// Ends writing in four steps: close the intake, let a running push finish, stop the thread, then
// drain the rest here. After a timeout it returns false without draining, because the thread may
// still be reading the ring.
bool RecorderThread::finishWriting (int timeoutMs)
{
    accepting = false;
    {
        // A push that began before the intake closed ends before this lock is ours; later
        // ones see the intake closed. So nothing arrives after the final drain below.
        const juce::SpinLock::ScopedLockType lock (configLock);
    }
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        // Wakes the thread from its wait in run, so it sees the exit request at once.
        dataReady.signal();
        if (! waitForThreadToExit (timeoutMs))
        {
            addError ("The recorder did not finish writing in time");
            return false;
        }
    }
    // The thread has ended, so this is now the ring's only reader.
    drain (true);
    return true;
}

void RecorderThread::run()
{
    while (! threadShouldExit())
    {
        // The audio thread only sets this flag; the message is sent from here because posting one
        // is not fit for a real-time thread.
        if (changePending.exchange (false))
            sendChangeMessage();
        drain (false);
        // Polled: the audio thread never signals in real time (an event signal takes a lock).
        dataReady.wait (5);
    }
}

// Moves audio from the ring to the writers in blocks of blockSize. With two and a half blocks
// queued, a normal call handles two and leaves the half for later; with includePartial the half is
// written too, as the end of the recording needs.
void RecorderThread::drain (bool includePartial)
{
    for (;;)
    {
        const int ready = fifo.getNumReady();
        const int n = ready >= blockSize ? blockSize : (includePartial ? ready : 0);
        const int channels = numSelected.load();
        if (n == 0 || channels == 0)
            return;

        int start1, size1, start2, size2;
        fifo.prepareToRead (n, start1, size1, start2, size2);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* destination = block.getWritePointer (ch);
            const float* row = ringRows[(size_t) ch];
            juce::FloatVectorOperations::copy (destination, row + start1, size1);
            if (size2 > 0)
                juce::FloatVectorOperations::copy (destination + size1, row + start2, size2);
        }
        // The samples have been copied into block, so the room is given back before the slow part,
        // the writing.
        fifo.finishedRead (size1 + size2);
        spaceFreed.signal();

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
        processBlock (view);
    }
}

// Copies the selected inputs into the ring. In real time whatever does not fit is dropped and
// counted: of 512 samples with room for 200, 200 are queued and, if no room appears meanwhile, 312
// are added to lostSamples.
void RecorderThread::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const*, int,
                                                       int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    if (numSamples <= 0)
        return;

    // configLock shuts pushes out while the owner reconfigures the ring or closes the intake;
    // the audio thread never waits for it.
    const juce::SpinLock::ScopedTryLockType lock (configLock);
    if (! lock.isLocked())
    {
        if (accepting)
            lostSamples += numSamples;
        return;
    }
    const int channels = numSelected.load();
    if (! accepting || channels == 0)
        return;

    const bool offline = nonRealtime.load();
    // Set once for the whole call, so a stuck writer holds up an offline render for about ten
    // seconds per call, not per wait.
    const auto deadline = juce::Time::getMillisecondCounter() + recorderOfflineWaitMs;
    int done = 0;
    while (done < numSamples)
    {
        const int room = fifo.getFreeSpace();
        if (room == 0)
        {
            // An offline render can afford to wait for the writer; a device cannot.
            if (offline && juce::Time::getMillisecondCounter() < deadline)
            {
                dataReady.signal();
                spaceFreed.wait (20);
                continue;
            }
            lostSamples += numSamples - done;
            break;
        }

        const int count = juce::jmin (room, numSamples - done);
        int start1, size1, start2, size2;
        fifo.prepareToWrite (count, start1, size1, start2, size2);
        for (int ch = 0; ch < channels; ++ch)
        {
            const int input = selectedChannels[(size_t) ch];
            // An input that is absent or null is written as silence, so all rows stay the same
            // length and in step.
            const float* source = input < numInputs && inputs[input] != nullptr ? inputs[input] + done : nullptr;
            float* row = ringRows[(size_t) ch];
            if (source == nullptr)
            {
                juce::FloatVectorOperations::clear (row + start1, size1);
                if (size2 > 0)
                    juce::FloatVectorOperations::clear (row + start2, size2);
                continue;
            }
            juce::FloatVectorOperations::copy (row + start1, source, size1);
            if (size2 > 0)
                juce::FloatVectorOperations::copy (row + start2, source + size1, size2);
        }
        // Published only after every row is filled, so the reader never meets a half-written
        // stretch.
        fifo.finishedWrite (size1 + size2);
        done += count;
    }

    if (offline && fifo.getNumReady() >= blockSize)
        dataReady.signal();
}

void RecorderThread::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        prepare (device->getCurrentSampleRate(), device->getDefaultBufferSize());
}

void RecorderThread::audioDeviceStopped()
{
    prepared = false;
}

// Packs the chosen device inputs into the ring rows from the lowest up: a mask with bits 2 and 3
// puts them in rows 0 and 1, which feed output A. Inputs beyond fifoChannels are left out.
void RecorderThread::setInputChannels (const juce::BigInteger& mask)
{
    const juce::SpinLock::ScopedLockType lock (configLock);
    int count = 0;
    for (int bit = mask.findNextSetBit (0); bit >= 0 && count < fifoChannels; bit = mask.findNextSetBit (bit + 1))
        selectedChannels[(size_t) count++] = bit;
    numSelected = count;
    // A running thread may be reading the ring, so it is emptied only when the thread is stopped.
    if (! isThreadRunning())
        emptyRing();
}

void RecorderThread::prepare (double, int)
{
    if (! isThreadRunning())
    {
        const juce::SpinLock::ScopedLockType lock (configLock);
        emptyRing();
        block.clear();
    }
    // Arms a deferred start again: the next recording waits for its trigger or release.
    started = false;
    prepared = true;
    accepting = true;
}

void RecorderThread::emptyRing()
{
    // Only with the "Recorder" thread stopped and the audio thread shut out by configLock:
    // then nobody else touches the ring.
    fifo.reset();
    for (auto* row : ringRows)
        juce::FloatVectorOperations::clear (row, fifoCapacity + 1);
}

// Handles one block on the way to the stems; it must not exceed blockSize, the length of the
// integer buffers. During a deferred start, blocks are discarded until one passes the trigger, and
// that block is itself recorded.
void RecorderThread::processBlock (const juce::AudioBuffer<float>& input)
{
    const int n = input.getNumSamples();

    if (deferredStart && ! started)
    {
        setPaused (true);
        if (! passesTrigger (input))
            return;
        setPaused (false);
        started = true;
    }

    // Only whole pairs are written: seven channels make three pairs, for outputs 0 to 2, and the
    // last channel is ignored.
    const int pairs = input.getNumChannels() / 2;
    for (int index = 0; index < juce::jmin (pairs, numOutputs); ++index)
        writePair (index, input);

    if (! paused)
    {
        // Paused blocks are taken from the ring but do not move the position. At 44100 Hz, 88200
        // written samples give 2.0 seconds.
        samplesWritten += n;
        position = samplesWritten / sampleRate.load();
    }
    checkFreeSpace();
    checkStemHealth();
}

// Tells whether an enabled trigger input is louder than triggerLevel; a peak exactly at the level
// does not count. Trigger 2, for instance, maps to output 3 and so listens to channels 6 and 7.
bool RecorderThread::passesTrigger (const juce::AudioBuffer<float>& input) const
{
    const juce::ScopedLock lock (outputsLock);
    for (int trigger = 0; trigger < 5; ++trigger)
    {
        const int output = recorderTriggerOutput[trigger];
        const int firstChannel = output * 2;
        if (! triggerInputs[(size_t) trigger] || firstChannel + 1 >= input.getNumChannels())
            continue;
        if (! activeOutputs.test (recorderOutputLayout[output].bit | outputMix))
            continue;
        if (pairPeak (input, firstChannel) > triggerLevel)
            return true;
    }
    return false;
}

void RecorderThread::writePair (int index, const juce::AudioBuffer<float>& input)
{
    const juce::ScopedLock lock (outputsLock);
    auto& chain = outputs[(size_t) index];
    if (chain.empty())
        return;

    // Done before the pause check below, so a stem gets its writer even when its first block
    // arrives during a pause.
    for (auto& output : chain)
        if (output->writer == nullptr && output->stream != nullptr)
            createWriter (*output);

    const int n = input.getNumSamples();
    const float* left = input.getReadPointer (index * 2);
    const float* right = input.getReadPointer (index * 2 + 1);
    bool anySixteenBit = false;
    for (auto& output : chain)
        anySixteenBit = anySixteenBit || (output->writer != nullptr && output->writer->getBitsPerSample() == 16);
    // Converted once and shared by all 16-bit stems in the chain.
    if (anySixteenBit)
    {
        toSixteenBit (left, integerLeft.data(), n);
        toSixteenBit (right, integerRight.data(), n);
    }
    if (paused)
        return;

    // JUCE writers read channels until a null pointer, so both lists must end with one.
    const int* integerChannels[] = { integerLeft.data(), integerRight.data(), nullptr };
    const float* floatChannels[] = { left, right, nullptr };
    for (auto& output : chain)
    {
        auto* writer = output->writer.get();
        if (writer == nullptr || output->writeFailed)
            continue;
        const bool sixteen = writer->getBitsPerSample() == 16 && ! writer->isFloatingPoint();
        // JUCE passes float samples through the same int pointer type, and a floating-point writer
        // reads them back as floats; hence the cast, which converts nothing.
        const int** channels = sixteen ? integerChannels : reinterpret_cast<const int**> (floatChannels);
        if (! writer->write (channels, n))
            output->writeFailed = true;
    }
}

void RecorderThread::checkFreeSpace()
{
    juce::File folder;
    {
        const juce::ScopedLock lock (outputsLock);
        folder = recordingFolder;
    }
    // Probed outside the lock, since asking a volume for its free space can be slow.
    freeBytes = freeSpaceProbe (folder) - 1024;
    if (freeBytes < diskFullThreshold && ! diskFull)
    {
        // Must come before diskFull is set, because setPaused (true) clears that flag. Once set,
        // the flag keeps the error from being added again at each block.
        setPaused (true);
        diskFull = true;
        addError ("The disk holding " + folder.getFullPathName() + " is full: recording stopped");
        sendChangeMessage();
    }
}

void RecorderThread::checkStemHealth()
{
    // Latched until stopAll, so the first failing stem pauses the recording and is reported once.
    if (stemFailed)
        return;
    const juce::ScopedLock lock (outputsLock);
    for (const auto& chain : outputs)
        for (const auto& output : chain)
            if (output->health->failed)
            {
                stemFailed = true;
                setPaused (true);
                addError ("Writing " + output->path + " failed: recording stopped");
                sendChangeMessage();
                return;
            }
}

void RecorderThread::setPaused (bool shouldPause)
{
    if (shouldPause)
        diskFull = false;
    // Listeners get a message only when the state really changes, so processBlock may call this
    // for every waiting block.
    if (paused.exchange (shouldPause) != shouldPause)
        sendChangeMessage();
}

void RecorderThread::releaseDeferredStart()
{
    if (prepared && deferredStart && ! started)
    {
        setPaused (false);
        started = true;
    }
}

// Does the work of releaseDeferredStart without calling setPaused, which could send a message; run
// sends it later through changePending.
void RecorderThread::releaseDeferredStartFromAudioThread() noexcept
{
    if (prepared && deferredStart && ! started)
    {
        paused = false;
        started = true;
        changePending = true;
    }
}

void RecorderThread::setDeferredStart (bool shouldDefer) { deferredStart = shouldDefer; }

void RecorderThread::setTriggerInput (int input, bool enabled)
{
    // Inputs 0 to 3 can be switched here; any other number is ignored.
    if (juce::isPositiveAndBelow (input, 4))
        triggerInputs[(size_t) input] = enabled;
}

void RecorderThread::setFormat (std::unique_ptr<juce::AudioFormat> newFormat)
{
    const juce::ScopedLock lock (outputsLock);
    if (newFormat.get() == format.get())
        return;
    bool inUse = false;
    for (const auto& chain : outputs)
        for (const auto& output : chain)
            inUse = inUse || output->format == format.get();
    // Open stems still point to the old format, so it is kept alive here until closeOutput finds
    // every chain empty.
    if (inUse)
        replacedFormats.push_back (std::move (format));
    format = std::move (newFormat);
}

void RecorderThread::setOutputFolder (const juce::File& folder) { outputFolder = folder; }

void RecorderThread::setFileNamePrefix (const juce::String& prefix) { fileNameTemplate.pattern = prefix; }

// Gives one entry per output index, empty for an output that has no path, so positions match the
// output table.
juce::StringArray RecorderThread::getOutputPaths() const
{
    juce::StringArray result;
    for (const auto& path : paths)
        result.add (path);
    return result;
}

juce::StringArray RecorderThread::getQualityOptions() const
{
    return format != nullptr ? format->getQualityOptions() : juce::StringArray();
}

juce::String RecorderThread::getQualityOptionName (int n) const
{
    const auto options = getQualityOptions();
    if (options.isEmpty())
        return juce::String (n);
    // Counts n from 1 and clamps it: with five options, 0 gives the first and 9 the last. A format
    // without options gets the number itself as text.
    return options[juce::jlimit (0, options.size() - 1, n - 1)];
}

juce::StringArray RecorderThread::getErrors() const
{
    const juce::ScopedLock lock (errorsLock);
    return errors;
}

// closeChain and checkStemHealth call this while holding outputsLock, so code that holds
// errorsLock must not take outputsLock, or the two could deadlock.
void RecorderThread::addError (const juce::String& message)
{
    const juce::ScopedLock lock (errorsLock);
    errors.add (message);
}

void RecorderThread::setFreeSpaceProbe (FreeSpaceProbe probe) { freeSpaceProbe = std::move (probe); }
} // namespace vorx
