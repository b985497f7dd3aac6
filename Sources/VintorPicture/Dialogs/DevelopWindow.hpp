#pragma once

// The develop window: the face of one develop session. The preview, a
// histogram and a scrolling column of panels built from the session's panel
// table, and a bar with the zoom pop-up, the view modes, the status line,
// Cancel and OK. Every user action becomes a call on the session and every
// change the session announces is mirrored. It opens as a sheet on a picture
// window (Filter > Camera Raw Filter) or as a window of its own (a camera-raw
// file), and however it goes (OK, Cancel, Escape, Return, its close button, its
// parent window closing or being destroyed) the session finishes first.

#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorPicture/Controls/DevelopViews.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWheelEvent;

namespace vintor {

class ChoiceControl;
class DevelopCurveView;
class DevelopHistogramView;
class ParamRow;
struct DevelopPanel;
struct DevelopRow;

class DevelopWindow : public QDialog, public DevelopView::Owner {
    Q_OBJECT
public:
    using Done = DevelopSession::Done;

    // Makes the window, shows it (as a sheet on parent, or alone, centred and
    // in front) and starts the first preview.
    static DevelopWindow* open(DevelopSource source, const QString& title, QWidget* parent, Done done);
    // Builds everything and shows nothing.
    DevelopWindow(DevelopSource source, const QString& title, QWidget* parent, Done done);
    // What open does once the window is made: shows it, makes it current and
    // starts the first preview. A test first gives the session its runner.
    void present();
    // Finishes the session (Cancel) if nothing has yet.
    ~DevelopWindow() override;

    // The develop window that is open; set by open, cleared when it closes.
    static QPointer<DevelopWindow> current;

    // The content size and the smallest it may be made, in points. visible is
    // the screen's visible area; as a sheet, parentFrame is the parent's
    // outer frame and titleBar the height of what lies above the sheet: its
    // title bar and menu bar (y grows downwards). A sheet is no wider than
    // its window and no taller than the window below those bars.
    struct Sizes {
        QSizeF content;
        QSizeF minimum;
    };
    static Sizes sizeFor(const QRectF& visible, const std::optional<QRectF>& parentFrame, double titleBar);

    const std::shared_ptr<DevelopSession> session;
    // One slider row per slider id.
    std::map<std::string, ParamRow*> fields;
    // The heading and the body of each folding panel, by its name.
    std::map<std::string, QPushButton*> sections;
    std::map<std::string, QWidget*> bodies;
    // The column inside the panel scroller, and its stack.
    QWidget* panel = nullptr;
    QVBoxLayout* panelStack = nullptr;
    DevelopView* view = nullptr;
    DevelopHistogramView* histogram = nullptr;
    DevelopCurveView* curve = nullptr;
    QComboBox* wbPopup = nullptr;
    QToolButton* dropper = nullptr;
    QComboBox* zoomPopup = nullptr;
    ChoiceControl* modes = nullptr;
    ChoiceControl* mixChoice = nullptr;
    QLabel* status = nullptr;
    QLabel* titleLabel = nullptr; // as a sheet only
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    std::optional<QPointF> dragFrom;
    double dragOx = 0, dragOy = 0;
    QScrollArea* panelScroll = nullptr;
    QWidget* bar = nullptr;

    // A key event handed to the session without the filter's checks; true when used.
    bool key(const QKeyEvent& event);
    // A typed value for a slider id the window has a row for; other ids do nothing.
    void set(const std::string& id, double value);
    void pick(double x, double y);
    // 0 or less fits; any other zoom about the preview's centre.
    void zoom(double z);
    void setMode(int mode);
    void setMixMode(int mode);
    // The white-balance pop-up's choice.
    void whiteChosen();
    // Opens or closes a folding panel; an unknown name does nothing.
    void toggle(const std::string& name);
    void ok();
    void cancel();
    double backing() const;
    // The zoom pop-up's choice.
    void zoomChosen(int index);

    // The session's announcements, and its ending.
    void show(const DevelopSession::Change& change);
    using QWidget::show;
    void closed();
    void showAll();

    // The column as text, one line per control top to bottom (folded bodies
    // included), in the words of the panel table's outline.
    std::vector<std::string> outline() const;

    // The preview's owner.
    DevelopView::Scene scene() const override;
    void mouseDown(QPointF point, int clicks) override;
    void dragged(QPointF point) override;
    void scrolled(const QWheelEvent& event, QPointF point) override;
    void pinched(double magnification, QPointF point) override;
    bool panning() const override { return dragFrom.has_value(); }
    void panEnded() override;
    void resized() override;

protected:
    void reject() override { cancel(); }
    void accept() override { ok(); }
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void build(bool sheet);
    void buildPanel();
    void buildBar();
    QVBoxLayout* section(const DevelopPanel& panel);
    void add(const DevelopRow& row, QVBoxLayout* stack, bool inBody);
    ParamRow* slider(QVBoxLayout* stack, const DevelopRow& row);
    QWidget* line(QVBoxLayout* stack, int before, int after);
    QLabel* note(const QString& text);
    void sizeToScreen();
    // The develop keys of a key-down event for this window; true when taken.
    bool developKey(QKeyEvent& event);
    void refreshCurve();
    void followZoom();
    // The images drawn, converted once per result.
    void takeImages();

    QWidget* parentWindow = nullptr;
    bool sheet = false;
    bool dying = false;
    bool filtering = false;
    std::shared_ptr<const Bitmap32> baseFrom, detailFrom;
    QImage baseShown, detailShown;
};

} // namespace vintor
