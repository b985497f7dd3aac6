#pragma once

// State that one area of a window keeps for itself, so the controller need
// not carry it: held by a child of the controller, made on first use and gone
// with the window. Main thread only.

#include <QObject>

namespace vintor {

template <class T>
class WindowPart : public QObject {
public:
    T value;
};

// The window's part, none before it is first made.
template <class T>
const T* findWindowPart(const QObject& window) {
    for (const QObject* child : window.children())
        if (const auto* part = dynamic_cast<const WindowPart<T>*>(child)) return &part->value;
    return nullptr;
}

template <class T>
T& windowPart(QObject& window) {
    // The window is not const, so neither is its part.
    if (const T* found = findWindowPart<T>(window)) return const_cast<T&>(*found);
    auto* part = new WindowPart<T>;
    part->setParent(&window);
    return part->value;
}

} // namespace vintor
