#pragma once

#include <optional>
#include <string>

// What the form tells the person about the logs of the runs, which the
// application keeps.
class CRunLogNotes {
public:
    virtual ~CRunLogNotes() = default;
    // Line 3 after a failed update: where its log is, or why no log could be
    // written; empty when the runs are not logged.
    virtual std::string FailedUpdateNote() = 0;
    // Once: that the logs cannot be written, unless a note has said so already.
    virtual std::optional<std::string> TakeWarning() = 0;
};
