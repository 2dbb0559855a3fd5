#pragma once

// What zvk-updater.exe --help shows in its message box. A box sets text in a
// proportional font and wraps it itself: the text is sentences and one
// option a line, never columns lined up with spaces.
extern const char* const kHelpBoxText;
