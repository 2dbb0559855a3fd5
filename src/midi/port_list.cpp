/*
 * Copies the backend's port names by index; a port without a name stays as an empty string, so
 * positions match.
 */
#include "midi/port_list.h"

#include "midi/port_backend.h"

SPortList SPortList::Take(const CMidiPortBackend& backend)
{
    SPortList list;
    for (int i = 0, n = backend.InputCount(); i < n; ++i)
        list.astrInputs.push_back(backend.InputName(i).value_or(""));
    for (int i = 0, n = backend.OutputCount(); i < n; ++i)
        list.astrOutputs.push_back(backend.OutputName(i).value_or(""));
    return list;
}
