#include "FolderSyncProbe.h"

#include <atomic>
#include <dlfcn.h>
#include <sys/stat.h>

namespace
{
std::atomic<std::function<void (juce::uint64, juce::uint64)>*> observer { nullptr };
} // namespace

// Takes the place of the C library's fsync for the whole test binary; without a
// probe it only passes the call on.
extern "C" int fsync (int fd)
{
    using Fsync = int (*) (int);
    static const auto next = reinterpret_cast<Fsync> (::dlsym (RTLD_NEXT, "fsync"));

    if (auto* onFolderSync = observer.load())
    {
        struct stat info {};
        if (::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode))
            (*onFolderSync) ((juce::uint64) info.st_dev, (juce::uint64) info.st_ino);
    }
    return next (fd);
}

namespace settings_testing
{
FolderSyncProbe::FolderSyncProbe (std::function<void (juce::uint64, juce::uint64)> onFolderSync)
{
    observer = new std::function<void (juce::uint64, juce::uint64)> (std::move (onFolderSync));
}

FolderSyncProbe::~FolderSyncProbe()
{
    delete observer.exchange (nullptr);
}

bool FolderSyncProbe::identify (const juce::File& folder, juce::uint64& device, juce::uint64& inode)
{
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    device = (juce::uint64) info.st_dev;
    inode = (juce::uint64) info.st_ino;
    return true;
}
} // namespace settings_testing
