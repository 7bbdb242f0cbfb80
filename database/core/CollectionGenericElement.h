#pragma once

#include "database/core/Database.h"
#include "foundation/core/TimerSource.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace samples
{
/** The base of every row object: mirrors one row in typed members, writes them back
    with one UPDATE by id, and collects changes into one delayed save.

    A row class
    - reads its members from a value set in `readValues` and gives them back in
      `getRowValues` (every column it saves; a cleared id is written as void, which
      stores NULL, never left out);
    - changes members only through `setColumn`, which marks the column dirty and, with
      `saveLater`, (re)starts the delayed save of 5000 ms;
    - calls `attachToItem` at the end of its constructor (it listens to the item and
      reads it) and `finishRow` first in its destructor (it stops the delayed save for
      good, writes a pending one and stops listening).
        SamplePad::SamplePad (Database::ItemPtr item) : CollectionGenericElement (item) { attachToItem(); }
        SamplePad::~SamplePad() { finishRow(); }
        bool SamplePad::setVolume (double v, bool saveLater) { return setColumn (volume, v, "volume", saveLater); }

    A change of the row made anywhere in the program reaches the object as `reload`:
    the stored values replace the members, except the dirty columns (changed here and
    not saved yet), which keep this object's values; a pending save stays pending and
    then writes both. A successful save clears the dirty set.

    Threads: the members are guarded by `getElementLock` (setColumn and the reading of
    values take it; row classes take it in getters that other threads may meet). Reloads
    come on the thread whose statement changed the row; the delayed save runs on the
    timer source's thread (the message thread in the program); `saveNow` may be called
    from any thread. No statement runs while the element lock is held. The delayed save
    never waits for the connection: while another thread holds it (a pack job's
    transaction) the save stays pending and is tried again `busyConnectionRetryMs`
    later, so such a thread may destroy a row object with a save pending.
*/
class CollectionGenericElement : public Database::DatabaseItem::Listener, private core::PumpedTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void elementReloaded (CollectionGenericElement* element) = 0;
        virtual void elementRemoved (CollectionGenericElement* element) = 0;
    };

    static constexpr int defaultSaveDelayMs = 5000;
    /** How soon a delayed save that found the connection taken by another thread tries again. */
    static constexpr int busyConnectionRetryMs = 50;
    /** Doubles that differ by this much or less count as unchanged. */
    static constexpr double doubleTolerance = 0x1.0p-52;

    explicit CollectionGenericElement (Database::ItemPtr item);
    ~CollectionGenericElement() override;

    /** The row was inserted or updated: id from the item, `read`, then every listener's
        `elementReloaded`. */
    void reload (const Database::ItemPtr& item) override;
    /** The row was deleted: every listener's `elementRemoved`. */
    void removed (const Database::ItemPtr& item) override;

    /** Table name, "|" and the id; empty without an item. */
    virtual juce::String uniqueKey() const;
    /** Deletes the row by id; false without an item or when the statement fails. */
    virtual bool remove();
    Database::ItemPtr getItem() const { return item; }
    /** Writes `getRowValues` by id; false when there is nothing to write or the UPDATE
        fails (the dirty columns then stay dirty). */
    virtual bool save();
    /** Reads the item's values into the members, keeping the dirty columns. */
    virtual void read();
    /** A copy of the row; -1 here. */
    virtual int64_t duplicate();

    int64_t getId() const { return id.load(); }

    /** Adds once; null is ignored. Listeners are walked from the last to the first and
        may remove themselves (or delete this object) during a call. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** (Re)starts the delayed save: the row is written `delayMs` after the last call
        (-1: 5000 ms). */
    void startDelayedSave (int delayMs = -1);
    /** Cancels a pending delayed save and saves at once. */
    bool saveNow();
    /** Saves when a delayed save is pending; true when nothing was pending. */
    bool flushPendingSave();
    bool hasPendingSave() const;
    /** Columns changed by `setColumn` and not saved yet. */
    juce::StringArray getDirtyColumns() const;

protected:
    /** The row's values as `save` writes them (and `duplicate` copies them). */
    virtual juce::NamedValueSet getRowValues() const { return {}; }
    /** Copies stored values into the members. */
    virtual void readValues (const juce::NamedValueSet& values) { juce::ignoreUnused (values); }

    /** Stores `newValue` when it differs from `member` (doubles within `doubleTolerance`
        and two NaNs count as equal), marks the column dirty and, when `saveLater`,
        (re)starts the delayed save. True when the value changed. */
    template <typename T>
    bool setColumn (T& member, const T& newValue, const juce::Identifier& column, bool saveLater)
    {
        {
            const std::lock_guard<std::recursive_mutex> lock (elementLock);
            if (isSameValue (member, newValue))
                return false;
            member = newValue;
            dirty[column.toString()] = { [&member, newValue] { member = newValue; }, ++dirtyGeneration };
        }
        if (saveLater)
            startDelayedSave (-1);
        return true;
    }

    /** End of a row class's constructor: listens to the item and reads it. */
    void attachToItem();
    /** Start of a row class's destructor: stops the delayed save for good (waiting for
        one under way on another thread), writes a pending one and stops listening. */
    void finishRow();

    std::recursive_mutex& getElementLock() const { return elementLock; }

private:
    template <typename T>
    static bool isSameValue (const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan (a) && std::isnan (b)) || std::abs (a - b) <= doubleTolerance;
        else
            return a == b;
    }

    void timerCallback() override;
    bool takePendingSave();
    template <typename Call>
    void callListeners (Call&& call);

    const Database::ItemPtr item;
    std::atomic<int64_t> id { -1 };
    bool attached = false;
    bool finished = false;

    mutable std::recursive_mutex elementLock;
    struct DirtyColumn
    {
        /** Puts this object's value back after a reload. */
        std::function<void()> restore;
        /** Tells a save whether the column changed again while it was writing. */
        uint64_t generation = 0;
    };
    std::map<juce::String, DirtyColumn> dirty;
    uint64_t dirtyGeneration = 0;

    std::mutex saveTimerLock;
    /** A save was asked for and not written (or taken by a save under way) yet. Set and
        taken under saveTimerLock; atomic so that hasPendingSave may read it anywhere. */
    std::atomic<bool> savePending { false };

    /** Shared with a listener walk under way, so a listener may delete this object
        during its call: the walk then sees `alive` cleared and stops. */
    struct ListenerState
    {
        std::recursive_mutex lock;
        juce::Array<Listener*> listeners;
        bool alive = true;
    };
    const std::shared_ptr<ListenerState> listenerState = std::make_shared<ListenerState>();
};
} // namespace samples
