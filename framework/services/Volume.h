#pragma once

#include "framework/services/VolumeSystem.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace juce
{
class PopupMenu;
}

namespace machine
{
/** Something whose size and free space can be asked. */
class PhysicalStorage
{
public:
    virtual ~PhysicalStorage() = default;
    virtual uint64_t getAvailableBytes() const = 0;
    virtual uint64_t getTotalBytes() const = 0;
};

/** An item that a tree or a menu can show. */
class DisplayableTreeItem
{
public:
    virtual ~DisplayableTreeItem() = default;
    virtual juce::String getName() const = 0;
    virtual juce::String getDescription() const = 0;
    /** Told when the item shown under the given menu item id is chosen. */
    virtual void itemChosen (int itemId) = 0;
    virtual void addToMenu (juce::PopupMenu& menu) const = 0;
};

/** One mounted volume, identified by its mount point. A plain value: every
    question is asked of the system when it is made, so a copy stays valid while
    the volume comes and goes. Any thread may use a volume.
*/
class Volume : public PhysicalStorage, public DisplayableTreeItem
{
public:
    explicit Volume (const juce::File& path);
    explicit Volume (const juce::String& path);

    uint64_t getAvailableBytes() const override;
    uint64_t getTotalBytes() const override;

    /** The label and the mount point in brackets; the drive-type text for a volume without label. */
    juce::String getName() const override;
    /** The drive-type text. */
    juce::String getDescription() const override;
    void itemChosen (int) override {}
    void addToMenu (juce::PopupMenu& menu) const override;

    const juce::File& getPath() const noexcept { return path; }
    uint64_t getUniqueId() const noexcept { return uniqueId; }
    DriveType getDriveType() const;
    juce::String getVolumeFormat() const;
    bool isBootVolume() const;
    bool isWritable() const;
    bool isRemovable() const;
    bool isEjectable() const;
    bool isFloppy() const;
    bool hasSupportedFormat() const;
    bool isWritableByTest() const;

    /** Queues an eject of a copy of this volume on the eject pool. False, and
        nothing queued, when the volume cannot be ejected, the system has no way to
        eject, or the library is not started. */
    bool eject() const;

    /** The volume's lines of the diagnostic report. */
    juce::String describe() const;

    /** The mount table entry of this volume; false when it is not mounted. */
    bool findMountEntry (MountEntry& entry) const;

private:
    juce::File path;
    uint64_t uniqueId;
};

/** The text shown for a drive type, translated. */
juce::String getDriveTypeText (DriveType type);
} // namespace machine
