#include "VintorPicture/Controls/Theme.hpp"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>
#include <QTabBar>
#include <QVBoxLayout>

namespace vintor::Theme {

QColor bg() { return QColor(38, 43, 51); }
QColor panel() { return QColor(46, 52, 62); }
QColor text() { return QColor::fromRgbF(0.92f, 0.92f, 0.92f); }
QColor dim() { return QColor::fromRgbF(0.62f, 0.62f, 0.62f); }
QColor blue() { return QColor(111, 156, 242); }
QColor pasteboard() { return QColor(29, 33, 39); }
QColor line() { return QColor(58, 65, 76); }
QColor green() { return QColor(92, 199, 143); }

QLabel* label(const QString& text, double size, const QColor& colour) {
    auto* label = new QLabel(text);
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFocusPolicy(Qt::NoFocus);
    // A long text must not widen its panel: the label may shrink below its text.
    label->setMinimumWidth(1);
    return label;
}

void fill(QWidget* view, const QColor& colour) {
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
}

void tint(QWidget* view, const QColor& colour) {
    QPalette palette = view->palette();
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::WindowText, colour);
    view->setPalette(palette);
}

QTabBar* panelTabs(const QStringList& titles, QWidget* parent) {
    auto* tabs = new QTabBar(parent);
    for (const QString& title : titles) tabs->addTab(title);
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideRight);
    tabs->setStyleSheet("QTabBar::tab { padding: 3px 2px; font-size: 9pt; }");
    return tabs;
}

void applyDark() {
    if (QStyle* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
    QPalette p;
    p.setColor(QPalette::Window, bg());
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Base, pasteboard());
    p.setColor(QPalette::AlternateBase, panel());
    p.setColor(QPalette::ToolTipBase, panel());
    p.setColor(QPalette::ToolTipText, text());
    p.setColor(QPalette::PlaceholderText, dim());
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::Button, panel());
    p.setColor(QPalette::ButtonText, text());
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, line().lighter(130));
    p.setColor(QPalette::Midlight, line());
    p.setColor(QPalette::Mid, panel());
    p.setColor(QPalette::Dark, bg().darker(130));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, blue());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, blue());
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim().darker(140));
    QApplication::setPalette(p);
}

} // namespace vintor::Theme

namespace vintor {

QWidget* darkContainer(QWidget* content) {
    auto* container = new QWidget;
    Theme::fill(container, Theme::bg());
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return container;
}

void setDarkContent(QWidget* window, QWidget* content) {
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(darkContainer(content));
}

} // namespace vintor
