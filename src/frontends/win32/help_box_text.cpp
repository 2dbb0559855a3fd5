/*
 * Holds the whole help text as one string literal, which main shows in a message box for --help
 * before it makes any window, and then ends with code 0.
 */
#include "frontends/win32/help_box_text.h"

// The adjacent literals join into one string, so a line breaks only at \n and an empty "\n" line
// parts two paragraphs. The header's extern declaration gives this const pointer external linkage.
const char* const kHelpBoxText =
    "zvk-updater finds the ZVK700 on the MIDI ports by itself and updates its firmware: start it, wait for the "
    "line with the module's version and press Update.\n"
    "\n"
    "zvk-updater --demo opens the window against a built-in emulated module, to try it without one. With --demo "
    "these options change the emulated module:\n"
    "\n"
    "--fault FAULT: it misbehaves, e.g. fail:write-block:3:Write Error, no-reply:check-sum:2, resend:5:4, "
    "unplug:download:100 or late:upload:3:6000 (the option may be given more than once).\n"
    "--latency MS: its interface's latency per message (default 1).\n"
    "--byte-rate BYTES: its interface's bytes per second (default 64000).\n"
    "--write-time MS: its flash write time per block (default 30).\n"
    "--normal-mode: it runs its normal firmware, as when not started up in the update mode.\n"
    "\n"
    "zvk-update.exe, the command line, tells its own options with zvk-update --help.";
