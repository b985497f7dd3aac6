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

template <class T>
T& windowPart(QObject& window) {
    for (QObject* child : window.children())
        if (auto* part = dynamic_cast<WindowPart<T>*>(child)) return part->value;
    auto* part = new WindowPart<T>;
    part->setParent(&window);
    return part->value;
}

} // namespace vintor
