// The program's side of the window benchmarks (uc-bench-window starts it): the program itself, as
// its main() runs it (the application object, the main window on the qor.ini of a program folder,
// show, message loop), driven the way the operator drives it. It prints on standard output the
// moments that the driver times, in nanoseconds of the monotonic clock that the driver reads too,
// and what it saw, for the driver to check:
//
//   uc-bench-window-app --folder F
//       start-up: "main", "application", "window", "show-returned" and "shown", the moment right
//       after the main window's first painting (show step, caption, the three lists, the window
//       drawn and handed to the display); then the caption, the group list's title and the rows
//       of the three lists; then it quits.
//   uc-bench-window-app --folder F --merge CPF/CNPJ --log FILE
//       after the start-up, types the value into the search box, waits as an operator would, and
//       clicks "Processar": "click" is the moment before the click, "box-shown" the moment of the
//       closing box's show event and "box" the moment right after the box's first painting; the
//       box is then answered with OK. A question before the run (the value is no valid CPF or CNPJ)
//       is answered "Sim" at once; "click" is then the moment of that answer, and "question" says
//       whether there was one. The log, as the window holds it after the run, goes to FILE.
//       Also the process's memory: "rss-click" and "hwm-click", its resident size and peak
//       resident size (bytes) just before the click, and "hwm-box", its peak when the box was drawn.
//   uc-bench-window-app --folder F --reload PREFIX --rows A,B --reloads N
//       after the start-up, types PREFIX into the search box, then N times clicks the row of group A
//       in the group grid (not timed), waits, and clicks the row of group B: "reload-I-click" before
//       that click, "reload-I-returned" when the click has returned (the after-scroll reload done:
//       both taxpayer lists filled) and "reload-I-painted" right after the window's next painting;
//       "reload-I-members" the member list's rows then.
//
// With --trace, also "trace" lines: the moments when the connection set-up starts and ends and
// when each statement is sent (not for timing: the hooks cost a little).
//
// Any message box other than that question and "Fim do Processo." (an error box) is printed as
// "failure" and ends the program with status 1. Each moment is printed with the processor time the
// program had used by then, also in nanoseconds.

#include "app/EndingSignals.h"
#include "app/TFPrin.h"
#include "browser/DuplicateBrowser.h"
#include "browser/List.h"
#include "connection/ConnectionSetup.h"
#include "db/ClientLibrary.h"
#include "db/Connection.h"
#include "settings/SystemHost.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

using namespace uc;

namespace {

long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void print(const char* name, const QString& value) {
    std::printf("%s %s\n", name, qPrintable(value));
    std::fflush(stdout);
}

// The processor time this process has used so far.
long long cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

struct Moment {
    long long at = 0;
    long long cpu = 0;
};

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
long long statusBytes(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

Moment moment() {
    return {monotonicNs(), cpuNs()};
}

void printMoment(const char* name, Moment m) {
    std::printf("%s %lld %lld\n", name, m.at, m.cpu);
    std::fflush(stdout);
}

// A box other than the closing one (an error box), or a step that did not happen: printed as
// "failure", and the program ends at once with status 1.
[[noreturn]] void fail(const QString& text) {
    print("failure", text);
    std::_Exit(1);
}

bool isQuestion(const QMessageBox* box) {
    return box->icon() == QMessageBox::Question;
}

// Watches every event of the application for the two moments timed: a window's first painting,
// and the closing box of the merge run.
class Watch : public QObject {
public:
    explicit Watch(QWidget& window) : m_window(window) {}

    bool shown() const { return m_shownAt.at != 0; }
    Moment shownAt() const { return m_shownAt; }
    bool expectBox = false;
    // When the program asked before the run: the moment the question was answered.
    Moment answeredAt;
    Moment boxShownAt;
    Moment boxAt;
    QString boxText;
    long long boxPeak = -1;
    // Armed: the moment right after the main window's next painting pass.
    bool expectPainting = false;
    Moment paintedAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && expectBox && isQuestion(box)) {
                // The benchmark's groups ("F0000000000", "G0000000300") are no documents: the
                // program asks before it merges them, and the operator answers "Sim" at once.
                QPointer<QMessageBox> question(box);
                QTimer::singleShot(0, this, [this, question] {
                    for (QAbstractButton* button : question ? question->buttons() : QList<QAbstractButton*>()) {
                        if (button->text() == QLatin1String("Sim")) {
                            answeredAt = moment();
                            button->click();
                            return;
                        }
                    }
                    fail(QStringLiteral("a pergunta não tem o botão \"Sim\""));
                });
            } else if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                if (!expectBox || box->text() != QLatin1String("Fim do Processo."))
                    fail(box->text());
                boxShownAt = moment();
                boxText = box->text();
            }
        } else if (event->type() == QEvent::Paint) {
            QWidget* window = widget->window();
            if (window == &m_window && !m_shownPainting) {
                // The whole window is painted and handed to the display in this one pass: the
                // moment is taken once the pass has returned to the message loop.
                m_shownPainting = true;
                QTimer::singleShot(0, this, [this] { m_shownAt = moment(); });
            } else if (window == &m_window && expectPainting) {
                expectPainting = false;
                QTimer::singleShot(0, this, [this] { paintedAt = moment(); });
            } else if (auto* box = qobject_cast<QMessageBox*>(window);
                       box && expectBox && !isQuestion(box) && !m_boxPainting) {
                m_boxPainting = true;
                QPointer<QMessageBox> answer(box);
                QTimer::singleShot(0, this, [this, answer] {
                    boxAt = moment();
                    boxPeak = statusBytes("VmHWM");
                    if (answer)
                        answer->accept();
                });
            }
        }
        return false;
    }

private:
    QWidget& m_window;
    Moment m_shownAt;
    bool m_shownPainting = false;
    bool m_boxPainting = false;
};

// Runs the message loop until the condition holds or the time is up (milliseconds).
bool waitFor(const std::function<bool()>& condition, int limit) {
    const long long until = monotonicNs() + (long long)limit * 1000000;
    while (!condition()) {
        if (monotonicNs() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The operator looks at the window for a moment: everything pending is handled and painted.
void pause(int ms) {
    const long long until = monotonicNs() + (long long)ms * 1000000;
    while (monotonicNs() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// Keys and clicks as the window system delivers them, without the test library: the program
// itself does not load it either.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

void click(QWidget* widget, QPointF local) {
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

void click(QWidget* widget) {
    click(widget, QRectF(widget->rect()).center());
}

// The row of the grid whose first column shows the value; -1 when none does.
int rowOf(QTableView* grid, const QString& value) {
    const QAbstractItemModel* model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == value)
            return row;
    }
    return -1;
}

// Clicks the row, as the operator does, once it is in view.
void clickRow(QTableView* grid, int row) {
    const QModelIndex index = grid->model()->index(row, 0);
    grid->scrollTo(index);
    click(grid->viewport(), QRectF(grid->visualRect(index)).center());
}

} // namespace

int main(int argc, char* argv[]) {
    const Moment mainAt = moment();
    QString folder, cnpj, logFile, reloadPrefix, reloadRows;
    int reloads = 0;
    bool trace = false;
    for (int i = 1; i < argc; i += 2) {
        const QByteArray option = argv[i];
        if (option == "--trace") {
            trace = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            break;
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (option == "--folder")
            folder = value;
        else if (option == "--merge")
            cnpj = value;
        else if (option == "--log")
            logFile = value;
        else if (option == "--reload")
            reloadPrefix = value;
        else if (option == "--rows")
            reloadRows = value;
        else if (option == "--reloads")
            reloads = value.toInt();
    }
    const QStringList rows = reloadRows.split(u',', Qt::SkipEmptyParts);
    if (folder.isEmpty() || (!cnpj.isEmpty() && logFile.isEmpty()) ||
        (!reloadPrefix.isEmpty() && (rows.size() != 2 || reloads < 1))) {
        std::fprintf(stderr, "usage: uc-bench-window-app --folder F [--merge CPF/CNPJ --log FILE] "
                             "[--reload PREFIX --rows A,B --reloads N] [--trace]\n");
        return 2;
    }

    // As the program's main() does.
    uc::endingSignals::install();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("unifica-contribuintes"));
        const Moment applicationAt = moment();
        {
            SystemHost host(folder);
            TFPrin FPrin(host);
            const uc::endingSignals::Watch endingSignals(FPrin.Conexao());
            const Moment windowAt = moment();
            Watch watch(FPrin);
            app.installEventFilter(&watch);
            std::vector<std::pair<Moment, QString>> traced;
            if (trace) {
                FPrin.Conexao().setBeforeConnect([&] {
                    traced.emplace_back(moment(), QStringLiteral("set-up starts"));
                    FPrin.setup().ConexaoBeforeConnect();
                    traced.emplace_back(moment(), QStringLiteral("set-up ends"));
                });
                FPrin.Conexao().setStatementObserver(
                    [&](const QString& sql) { traced.emplace_back(moment(), sql.left(60).simplified()); });
            }

            FPrin.show();
            const Moment showReturnedAt = moment();
            if (!waitFor([&] { return watch.shown(); }, 120000))
                fail(QStringLiteral("a janela não foi mostrada"));
            printMoment("main", mainAt);
            printMoment("application", applicationAt);
            printMoment("window", windowAt);
            printMoment("show-returned", showReturnedAt);
            printMoment("shown", watch.shownAt());
            print("caption", FPrin.windowTitle());
            print("title", FPrin.findChild<QLabel*>(QStringLiteral("Label1"))->text());
            print("groups", QString::number(FPrin.browser().cds1().recordCount()));
            print("principals", QString::number(FPrin.browser().cds2().recordCount()));
            print("members", QString::number(FPrin.browser().cds3().recordCount()));

            if (!cnpj.isEmpty()) {
                pause(300);
                QLineEdit* search = FPrin.findChild<QLineEdit*>(QStringLiteral("Edit1"));
                search->setFocus();
                type(search, cnpj);
                pause(300);
                print("selected-groups", QString::number(FPrin.browser().cds1().recordCount()));
                print("selected-members", QString::number(FPrin.browser().cds3().recordCount()));
                print("principal", FPrin.browser().cds2().fieldAsText(QStringLiteral("COD_CNT")));

                watch.expectBox = true;
                auto* processar = FPrin.findChild<QAbstractButton*>(QStringLiteral("btnProcessa"));
                const long long rssClick = statusBytes("VmRSS");
                const long long hwmClick = statusBytes("VmHWM");
                const Moment clickAt = moment();
                click(processar);
                const Moment doneAt = moment();
                if (!watch.boxAt.at)
                    fail(QStringLiteral("a caixa de fim não foi mostrada"));
                // Asked first, the run starts at the answer: timed from there, as it was from the click
                // before the program asked.
                printMoment("click", watch.answeredAt.at ? watch.answeredAt : clickAt);
                print("question", watch.answeredAt.at ? QStringLiteral("Sim") : QStringLiteral("nenhuma"));
                printMoment("box-shown", watch.boxShownAt);
                printMoment("box", watch.boxAt);
                printMoment("done", doneAt);
                print("box-text", watch.boxText);
                print("groups-after", QString::number(FPrin.browser().cds1().recordCount()));
                print("rss-click", QString::number(rssClick));
                print("hwm-click", QString::number(hwmClick));
                print("hwm-box", QString::number(watch.boxPeak));
                // The log's text through its property, which the log of every build offers. Written for
                // the driver's check, not the program's work: its processor time is printed apart.
                const Moment dumpStart = moment();
                const QString text =
                    FPrin.findChild<QWidget*>(QStringLiteral("Memo"))->property("plainText").toString();
                QFile log(logFile);
                if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate) || log.write(text.toUtf8()) < 0)
                    fail(QStringLiteral("não foi possível gravar o log em %1").arg(logFile));
                log.close();
                const Moment dumpEnd = moment();
                print("dump-cpu", QString::number(dumpEnd.cpu - dumpStart.cpu));
            }
            if (!reloadPrefix.isEmpty()) {
                pause(300);
                QLineEdit* search = FPrin.findChild<QLineEdit*>(QStringLiteral("Edit1"));
                search->setFocus();
                type(search, reloadPrefix);
                pause(300);
                auto* grid = FPrin.findChild<QTableView*>(QStringLiteral("DBGrid1"));
                const int away = rowOf(grid, rows[0]);
                const int to = rowOf(grid, rows[1]);
                if (away < 0 || to < 0)
                    fail(QStringLiteral("a lista de grupos não mostra %1").arg(reloadRows));
                for (int i = 0; i < reloads; ++i) {
                    clickRow(grid, away);
                    pause(150);
                    if (FPrin.browser().cds1().fieldAsText(QStringLiteral("NOME")) != rows[0])
                        fail(QStringLiteral("o grupo %1 não foi selecionado").arg(rows[0]));
                    watch.paintedAt = Moment();
                    watch.expectPainting = true;
                    const Moment clickAt = moment();
                    clickRow(grid, to);
                    const Moment returnedAt = moment();
                    if (!waitFor([&] { return watch.paintedAt.at != 0; }, 10000))
                        fail(QStringLiteral("a janela não foi desenhada depois da recarga"));
                    const QByteArray name = "reload-" + QByteArray::number(i);
                    printMoment((name + "-click").constData(), clickAt);
                    printMoment((name + "-returned").constData(), returnedAt);
                    printMoment((name + "-painted").constData(), watch.paintedAt);
                    print((name + "-members").constData(), QString::number(FPrin.browser().cds3().recordCount()));
                    print((name + "-principals").constData(), QString::number(FPrin.browser().cds2().recordCount()));
                }
            }
            for (const auto& [m, label] : traced)
                std::printf("trace %lld %lld %s\n", m.at, m.cpu, qPrintable(label));
            app.removeEventFilter(&watch);
        }
    }
    uc::db::ClientLibrary::shutdownAll();
    return result;
}
