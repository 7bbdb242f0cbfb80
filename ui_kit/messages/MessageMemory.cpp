#include "ui_kit/messages/MessageMemory.h"

#include <mutex>
#include <new>

namespace kelt
{
namespace
{
// Constant-initialised, so messages made by static constructors find them ready.
std::mutex hookLock;
MessageMemoryFactory* installed = nullptr;
} // namespace

void MessageMemoryFactory::install (MessageMemoryFactory* factory)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    installed = factory;
}

MessageMemoryFactory* MessageMemoryFactory::getInstalled()
{
    const std::lock_guard<std::mutex> lock (hookLock);
    return installed;
}

bool MessageMemoryFactory::uninstall (MessageMemoryFactory* factory)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    if (factory == nullptr || installed != factory)
        return false;
    installed = nullptr;
    return true;
}

void* MessageMemoryFactory::allocateMessage (std::size_t size)
{
    // The lock is held across the call so that `install` never returns while a
    // thread is still inside the factory it replaced.
    const std::lock_guard<std::mutex> lock (hookLock);
    return installed != nullptr ? installed->allocate (size) : ::operator new (size);
}

void MessageMemoryFactory::releaseMessage (void* block) noexcept
{
    if (block == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (hookLock);
    if (installed == nullptr || ! installed->release (block))
        ::operator delete (block);
}
} // namespace kelt
