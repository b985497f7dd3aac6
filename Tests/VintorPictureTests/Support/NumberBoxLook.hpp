#pragma once

// Whether a number field reads as a box where it stands, before anyone clicks
// it: its edge or its inside is drawn apart from what lies just beside it.

#include <QImage>
#include <QRect>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace vintor::AppTests {

inline ::testing::AssertionResult drawnAsBox(const QWidget& field) {
    QWidget* window = field.window();
    // A window not shown yet is laid out as it is first drawn.
    window->grab();
    const QPoint at = field.mapTo(window, QPoint(0, 0));
    // Three pixels beside the field's left edge, then the field itself.
    const QImage shot = window->grab(QRect(at.x() - 3, at.y(), field.width() + 3, field.height())).toImage();
    if (shot.width() < 8 || shot.height() < 4) return ::testing::AssertionFailure() << "the field is not on its window";
    const int y = shot.height() / 2;
    const QRgb beside = shot.pixel(0, y) | 0xFF000000u;
    const QRgb edge = shot.pixel(3, y) | 0xFF000000u;
    // Above the number, which sits in the middle of the box.
    const QRgb inside = shot.pixel(6, 3) | 0xFF000000u;
    if (edge != beside || inside != beside) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "drawn as the ground beside it (" << std::hex << beside << ")";
}

} // namespace vintor::AppTests
