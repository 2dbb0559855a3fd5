#pragma once

// The standard streams a program is started with.
enum class EStdStream { Input, Output, Error };

// Whether the stream is a person's terminal: a console on Windows, a tty
// elsewhere. Pipes, files and devices are not. Every part of a program asks
// here, so that the question and its answer are the same everywhere.
bool IsTerminal(EStdStream eStream);
