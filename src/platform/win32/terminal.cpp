#include "platform/terminal.h"

#include <windows.h>

bool IsTerminal(EStdStream eStream)
{
    const DWORD nHandle = eStream == EStdStream::Input ? STD_INPUT_HANDLE
                          : eStream == EStdStream::Output ? STD_OUTPUT_HANDLE
                                                          : STD_ERROR_HANDLE;
    // The runtime's _isatty also says yes for the NUL device and any other
    // character device; only a console has a console mode.
    DWORD nMode = 0;
    return ::GetConsoleMode(::GetStdHandle(nHandle), &nMode) != 0;
}
