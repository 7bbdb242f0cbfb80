/*
 * Keeps a catalogue of packs current on a thread of its own and answers questions about it from
 * other threads. Each cycle of run announces its start, fetches and reads the document into a
 * local Content, swaps that in, sets the two result flags and tells the listeners, then sleeps
 * until notified. One lock guards the content and another the listeners, so a slow listener does
 * not hold up the getters.
 */
#include "packs/store/Inapplist.h"

#include "foundation/core/GuardedJson.h"
#include "packs/store/StoreSettings.h"

namespace quelbrane_engine
{
namespace
{
// Only real text counts: a number or a boolean under the key gives an empty string.
juce::String textOf (const juce::var& object, const char* key)
{
    const auto& value = object[key];
    return value.isString() ? value.toString() : juce::String();
}

/** An address text: blanks escaped; anything but an acceptable http(s) address is dropped. */
juce::String addressOf (const juce::var& object, const char* key)
{
    auto text = textOf (object, key).replace (" ", "%20");
    return StoreSettings::isAcceptableAddress (text) ? text : juce::String();
}

// Looser than textOf: a number is turned into text, so a version written as 3 reads as "3".
// Missing values, objects and arrays give an empty string.
juce::String rootText (const juce::var& root, const char* key)
{
    const auto& value = root[key];
    return value.isVoid() || value.isUndefined() || value.isObject() || value.isArray() ? juce::String() : value.toString();
}
} // namespace

Inapplist::Inapplist (bool betaBuild) : juce::Thread ("Inapplist"), beta (betaBuild) {}

Inapplist::~Inapplist()
{
    // The exit flag comes before the wake-up, so a sleeping thread finds it set and leaves its
    // loop instead of starting another cycle.
    signalThreadShouldExit();
    notify();
    stopThread (stopTimeoutMs);
}

void Inapplist::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    {
        const juce::ScopedLock held (listenerLock);
        listeners.addIfNotAlreadyThere (listener);
    }
    if (! updateFinished.load() && isThreadRunning())
        notify();

    // With a cycle already finished, its result is given out right away instead of at the next
    // one. The walk covers the whole list, so listeners added earlier hear it again.
    if (updateFinished.load())
    {
        if (lastUpdateSucceeded.load())
            callListeners ([this] (Listener& l) { l.inapplistUpdated (*this); });
        else
            callListeners ([this] (Listener& l) { l.inapplistUpdateFailed (*this); });
    }
}

void Inapplist::removeListener (Listener* listener)
{
    // Taking the lock waits for a walk on another thread to end.
    const juce::ScopedLock held (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void Inapplist::refresh()
{
    if (isThreadRunning())
        notify();
    else
        startThread();
}

template <typename Call>
void Inapplist::callListeners (Call&& call)
{
    // Held during the calls. The lock can be taken again by the same thread, so a listener may
    // remove itself or others from inside its call.
    const juce::ScopedLock held (listenerLock);
    for (int i = listeners.size(); --i >= 0;)
    {
        // A call may have shortened the list. If three listeners become one during the call at
        // index 2, the next index 1 is pulled back to 0; with an empty list it becomes -1 and the
        // walk ends.
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        call (*listeners.getUnchecked (i));
    }
}

void Inapplist::run()
{
    while (! threadShouldExit())
    {
        updateFinished = false;
        callListeners ([this] (Listener& l) { l.inapplistUpdateStarted (*this); });

        Content fetched;
        const auto outcome = fetch (fetched);
        // 0 keeps the previous catalogue, as when the server cannot be reached. -1 also swaps,
        // which replaces the old lists with empty ones although the update counts as failed.
        if (outcome != 0)
        {
            const juce::ScopedLock held (catalogueLock);
            // The old content moves into `fetched` and is freed after the lock is released.
            std::swap (content, fetched);
        }
        const bool succeeded = outcome > 0;

        // Set before the result goes out, so a listener told already sees the cycle done.
        lastUpdateSucceeded = succeeded;
        updateFinished = true;

        if (succeeded)
            callListeners ([this] (Listener& l) { l.inapplistUpdated (*this); });
        else
            callListeners ([this] (Listener& l) { l.inapplistUpdateFailed (*this); });

        if (threadShouldExit())
            break;
        // Sleeps without a time limit. A notify that came during the cycle is remembered, so this
        // returns at once and one more cycle runs.
        wait (-1);
    }
}

int Inapplist::fetch (Content& fetched) const
{
    const auto base = StoreSettings::getCatalogueAddress();
    if (base.isEmpty())
        return 0;

    juce::URL url (base + (beta ? betaCataloguePath : cataloguePath));
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (fetchTimeoutMs)
                                             .withNumRedirectsToFollow (0));
    if (stream == nullptr)
        return 0;

    juce::MemoryOutputStream body;
    juce::HeapBlock<char> block (8192);
    while (! stream->isExhausted() && ! threadShouldExit())
    {
        const auto got = stream->read (block.get(), 8192);
        if (got <= 0)
            break;
        body.write (block.get(), (size_t) got);
        // Checked after each block, so at most 8192 bytes over the limit are held before the
        // document is given up.
        if ((juce::int64) body.getDataSize() > core::GuardedJson::maxBytes)
            return -1;
    }

    const auto text = body.toUTF8();
    if (text.isEmpty())
        return 0;

    auto parsed = core::GuardedJson::parse (text);
    if (parsed.refusal.isNotEmpty())
        return -1;
    return readCatalogue (parsed.value, fetched) ? 1 : -1;
}

// Clears the target first, so a failed read leaves no products from an earlier one. A root without
// an "inapp" array fails, but the header texts read before it stay.
bool Inapplist::readCatalogue (const juce::var& root, Content& c)
{
    c = Content();
    if (! root.isObject())
        return false;

    c.version = rootText (root, "Version");
    c.dateCreated = rootText (root, "date created");
    c.lastDateUpdated = rootText (root, "last date updated");
    c.catalogueType = rootText (root, "type");

    const auto* inapp = root["inapp"].getArray();
    if (inapp == nullptr)
        return false;

    for (const auto& element : *inapp)
    {
        auto product = readProduct (element);
        // Done before the product is stored, so getDownloadUrl finds it only by the rewritten id.
        product.productId = product.productId.replace ("com.tarnweld.orvenda", "com.tarnweld.quelbrane");
        // Other types are dropped, and so are elements that are not objects, whose type is empty.
        if (product.type == "pack")
            c.packs.add (product);
        else if (product.type == "pack_video")
            c.videoPacks.add (product);
    }
    return true;
}

Inapplist::Product Inapplist::readProduct (const juce::var& e)
{
    Product p;
    if (! e.isObject())
        return p;

    p.type = textOf (e, "type");
    // Only the exact text "yes" counts; "Yes" or a JSON true reads as false.
    p.free = textOf (e, "free") == "yes";
    p.preload = textOf (e, "preload") == "yes";
    p.title = textOf (e, "title");
    p.author = textOf (e, "author");
    const auto& bpm = e["bpm"];
    // A tempo written as text, such as "120", gives 0.0.
    p.bpm = (bpm.isDouble() || bpm.isInt() || bpm.isInt64()) ? (double) bpm : 0.0;
    p.key = textOf (e, "key");
    p.resolution = textOf (e, "resolution");
    p.dateCreation = textOf (e, "date creation");
    p.dateNotification = textOf (e, "date notification");
    p.productId = textOf (e, "inapplink");
    p.artwork272 = addressOf (e, "artwork_272");
    p.artwork652 = addressOf (e, "artwork_652");
    p.picto = addressOf (e, "picto");
    p.preview = addressOf (e, "preview");
    p.previewVideo = addressOf (e, "preview_video");
    p.shortDescription = textOf (e, "short description");
    p.longDescription = textOf (e, "long description");
    p.resourceLink = addressOf (e, "resourcelink_fd");
    // The second key is used when the first is missing and also when its address was dropped as
    // unacceptable.
    if (p.resourceLink.isEmpty())
        p.resourceLink = addressOf (e, "resourcelink");
    p.externalStoreLink = textOf (e, "externalStoreLink");
    return p;
}

juce::URL Inapplist::getDownloadUrl (const juce::String& productId) const
{
    Product found;
    const char* folder = nullptr;
    {
        // The product is copied under the lock and the address built after it. Audio packs are
        // searched first, so they win if both lists hold the same id.
        const juce::ScopedLock held (catalogueLock);
        for (const auto& p : content.packs)
            if (p.productId == productId)
            {
                found = p;
                folder = "/orvenda/inapp/pack/";
                break;
            }
        if (folder == nullptr)
            for (const auto& p : content.videoPacks)
                if (p.productId == productId)
                {
                    found = p;
                    folder = "/orvenda/inapp/pack_video/";
                    break;
                }
    }
    if (folder == nullptr)
        return {};
    if (found.resourceLink.isNotEmpty())
        return juce::URL (found.resourceLink);

    const auto base = StoreSettings::getCatalogueAddress();
    if (base.isEmpty())
        return {};
    // Without a link of its own, a pack titled "Deep Bass" is looked for at the base address plus
    // /orvenda/inapp/pack/Deep%20Bass/Deep%20Bass.zip.
    const auto t = found.title.replace (" ", "%20");
    return juce::URL (base + folder + t + "/" + t + ".zip");
}

int Inapplist::getNumPacks() const
{
    const juce::ScopedLock held (catalogueLock);
    return content.packs.size();
}

Inapplist::Product Inapplist::getPack (int index) const
{
    const juce::ScopedLock held (catalogueLock);
    // The lists may be swapped between asking for the count and this call, so an index that no
    // longer fits gives an empty product.
    return juce::isPositiveAndBelow (index, content.packs.size()) ? content.packs.getReference (index) : Product();
}

int Inapplist::getNumVideoPacks() const
{
    const juce::ScopedLock held (catalogueLock);
    return content.videoPacks.size();
}

Inapplist::Product Inapplist::getVideoPack (int index) const
{
    const juce::ScopedLock held (catalogueLock);
    return juce::isPositiveAndBelow (index, content.videoPacks.size()) ? content.videoPacks.getReference (index) : Product();
}

// Each getter locks for itself, so two texts read one after the other may come from different
// catalogues.
juce::String Inapplist::getVersion() const
{
    const juce::ScopedLock held (catalogueLock);
    return content.version;
}

juce::String Inapplist::getDateCreated() const
{
    const juce::ScopedLock held (catalogueLock);
    return content.dateCreated;
}

juce::String Inapplist::getLastDateUpdated() const
{
    const juce::ScopedLock held (catalogueLock);
    return content.lastDateUpdated;
}

juce::String Inapplist::getCatalogueType() const
{
    const juce::ScopedLock held (catalogueLock);
    return content.catalogueType;
}
} // namespace quelbrane_engine
