// The merge log beside a plain text box set up as the log was before it (read-only, selectable by
// mouse and keyboard, no wrapping, both scroll bars always on, the window's font and the log's
// size), holding the same lines: the same picture, the same scroll bars, the same selections from
// the same mouse and keyboard gestures, the same copy and context menu.

#include "app/LogView.h"
#include "merge/RepointStatements.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <functional>

using namespace uc;

namespace {

// The window's font and the log's size in the window.
QFont windowFont() {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font.setPixelSize(11);
    return font;
}
const QSize logSize(783, 105);

// A run's log: the start line, the statements of two members each with its empty line, the
// generator statement and the end line; a code with a character beyond Latin-1 among them.
QStringList runLines() {
    QStringList lines{QStringLiteral("--- INICIO --- 12/12/2025 10:11:12")};
    const QStringList statements = mergeStatements(QStringLiteral("100"), QStringLiteral("205")) +
                                   mergeStatements(QStringLiteral("100"), QStringLiteral("2\u20ac07"));
    for (const QString& statement : statements)
        lines << statement << QString();
    lines << QStringLiteral("SET GENERATOR GEN_GR_CONTRIBUINTES TO 300") << QString()
          << QStringLiteral("--- FIM --- 12/12/2025 10:11:19");
    return lines;
}

QString plainText(const QPlainTextEdit& box) {
    return box.document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

QString selectionOf(const QPlainTextEdit& box) {
    return box.textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

struct MenuItem {
    QString text;
    bool enabled;
    bool operator==(const MenuItem&) const = default;
};

QList<MenuItem> itemsOf(QMenu* menu) {
    QList<MenuItem> items;
    for (QAction* action : menu->actions())
        items.append({action->isSeparator() ? QStringLiteral("-") : action->text(), action->isEnabled()});
    delete menu;
    return items;
}

} // namespace

class TestLogView : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    LogView* m_log = nullptr;
    QPlainTextEdit* m_box = nullptr;
    QWidget* m_other = nullptr; // takes the focus from both

    // Both side by side in a shown window, holding the lines, each appended the way it is in a run.
    bool showBoth(const QStringList& lines) {
        m_window = std::make_unique<QWidget>();
        m_window->setFont(windowFont());
        auto* layout = new QHBoxLayout(m_window.get());
        m_log = new LogView;
        m_box = new QPlainTextEdit;
        m_box->setTabChangesFocus(true);
        m_box->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_box->setReadOnly(true);
        m_box->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        for (QAbstractScrollArea* area :
             {static_cast<QAbstractScrollArea*>(m_log), static_cast<QAbstractScrollArea*>(m_box)}) {
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setFixedSize(logSize);
            layout->addWidget(area);
        }
        m_other = new QPushButton(QStringLiteral("Sair"));
        layout->addWidget(m_other);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return false;
        m_other->setFocus();
        for (const QString& line : lines) {
            m_log->appendLine(line);
            m_box->appendPlainText(line);
        }
        QCoreApplication::processEvents();
        return true;
    }

    void scrollBoth(int vertical, int horizontal) {
        for (QAbstractScrollArea* area :
             {static_cast<QAbstractScrollArea*>(m_log), static_cast<QAbstractScrollArea*>(m_box)}) {
            area->verticalScrollBar()->setValue(vertical < 0 ? area->verticalScrollBar()->maximum() : vertical);
            area->horizontalScrollBar()->setValue(horizontal < 0 ? area->horizontalScrollBar()->maximum() : horizontal);
        }
        QCoreApplication::processEvents();
    }

    // The same picture, scroll bars included, without the focus and with it (the caret shows, the
    // selection takes the active colours); on a difference both pictures are kept for a look.
    bool samePicture(const char* name) {
        for (const bool focused : {false, true}) {
            const auto picture = [&](QWidget* w) {
                (focused ? w : m_other)->setFocus();
                QCoreApplication::processEvents();
                return w->grab().toImage();
            };
            const QImage log = picture(m_log), box = picture(m_box);
            if (log != box) {
                const QString file = QStringLiteral("logview-%1%2-%3.png")
                                         .arg(QLatin1String(name), focused ? QStringLiteral("-focused") : QString());
                log.save(file.arg(QStringLiteral("log")));
                box.save(file.arg(QStringLiteral("box")));
                return false;
            }
        }
        return true;
    }

    void compareScrollBars() {
        for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
            const QScrollBar* a = o == Qt::Vertical ? m_log->verticalScrollBar() : m_log->horizontalScrollBar();
            const QScrollBar* b = o == Qt::Vertical ? m_box->verticalScrollBar() : m_box->horizontalScrollBar();
            QCOMPARE(a->maximum(), b->maximum());
            QCOMPARE(a->pageStep(), b->pageStep());
            QCOMPARE(a->value(), b->value());
            QCOMPARE(a->singleStep(), b->singleStep());
        }
    }

private slots:
    void cleanup() { m_window.reset(); }

    void looksLikeAPlainTextBox_data() {
        QTest::addColumn<int>("lines");      // how many of the run's lines; -1: all
        QTest::addColumn<int>("vertical");   // scroll bar value; -1: at its end, -2: as appended
        QTest::addColumn<int>("horizontal"); // likewise
        QTest::addColumn<int>("anchor");     // selection; -1: none; below -1: from the end
        QTest::addColumn<int>("cursor");

        QTest::newRow("as appended, following the last line") << -1 << -2 << -2 << -1 << -1;
        QTest::newRow("scrolled back to the start line") << -1 << 0 << 0 << -1 << -1;
        QTest::newRow("in the middle, scrolled right to the end") << -1 << 150 << -1 << -1 << -1;
        QTest::newRow("selection over lines, from the middle of one") << -1 << 0 << 0 << 20 << 400;
        QTest::newRow("selection ending at a line's end") << -1 << 1 << 40 << 200 << 307;
        QTest::newRow("a few lines, no scrolling") << 3 << -2 << -2 << -1 << -1;
        QTest::newRow("empty") << 0 << -2 << -2 << -1 << -1;
        QTest::newRow("the code beyond Latin-1, selected, at the end") << -1 << -2 << -1 << -400 << -150;
    }
    void looksLikeAPlainTextBox() {
        QFETCH(int, lines);
        QFETCH(int, vertical);
        QFETCH(int, horizontal);
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        const QStringList all = runLines();
        QVERIFY(showBoth(lines < 0 ? all : all.mid(0, lines)));
        QCOMPARE(m_log->toPlainText(), plainText(*m_box));
        if (anchor != -1) {
            const int end = m_log->characterCount();
            if (anchor < -1)
                anchor += end, cursor += end;
            m_log->setSelection(std::min(anchor, end), std::min(cursor, end));
            QTextCursor c(m_box->document());
            c.setPosition(std::min(anchor, end));
            c.setPosition(std::min(cursor, end), QTextCursor::KeepAnchor);
            m_box->setTextCursor(c);
            QCOMPARE(m_log->selectedText(), selectionOf(*m_box));
        }
        if (vertical != -2 || horizontal != -2)
            scrollBoth(vertical, horizontal);
        compareScrollBars();
        QVERIFY(samePicture(QTest::currentDataTag()));
    }

    void selectsLikeAPlainTextBox_data() {
        using Gesture = std::function<void(QAbstractScrollArea*)>;
        QTest::addColumn<Gesture>("gesture");
        const auto at = [](int x, int y) { return QPoint(x, y); };
        QTest::newRow("drag from one line to another") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mousePress(a->viewport(), Qt::LeftButton, {}, at(60, 8));
            QTest::mouseMove(a->viewport(), at(200, 30));
            QTest::mouseMove(a->viewport(), at(250, 48));
            QTest::mouseRelease(a->viewport(), Qt::LeftButton, {}, at(250, 48));
        });
        QTest::newRow("click, then shift-click further on") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, at(30, 20));
            QTest::mouseClick(a->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(120, 60));
        });
        QTest::newRow("double click on a word with underscores") << Gesture(
            [=](QAbstractScrollArea* a) { QTest::mouseDClick(a->viewport(), Qt::LeftButton, {}, at(130, 20)); });
        QTest::newRow("double click on a quoted code") << Gesture(
            [=](QAbstractScrollArea* a) { QTest::mouseDClick(a->viewport(), Qt::LeftButton, {}, at(225, 20)); });
        QTest::newRow("triple click: the line") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mouseDClick(a->viewport(), Qt::LeftButton, {}, at(130, 20));
            QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, at(130, 20));
        });
        QTest::newRow("shift and the arrows") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, at(100, 20));
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(a, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(a, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(a, Qt::Key_Up, Qt::ShiftModifier);
        });
        QTest::newRow("shift and end, then shift and a word right") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, at(100, 20));
            QTest::keyClick(a, Qt::Key_End, Qt::ShiftModifier);
            QTest::keyClick(a, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
            QTest::keyClick(a, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        });
        QTest::newRow("words to the left") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, at(300, 33));
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(a, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        });
        QTest::newRow("page down with shift") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, at(100, 20));
            QTest::keyClick(a, Qt::Key_PageDown, Qt::ShiftModifier);
        });
        QTest::newRow("to the start and the end with control") << Gesture([=](QAbstractScrollArea* a) {
            QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, at(100, 45));
            QTest::keyClick(a, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
        });
        QTest::newRow("select all") << Gesture(
            [=](QAbstractScrollArea* a) { QTest::keyClick(a, Qt::Key_A, Qt::ControlModifier); });
    }
    // The same gesture on both: the same selection, caret and first line in view.
    void selectsLikeAPlainTextBox() {
        QFETCH(std::function<void(QAbstractScrollArea*)>, gesture);
        QVERIFY(showBoth(runLines()));
        scrollBoth(0, 0);
        gesture(m_log);
        gesture(m_box);
        QCoreApplication::processEvents();
        QCOMPARE(m_log->selectedText(), selectionOf(*m_box));
        QCOMPARE(m_log->cursorPosition(), m_box->textCursor().position());
        QCOMPARE(m_log->anchorPosition(), m_box->textCursor().anchor());
        QCOMPARE(m_log->verticalScrollBar()->value(), m_box->verticalScrollBar()->value());
        QCOMPARE(m_log->horizontalScrollBar()->value(), m_box->horizontalScrollBar()->value());
    }

    // Ctrl+C and the context menu copy the selection, as the plain text box's do.
    void copiesLikeAPlainTextBox() {
        QVERIFY(showBoth(runLines()));
        const QPoint point(100, 20);
        QCOMPARE(itemsOf(m_log->createStandardContextMenu(point)), itemsOf(m_box->createStandardContextMenu(point)));

        QTest::mouseDClick(m_log->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(m_box->viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(itemsOf(m_log->createStandardContextMenu(point)), itemsOf(m_box->createStandardContextMenu(point)));
        QTest::keyClick(m_log, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(!copied.isEmpty());
        QTest::keyClick(m_box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copied, QGuiApplication::clipboard()->text());

        // Select all, then copy, each from the menu as it opens then.
        QGuiApplication::clipboard()->clear();
        for (const char* name : {"select-all", "edit-copy"}) {
            std::unique_ptr<QMenu> menu(m_log->createStandardContextMenu(point));
            QAction* action = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->objectName() == QLatin1String(name))
                    action = a;
            }
            QVERIFY2(action && action->isEnabled(), name);
            action->trigger();
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), runLines().join(QLatin1Char('\n')));
    }
};

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
