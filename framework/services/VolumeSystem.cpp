/*
 * Implements the system queries behind Volume for Linux: mounts come from /proc, space from
 * statvfs, labels from the links in /dev/disk/by-label, and device properties from sysfs. Ejecting
 * is handed to an external tool. VolumeSystem::get chooses between this implementation and a fake
 * set for tests, and getDriveType turns a mount entry into a drive type with the help of whichever
 * system it is given.
 */
#include "framework/services/VolumeSystem.h"

#include <sys/statvfs.h>

#include <atomic>

namespace machine
{
namespace
{
/** The mount table writes blanks, tabs, new lines and backslashes as a backslash and three octal digits. */
juce::String unescapeMountField (const juce::String& field)
{
    juce::String out;
    for (int i = 0; i < field.length(); ++i)
    {
        // The bounds check comes first, so a backslash near the end of the field is copied as it
        // is. For "\040" the sum is 0 * 64 + 4 * 8 + 0 = 32, a blank, and the loop then skips the
        // three digits.
        auto isOctal = [&] (int k) { return k < field.length() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && isOctal (i + 1) && isOctal (i + 2) && isOctal (i + 3))
        {
            out << juce::String::charToString ((juce::juce_wchar) ((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        }
        else
        {
            out << juce::String::charToString (field[i]);
        }
    }
    return out;
}

/** Label links write unsafe characters as a backslash, "x" and two hex digits. */
juce::String unescapeLabel (const juce::String& name)
{
    juce::String out;
    for (int i = 0; i < name.length(); ++i)
    {
        if (name[i] == '\\' && i + 3 < name.length() && name[i + 1] == 'x')
        {
            out << juce::String::charToString ((juce::juce_wchar) name.substring (i + 2, i + 4).getHexValue32());
            i += 3;
        }
        else
        {
            out << juce::String::charToString (name[i]);
        }
    }
    return out;
}

/** The block device's folder in sysfs, whole disk for a partition. */
juce::File diskFolderOf (const juce::String& device)
{
    // Links are resolved first, because sysfs knows only the real device name. A partition's
    // folder lies inside that of its disk: for /dev/sdb1 the path ends in sdb/sdb1, and the parent
    // sdb holds the "removable" file.
    auto name = juce::File (device).getLinkedTarget().getFileName();
    auto folder = juce::File ("/sys/class/block").getChildFile (name).getLinkedTarget();
    if (folder.getChildFile ("partition").existsAsFile())
        folder = folder.getParentDirectory();
    return folder;
}

class LinuxVolumeSystem : public VolumeSystem
{
public:
    std::vector<MountEntry> listMounts() override
    {
        std::vector<MountEntry> entries;
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/mountinfo").loadFileAsString());
        for (auto& line : lines)
        {
            // Fields: id parent dev root mountpoint options [optional...] - fstype source superoptions
            auto fields = juce::StringArray::fromTokens (line, " ", "");
            // The number of optional fields varies, so what follows them is counted from the dash.
            // In "40 30 8:17 / /media/stick rw shared:5 - vfat /dev/sdb1 rw" the dash is field 7,
            // the file system field 8 and the device field 9. A line without a dash gives -1 and
            // is skipped.
            auto separator = fields.indexOf ("-");
            if (separator < 5 || separator + 2 >= fields.size())
                continue;
            entries.push_back ({ unescapeMountField (fields[separator + 2]), unescapeMountField (fields[4]), fields[separator + 1] });
        }
        return entries;
    }

    bool getSpace (const juce::String& mountPoint, uint64_t& available, uint64_t& total, bool& readOnly) override
    {
        struct statvfs info {};
        if (statvfs (mountPoint.toRawUTF8(), &info) != 0)
            return false;
        // f_bavail counts the blocks an unprivileged user may fill, which can be fewer than those
        // free. The cast comes before the product so that it is computed in 64 bits.
        available = (uint64_t) info.f_bavail * info.f_frsize;
        total = (uint64_t) info.f_blocks * info.f_frsize;
        readOnly = (info.f_flag & ST_RDONLY) != 0;
        return true;
    }

    juce::String getLabel (const juce::String& device) override
    {
        auto target = juce::File (device).getLinkedTarget();
        // The links point to device nodes, so both sides are compared after resolving them.
        // Without the by-label folder the loop finds nothing and the label is empty.
        for (auto& link : juce::File ("/dev/disk/by-label").findChildFiles (juce::File::findFiles | juce::File::findDirectories, false))
            if (link.getLinkedTarget() == target)
                return unescapeLabel (link.getFileName());
        return {};
    }

    bool isRemovableDevice (const juce::String& device) override
    {
        // A device without this file, such as a network source, reads as empty text and so counts
        // as not removable.
        return diskFolderOf (device).getChildFile ("removable").loadFileAsString().trim() == "1";
    }

    bool isUsbDevice (const juce::String& device) override
    {
        // The resolved sysfs path runs through the device's bus, with a part such as "/usb1" for a
        // USB disk.
        return diskFolderOf (device).getFullPathName().contains ("/usb");
    }

    bool canEject() override { return ejectTool().existsAsFile(); }

    bool requestEject (const MountEntry& entry) override
    {
        auto tool = ejectTool();
        if (! tool.existsAsFile())
            return false;
        // Power is cut only after the unmount succeeded; a busy volume fails the first command and
        // keeps running.
        return run ({ tool.getFullPathName(), "unmount", "-b", entry.device })
            && run ({ tool.getFullPathName(), "power-off", "-b", entry.device });
    }

private:
    /** Unprivileged eject goes through the disk daemon's client, when installed. */
    static juce::File ejectTool()
    {
        for (auto folder : { "/usr/bin", "/bin", "/usr/local/bin" })
            if (auto tool = juce::File (folder).getChildFile ("udisksctl"); tool.existsAsFile())
                return tool;
        return {};
    }

    static bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command, 0))
            return false;
        // The daemon answers quickly or not at all: bound the wait.
        return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    }
};

// Atomic because get may be called on any thread while a test sets or clears the fake.
std::atomic<VolumeSystem*> fakeSystem { nullptr };
} // namespace

VolumeSystem& VolumeSystem::get()
{
    if (auto* fake = fakeSystem.load())
        return *fake;
    static LinuxVolumeSystem system;
    return system;
}

void VolumeSystem::setForTesting (VolumeSystem* fake)
{
    fakeSystem.store (fake);
}

DriveType getDriveType (const MountEntry& entry, VolumeSystem& system)
{
    static const juce::StringArray remote { "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs", "ncpfs" };
    static const juce::StringArray optical { "iso9660", "udf" };
    static const juce::StringArray memory { "tmpfs", "ramfs" };

    // The file system is checked before the device, so a disc with iso9660 on /dev/sr0 is a CD-ROM
    // and not merely a removable drive.
    if (remote.contains (entry.fileSystem))
        return DriveType::remote;
    if (optical.contains (entry.fileSystem))
        return DriveType::cdRom;
    if (memory.contains (entry.fileSystem))
        return DriveType::ramDisk;
    if (entry.device.startsWith ("/dev/"))
        return system.isRemovableDevice (entry.device) ? DriveType::removable : DriveType::fixed;
    // Reached by a root whose source is no device path, such as an overlay. Other sources of that
    // kind, such as proc, stay unknown.
    if (entry.mountPoint == "/")
        return DriveType::fixed;
    return DriveType::unknown;
}
} // namespace machine
