#include "database/core/MigrationOfOldPacks.h"

#include "database/core/Database.h"
#include "database/rows/SamplePack.h"

namespace samples
{
namespace
{
using Values = juce::NamedValueSet;

juce::var asId (int64_t id)
{
    return juce::var (static_cast<juce::int64> (id));
}

juce::var valueOr (const Values& values, const char* column, const juce::var& fallback)
{
    const auto* value = values.getVarPointer (column);
    return value != nullptr && ! value->isVoid() ? *value : fallback;
}
} // namespace

OldPackMigration::OldPackMigration (Database& db) : database (db) {}

bool OldPackMigration::moveIntoSessions()
{
    database.getMergedPacks().clear();
    mergedInto.clear();

    const auto packs = database.selectItems ("samplePacks", {}, "id");
    auto packsOfProduct = [&packs] (const juce::String& product)
    {
        std::vector<int64_t> ids;
        for (const auto& pack : packs)
            if (pack->getValue ("productId").toString() == product)
                ids.push_back (pack->getId());
        return ids;
    };

    for (const auto& product : database.getDistinctValues ("samplePacks", "productId", true))
        if (product.isNotEmpty() && ! mergeProduct (packsOfProduct (product)))
            return false;

    // Packs without a product id (the user's own) were never split by grid size: merging
    // them all into one would join packs that have nothing in common.
    for (const auto id : packsOfProduct ({}))
        if (! mergeProduct ({ id }))
            return false;
    return true;
}

bool OldPackMigration::mergeProduct (const std::vector<int64_t>& packIds)
{
    int64_t target = -1;
    for (size_t i = 0; i < packIds.size(); ++i)
    {
        const auto packId = packIds[i];
        if (i == 0)
        {
            const auto item = database.getPackItem (packId);
            if (item == nullptr)
                return false;
            SamplePack pack (item);
            const auto base = pack.getNameWithoutGridSize();
            target = database.findId ("samplePacks", { { "name", base } });
            if (target < 0)
            {
                pack.setName (base, true);
                if (! pack.saveNow())
                    return false;
                target = packId;
            }
        }

        if (moveIntoSession (packId, target) < 0)
            return false;

        // The pack that receives the product's sessions is kept, also when it is one of
        // the product's own packs that already bore the name without grid size.
        if (packId != target)
        {
            mergedInto[packId] = target;
            database.getMergedPacks().push_back (packId);
        }
    }

    if (target >= 0)
        if (const auto item = database.getPackItem (target))
            SamplePack (item).loadSessions (true);
    return true;
}

int64_t OldPackMigration::moveIntoSession (int64_t packId, int64_t targetPackId)
{
    const auto packItem = database.getPackItem (packId);
    if (packItem == nullptr)
        return -1;
    const auto pack = packItem->getValues();

    Values session;
    session.set ("samplePackId", asId (targetPackId));
    session.set ("columnCount", valueOr (pack, "columnCount", 0));
    session.set ("rowCount", valueOr (pack, "rowCount", 0));
    // A pack without an effect leaves the session's column default, the empty effect.
    if (static_cast<juce::int64> (valueOr (pack, "effectId", -1)) >= 0)
        session.set ("effectId", pack["effectId"]);
    session.set ("effectXParam", valueOr (pack, "effectXParam", 0.5));
    session.set ("effectYParam", valueOr (pack, "effectYParam", 0.5));
    session.set ("effectLockParam", valueOr (pack, "effectLockParam", 0));

    const auto sessionId = database.insertOrFail ("sampleSessions", session);
    if (sessionId < 0)
        return -1;

    const Values ofPack { { "samplePackId", asId (packId) } };
    if (! database.update ("samplePackColumns", { { "sampleSessionId", asId (sessionId) } }, ofPack))
        return -1;

    // The pads of the first row carried their column's colour.
    for (const auto& pad : database.selectItems ("samplePads", { { "samplePackId", asId (packId) }, { "rowNo", 0 } }, "columnNo"))
    {
        const Values column { { "samplePackId", asId (packId) }, { "columnNo", pad->getValue ("columnNo") } };
        if (! database.update ("samplePackColumns", { { "colorId", pad->getValue ("colorId") } }, column))
            return -1;
    }

    const auto mainGrid = database.insertOrFail ("sampleGrids", { { "sampleSessionId", asId (sessionId) }, { "gridType", 0 } });
    if (mainGrid < 0)
        return -1;
    if (database.getEdition().drummingGrid
        && database.insertOrFail ("sampleGrids", { { "sampleSessionId", asId (sessionId) }, { "gridType", 1 } }) < 0)
        return -1;

    if (! database.update ("samplePads", { { "sampleGridId", asId (mainGrid) } }, ofPack))
        return -1;
    return sessionId;
}

bool OldPackMigration::removeMergedPacks()
{
    // A pack merged into one that was merged itself later ends in the last one of the chain.
    auto finalTarget = [this] (int64_t id)
    {
        for (auto found = mergedInto.find (id); found != mergedInto.end(); found = mergedInto.find (id))
            id = found->second;
        return id;
    };

    // Sessions given to a pack that was merged itself later move on to the pack kept.
    for (const auto& entry : mergedInto)
        if (! database.update ("sampleSessions", { { "samplePackId", asId (finalTarget (entry.first)) } },
                               { { "samplePackId", asId (entry.first) } }))
            return false;

    for (const auto merged : database.getMergedPacks())
        if (! database.deleteRows ("samplePacks", { { "id", asId (merged) } }))
            return false;

    const auto info = database.getItem ("DBInfo", 1);
    if (info == nullptr)
        return false;
    const auto lastLoaded = static_cast<int64_t> (static_cast<juce::int64> (info->getValue ("lastLoadedPackId")));
    if (mergedInto.count (lastLoaded) != 0)
        return database.update ("DBInfo", { { "lastLoadedPackId", asId (finalTarget (lastLoaded)) } }, { { "id", 1 } });
    return true;
}
} // namespace samples
