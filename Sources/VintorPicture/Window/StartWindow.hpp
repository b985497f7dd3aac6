#pragma once

// The window shown while no picture is open; it carries the menu bar then.
// It is made once and rebuilt at every showing: the New and Open buttons,
// the size cards led by a clipboard card while the clipboard holds a
// picture, and the recent files as cards with thumbnails. Dropped files open.

#include <QMainWindow>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace vintor {

class Bitmap32;

// A card's picture: drawn scaled to fit and centred, keeping its proportions.
class CardImage : public QWidget {
    Q_OBJECT
public:
    explicit CardImage(QWidget* parent);
    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return picture; }
    // A frame round the picture; an invalid colour draws none.
    QColor border;
    double borderWidth = 1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture;
};

// One clickable card: a mouse-up inside it runs onClick.
class StartCard : public QWidget {
    Q_OBJECT
public:
    StartCard(int width, int height, QWidget* parent);

    std::function<void()> onClick;
    // The file of a recent card.
    std::optional<std::string> path;
    // The entries of the card's context menu, by title.
    std::vector<std::pair<std::string, std::function<void()>>> menu;
    QWidget* pictureBox;
    CardImage* imageView;
    QLabel* placeholder;
    QLabel* name;
    QLabel* line;
    bool hovering() const { return hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool hover = false;
};

class StartWindow : public QMainWindow {
    Q_OBJECT
public:
    StartWindow();

    // The start window once made.
    static StartWindow* shown;
    // Untitled pictures made so far.
    static int64_t untitled;
    // The stored background colour ("back"), made opaque; opaque white when none.
    static uint32_t savedBack();
    // On the next turn, unless a picture is open or in self-check mode.
    static void showIfNothingOpen();
    // Makes the window if needed, rebuilds it and brings it to the front.
    static void showNow();
    // Opens the file as File > Open does, reporting a failure.
    static void open(const std::filesystem::path& file);
    // A new picture of the size, in the background "new.back" chooses.
    static void newSized(int64_t w, int64_t h, double dpi);
    // Edit > Paste with no picture open: a new picture of the clipboard's
    // picture at its size, or a beep when the clipboard holds none.
    static void pasteNewPicture();

    // Makes every part afresh and asks for the recent files; keepPlace keeps
    // the scroll place (a card taken off the list leaves the rest where they were).
    void build(bool keepPlace = false);
    // Lays the parts out for the present size.
    void place();
    // Looks at the clipboard again; a changed clipboard is decoded again.
    void refreshClipboardCard();
    // The recent section for the files that exist.
    void showRecent(const std::vector<std::string>& paths);
    // A recent file's card, made afresh (not placed).
    StartCard* recentCard(const std::string& path);

    QScrollArea* scroll;
    QWidget* content;
    QLabel* icon = nullptr;
    // "Custom…" last.
    std::vector<std::pair<std::string, StartCard*>> sizeCards;
    StartCard* clipCard = nullptr;
    std::vector<StartCard*> recentCards;
    // The "Recent" heading and the "Clear" button while the section shows.
    std::vector<QWidget*> recentHead;
    // Raised by each rebuild; a late answer for an earlier one is dropped.
    int64_t builds = 0;
    // Title, byline, New, Open, drop hint, size heading.
    std::vector<QWidget*> parts;
    // The icon is hidden because the contents do not fit the height.
    bool iconAside = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StartCard* sizeLikeCard(const QString& name, const QString& line);
    static void layoutSizeCard(StartCard* card);
    int64_t clipSeen = -2;
    std::shared_ptr<const Bitmap32> clipPicture;
};

} // namespace vintor
