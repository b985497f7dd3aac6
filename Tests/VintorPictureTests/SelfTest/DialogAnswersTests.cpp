// The checks' view lookups and dialog answers: views are found in tree order
// whatever their layout, and an answer prepared for a modal dialog reaches one
// that comes late, only the first one, and ends at its limit when none comes.
#include "VintorPicture/SelfTest/DialogAnswers.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>

using namespace vintor;

namespace {

// Turns the event loop for a while, for a look that must not come.
void turnLoop(int milliseconds) {
    QElapsedTimer turned;
    turned.start();
    while (turned.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::vector<std::string> namesOf(const std::vector<QWidget*>& found) {
    std::vector<std::string> names;
    for (const QWidget* w : found) names.push_back(w->objectName().toStdString());
    return names;
}

TEST(SelfTestDialogAnswers, ViewsComeInTreeOrderWithTheRootHiddenOnesTooButNoOtherWindow) {
    QWidget root;
    root.setObjectName("root");
    auto* a = new QWidget(&root);
    a->setObjectName("a");
    auto* a1 = new QLabel(a);
    a1->setObjectName("a1");
    auto* b = new QLabel(&root);
    b->setObjectName("b");
    b->hide();
    auto* popup = new QDialog(&root);
    popup->setObjectName("popup");
    (new QLabel(popup))->setObjectName("inPopup");
    // Laid out in the reverse order: the tree, not the layout, gives the order.
    auto* layout = new QVBoxLayout(&root);
    layout->addWidget(b);
    layout->addWidget(a);

    EXPECT_EQ(namesOf(SelfTest::viewsOf<QWidget>(&root)), (std::vector<std::string>{"root", "a", "a1", "b"}));
    const std::vector<QLabel*> labels = SelfTest::viewsOf<QLabel>(&root);
    EXPECT_EQ(labels, (std::vector<QLabel*>{a1, b}));
    EXPECT_TRUE(SelfTest::viewsOf<QLabel>(nullptr).empty());
    EXPECT_EQ(SelfTest::viewsOf<QLabel>(b), std::vector<QLabel*>{b});
}

TEST(SelfTestDialogAnswers, FieldsAreTheEditableOnesAndButtonsAreFoundByTitle) {
    QWidget root;
    auto* first = new QLineEdit(&root);
    auto* readOnly = new QLineEdit(&root);
    readOnly->setReadOnly(true);
    auto* second = new QLineEdit(&root);
    auto* ok = new QPushButton("OK", &root);
    auto* box = new QCheckBox("OK", &root);
    EXPECT_EQ(SelfTest::editableFields(&root), (std::vector<QLineEdit*>{first, second}));
    EXPECT_EQ(SelfTest::buttonTitled(&root, "OK"), ok);
    EXPECT_EQ(SelfTest::buttonTitled(&root, "Cancel"), nullptr);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&clicks] { ++clicks; });
    EXPECT_TRUE(SelfTest::pressButton(&root, "OK"));
    EXPECT_FALSE(SelfTest::pressButton(&root, "Cancel"));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(box->isChecked());
}

// A dialog shown modally after the delay, as a command opening it would; the
// answer found it when exec returned because the answer closed it.
TEST(SelfTestDialogAnswers, ADialogThatComesLateIsAnsweredInItsOwnLoop) {
    QDialog dialog;
    dialog.setWindowTitle("Late");
    auto* field = new QLineEdit(&dialog);
    new QPushButton("OK", &dialog);
    QObject::connect(SelfTest::buttonTitled(&dialog, "OK"), &QPushButton::clicked, &dialog, &QDialog::accept);

    QString title;
    SelfTest::DialogAnswer answer([&dialog] { return &dialog; },
                                  [&title](QWidget* shown) {
                                      title = shown->windowTitle();
                                      SelfTest::editableFields(shown).front()->setText("typed");
                                      SelfTest::pressButton(shown, "OK");
                                  });
    // Later than the first look: the answer must keep looking.
    int result = -1;
    QTimer::singleShot(700, &dialog, [&dialog, &result] { result = dialog.exec(); });
    EXPECT_TRUE(answer.waitEnded());
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(title, "Late");
    EXPECT_EQ(field->text(), "typed");
}

TEST(SelfTestDialogAnswers, ADialogThatNeverComesEndsAtTheLimitUnanswered) {
    QDialog never;
    int calls = 0;
    SelfTest::DialogAnswer answer([&never] { return &never; }, [&calls](QWidget*) { ++calls; }, 0.5);
    EXPECT_FALSE(answer.ended());
    EXPECT_FALSE(answer.waitEnded());
    EXPECT_TRUE(answer.ended());
    EXPECT_FALSE(answer.answered());
    // A dialog shown after the limit is left alone.
    never.show();
    turnLoop(300);
    EXPECT_EQ(calls, 0);
}

TEST(SelfTestDialogAnswers, OnlyTheFirstDialogFoundIsAnswered) {
    QDialog first, second;
    QWidget* current = &first;
    std::vector<QWidget*> given;
    SelfTest::DialogAnswer answer([&current] { return current; },
                                  [&given, &current, &second](QWidget* shown) {
                                      given.push_back(shown);
                                      current = &second;
                                  });
    first.show();
    second.show();
    EXPECT_TRUE(answer.waitEnded());
    turnLoop(300);
    EXPECT_EQ(given, std::vector<QWidget*>{&first});
}

TEST(SelfTestDialogAnswers, AnAnswerGoneOutOfScopeNoLongerLooks) {
    QDialog later;
    int calls = 0;
    {
        SelfTest::DialogAnswer answer([&later] { return &later; }, [&calls](QWidget*) { ++calls; });
    }
    later.show();
    turnLoop(500);
    EXPECT_EQ(calls, 0);
}

} // namespace
