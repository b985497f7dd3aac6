#pragma once

// What the window model tells of its commits, so the actions recorder above
// it hears of them without the model naming the recorder.

#include <string>

namespace vintor {

class Document;

// Told of every step a window commits. The actions recorder, which holds a
// menu step back until its dialog commits, is the one; none before it starts.
class CommitWatch {
public:
    virtual ~CommitWatch() = default;
    virtual void committed(const Document& doc, const std::string& title) = 0;
};

} // namespace vintor
