// The merge run's view of the main window, on its own: the run holds the message loop, so the gauge
// must draw itself at once, and exactly when the percentage it shows changes; the log must hold every
// line as soon as it is appended, keep its last line in view, and give back every line of a large
// run. The window is shown on an installation without repeated CPF/CNPJ values: empty lists.

#include "PaintCounter.h"
#include "ScratchDatabase.h"
#include "WindowFixture.h"
#include "app/LogView.h"
#include "app/MergeWindowView.h"
#include "app/TFPrin.h"
#include "merge/RepointStatements.h"

#include <QApplication>
#include <QClipboard>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

using namespace uc;
using namespace uc::test;

namespace {

// The whole percentage of a run's progress, as the gauge writes it.
QString percentage(int position, int maximum) {
    return QString::number(position * 100 / maximum) + QLatin1Char('%');
}

} // namespace

class TestMergeWindowView : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<ShownWindow> m_shown;

    TFPrin* showWindow() {
        m_shown = std::make_unique<ShownWindow>(m_db->folder());
        if (!m_shown->exposed() || !m_shown->boxes().messages().isEmpty())
            return nullptr;
        // Everything pending is drawn, as when the operator clicks "Processar".
        QCoreApplication::processEvents();
        return &**m_shown;
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("unifica-contribuintes"));
        m_db = std::make_unique<ScratchDatabase>();
        QVERIFY(m_db->writeSettings(m_db->folder()));
    }

    void cleanup() { m_shown.reset(); }

    void cleanupTestCase() { m_db.reset(); }

    void gaugeDrawnWhenItsPercentageChanges_data() {
        QTest::addColumn<int>("previous"); // where an earlier run left the gauge, out of 3; -1: none
        QTest::addColumn<int>("maximum");

        QTest::newRow("three members") << -1 << 3;
        QTest::newRow("250 members: two positions to a percent") << -1 << 250;
        QTest::newRow("1000 members: ten positions to a percent") << -1 << 1000;
        QTest::newRow("one member") << -1 << 1;
        QTest::newRow("after a run that ended at 100%") << 3 << 3;
        QTest::newRow("after a run, 250 members") << 3 << 250;
    }
    // The run's own order: the gauge appears, goes to 0, gets its maximum, then advances member by
    // member. Each change is drawn within the call that makes it, once, when it changes the
    // percentage (or first shows the gauge), and not at all otherwise.
    void gaugeDrawnWhenItsPercentageChanges() {
        QFETCH(int, previous);
        QFETCH(int, maximum);
        TFPrin* window = showWindow();
        QVERIFY(window);
        QProgressBar* gauge = window->PB();
        if (previous >= 0) {
            MergeWindowView earlier(*window);
            earlier.setGaugeVisible(true);
            earlier.setGaugeMaximum(3);
            earlier.setGaugePosition(previous);
            earlier.setGaugeVisible(false);
            QCoreApplication::processEvents();
        }
        PaintCounter paints(gauge);
        MergeWindowView view(*window);
        auto drawingsDuring = [&](const std::function<void()>& change) {
            const int before = paints.count;
            change();
            return paints.count - before;
        };

        view.setGaugeVisible(true);
        QCOMPARE(paints.count, 0);
        QCOMPARE(drawingsDuring([&] { view.setGaugePosition(0); }), 1);
        QCOMPARE(drawingsDuring([&] { view.setGaugeMaximum(maximum); }), 0);
        QString shown = percentage(0, maximum);
        int drawn = 0;
        for (int position = 1; position <= maximum; ++position) {
            const QString now = percentage(position, maximum);
            const int drawings = drawingsDuring([&] { view.setGaugePosition(position); });
            QCOMPARE(gauge->value(), position);
            if (now != shown) {
                QVERIFY2(drawings == 1, qPrintable(QStringLiteral("at %1: %2 drawings").arg(position).arg(drawings)));
                ++drawn;
            } else {
                QVERIFY2(drawings == 0, qPrintable(QStringLiteral("at %1: %2 drawings").arg(position).arg(drawings)));
            }
            shown = now;
        }
        QCOMPARE(drawn, std::min(maximum, 100));
        QCOMPARE(gauge->text(), QStringLiteral("100%"));
    }

    // A run of a thousand members: every line is in the log as soon as it is appended, the log
    // holds them all in order afterwards, follows its last line, scrolls back to the start line,
    // and gives the whole text to select all and copy.
    void logOfManyMembersHoldsEveryLine() {
        TFPrin* window = showWindow();
        QVERIFY(window);
        LogView* memo = window->Memo();
        MergeWindowView view(*window);
        view.showLog();
        view.clearLog();
        QStringList lines{QStringLiteral("--- INICIO --- 13/12/2025 09:00:00")};
        for (int member = 1; member < 1000; ++member) {
            for (const QString& statement :
                 mergeStatements(QStringLiteral("1000000"), QString::number(1000000 + member)))
                lines << statement << QString();
        }
        lines << QStringLiteral("SET GENERATOR GEN_GR_CONTRIBUINTES TO 1001303") << QString();
        int wrong = 0;
        for (const QString& line : lines) {
            view.appendLog(line);
            if (memo->line(memo->lineCount() - 1) != line)
                ++wrong;
        }
        QCOMPARE(wrong, 0);
        view.information(QStringLiteral("Fim do Processo."));
        // Before the box, the log's scroll bars caught up with it: at its last line.
        QScrollBar* scroll = memo->verticalScrollBar();
        QVERIFY(scroll->maximum() > 190000);
        QCOMPARE(scroll->value(), scroll->maximum());
        lines << QStringLiteral("--- FIM --- 13/12/2025 09:00:35");
        view.appendLog(lines.last());
        QCoreApplication::processEvents();

        QCOMPARE(memo->lineCount(), 1 + 2 * 98 * 999 + 2 + 1);
        QCOMPARE(memo->lineCount(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            if (memo->line(i) != lines[i])
                QFAIL(qPrintable(QStringLiteral("line %1: \"%2\"").arg(i).arg(memo->line(i))));
        }
        QCOMPARE(scroll->value(), scroll->maximum());
        QCOMPARE(memo->firstVisibleLine(), memo->lineCount() - scroll->pageStep());

        // Back to the start line, by the scroll bar.
        scroll->triggerAction(QAbstractSlider::SliderToMinimum);
        QCoreApplication::processEvents();
        QCOMPARE(memo->firstVisibleLine(), 0);
        QVERIFY(memo->positionAt(QPoint(10, 5)) <= lines[0].size()); // the view's top line is the start line

        // Everything selected with the keyboard, and copied.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        const QString whole = lines.join(QLatin1Char('\n'));
        QCOMPARE(QGuiApplication::clipboard()->text().size(), whole.size());
        QVERIFY(QGuiApplication::clipboard()->text() == whole);
    }
};

QTEST_MAIN(TestMergeWindowView)
#include "tst_mergewindowview.moc"
