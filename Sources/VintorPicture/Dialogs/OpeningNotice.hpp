#pragma once

// A small floating window that says which file is being opened, shown only
// when the open takes longer than a moment. Used through std::shared_ptr: the
// scheduled step keeps the notice alive until it has run.

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace vintor {

class OpeningNotice : public std::enable_shared_from_this<OpeningNotice> {
public:
    static std::shared_ptr<OpeningNotice> make(std::string name);
    explicit OpeningNotice(std::string name);
    ~OpeningNotice();
    OpeningNotice(const OpeningNotice&) = delete;
    OpeningNotice& operator=(const OpeningNotice&) = delete;

    // The file name shown, with its extension.
    std::string name;
    // The window while it is on screen.
    std::unique_ptr<QWidget> panel;
    // Set when the open has finished.
    bool done = false;

    // How many notices were actually shown in this process.
    static int64_t shownCount;

    // Shows the notice after that many seconds unless it is closed by then.
    void showSoon(double seconds);
    void show();
    // Safe whether or not the notice was shown.
    void close();
};

} // namespace vintor
