#pragma once

#include <net/if.h>

#include <cstring>

namespace link_test_guard
{
/** True when the process's network namespace holds no interface but loopback: the test's
    own namespace, where Link's discovery cannot leave the machine. Everything in the tests
    that enables Link checks it first. Asks the kernel for this namespace's interfaces
    (/sys/class/net would show the namespace sysfs was mounted in). */
inline bool onlyLoopbackIsVisible()
{
    auto* interfaces = if_nameindex();
    if (interfaces == nullptr)
        return false;
    bool loopback = false;
    int others = 0;
    for (auto* entry = interfaces; entry->if_index != 0 && entry->if_name != nullptr; ++entry)
    {
        if (std::strcmp (entry->if_name, "lo") == 0)
            loopback = true;
        else
            ++others;
    }
    if_freenameindex (interfaces);
    return loopback && others == 0;
}
} // namespace link_test_guard
