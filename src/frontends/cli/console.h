#pragma once

#include <string>

// What zvk-update's session is told by the terminal, on the user-interface
// thread: a step every 50 ms, each line typed while it listens, the end of
// the input, and Ctrl+C.
class CConsoleEvents {
public:
    virtual ~CConsoleEvents() = default;
    virtual void OnStep() = 0;
    virtual void OnLine(const std::string& strLine) = 0;
    virtual void OnEndOfInput() = 0;
    virtual void OnInterrupt() = 0;
};

// The terminal's input side for the session, one implementation per system.
// Ctrl+C never ends the program by itself while the console runs: the
// session decides.
class CConsole {
public:
    virtual ~CConsole() = default;
    // Steps begin and Ctrl+C is caught, until Stop.
    virtual void Start(CConsoleEvents& events) = 0;
    // Lines of standard input are delivered while listening.
    virtual void Listen(bool bListen) = 0;
    virtual void Stop() = 0;
};
