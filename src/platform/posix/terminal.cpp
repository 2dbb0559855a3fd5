/*
 * Maps the stream to its POSIX descriptor and asks isatty, where an error also counts as no
 * terminal.
 */
#include "platform/terminal.h"

#include <unistd.h>

bool IsTerminal(EStdStream eStream)
{
    const int nFd = eStream == EStdStream::Input ? STDIN_FILENO
                    : eStream == EStdStream::Output ? STDOUT_FILENO
                                                    : STDERR_FILENO;
    return ::isatty(nFd) != 0;
}
