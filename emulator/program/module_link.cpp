/*
 * Lets a link's thread sleep in one poll over the stop descriptor and its device's descriptors, so
 * that a stop wakes it even while the device is silent.
 */
#include "emulator/program/module_link.h"

#include <cerrno>
#include <vector>

bool CModuleLink::WaitForDevice(const CEventFd& stop, std::span<pollfd> aDeviceFds)
{
    std::vector<pollfd> aFds;
    aFds.push_back({stop.Fd(), POLLIN, 0});
    aFds.insert(aFds.end(), aDeviceFds.begin(), aDeviceFds.end());
    for (;;) {
        if (poll(aFds.data(), aFds.size(), -1) >= 0)
            break;
        if (errno != EINTR)
            return false;
    }
    // A stop wins even if the device became ready in the same poll.
    if (aFds[0].revents & POLLIN)
        return false;
    for (std::size_t i = 1; i < aFds.size(); ++i) {
        aDeviceFds[i - 1].revents = aFds[i].revents;
        if (aFds[i].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}
