// The program's window across a network: each action of the operator, through a relay on loopback
// that holds every piece of data for a given time each way and counts the client's round trips
// (tests/support/LinkRelay.h), or straight on loopback. For each action: its round trips, and its
// wall time (the median of the rounds), measured around the call that carries the action out, as
// the operator waits for it:
//
//   start-up      the window created and shown: the probe, the attach, the caption, the three lists
//   keystroke     one character typed into the empty search box, the lists of the group it leaves
//   move          the next row of the group list made current, its taxpayers loaded
//   move-300      the group of 300 taxpayers made current ("G0000000300"), when the database has it
//   move-1000     the same for the group of 1,000 ("G0000001000")
//   merge         "Processar" on a group of three (196 statements), from the click to the box
//   after-merge   the lists reloaded after the box
//
//   uc-bench-network --folder F --port P --merge-groups G1,G2,... [--delay MS] [--rounds N]
//                    [--label TEXT] [--each FILE] [--punctuation]
//
// F is the installation's folder (its database in F/SGB_DADOS/QORDADOS.FDB), P the server's port,
// G1... the groups of three that the rounds merge, one each (merged for good). --delay: the link
// holds data that many milliseconds each way; without it the program reaches the server straight
// on loopback, and no round trips are counted. The program folder, with its qor.ini, is a temporary
// one. The groups' values are no documents: the question before the merge is answered "Sim".
// --each: every round's figures are also appended to FILE, a line each: "LABEL ACTION MS ROUNDTRIPS"
// (for bench/run, which pools the rounds of several runs). --punctuation: "Ignorar pontuação" is
// ticked after the window is created and before it is shown, so that the show step opens the lists
// with it, as the program does when the choice is made before its lists are open; the groups are
// then found by their bare document (DOC), the group list showing an 11-character value masked.
// The check box is found by name when the program runs, so that the benchmark still builds around
// an earlier program that lacks it.

#include "LinkRelay.h"
#include "app/MessageBoxes.h"
#include "app/TFPrin.h"
#include "browser/DuplicateBrowser.h"
#include "browser/List.h"
#include "settings/SystemHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace uc;

namespace {

[[noreturn]] void fatal(const QString& text) {
    std::fprintf(stderr, "uc-bench-network: %s\n", qPrintable(text));
    std::exit(1);
}

// The answer to a question (a build that asks one); a build without questions has none to give.
template <class Boxes = MessageBoxes> auto answerSim() {
    if constexpr (requires { Boxes::Answer::Yes; })
        return Boxes::Answer::Yes;
}

struct Figures {
    std::vector<long> roundTrips;
    std::vector<double> ms;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString roundTripText(std::vector<long> v) {
    if (v.empty())
        return QStringLiteral("-");
    std::sort(v.begin(), v.end());
    return v.front() == v.back() ? QString::number(v.front()) : QStringLiteral("%1-%2").arg(v.front()).arg(v.back());
}

void writeSettings(const QString& programFolder, const QString& installation, int port) {
    QFile file(programFolder + QStringLiteral("qor.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fatal(QStringLiteral("não foi possível gravar %1").arg(file.fileName()));
    file.write(QStringLiteral("[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\nPORTACON=%1\r\n"
                              "Caminho_Base_Dados=%2\r\nDiretorio_Servidor=%3\r\n"
                              "CaminhoDLLCON=\r\nDLLCON=libfbclient.so.2\r\n")
                   .arg(port)
                   .arg(installation, programFolder)
                   .toLatin1());
}

// The link has passed on everything the action sent: its count no longer moves.
void linkQuiet(const test::LinkRelay* link, int delayMs) {
    if (!link)
        return;
    long last = -1;
    while (link->roundTrips() != last) {
        last = link->roundTrips();
        QThread::msleep(unsigned(20 + 2 * delayMs));
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("unifica-contribuintes"));
    const QStringList args = QApplication::arguments();
    auto value = [&](const char* name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    const QString folder = value("--folder");
    const int port = value("--port").toInt();
    const QStringList mergeGroups = value("--merge-groups").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString delayText = value("--delay");
    const std::optional<int> delay = delayText.isEmpty() ? std::nullopt : std::optional<int>(delayText.toInt());
    const int rounds = value("--rounds").isEmpty() ? 3 : value("--rounds").toInt();
    const QString label = value("--label");
    const QString eachFile = value("--each");
    const bool punctuation = args.contains(QStringLiteral("--punctuation"));
    // The group list's column that holds a group's value as the merge groups are named.
    const QString groupColumn = punctuation ? QStringLiteral("DOC") : QStringLiteral("NOME");
    if (folder.isEmpty() || port <= 0 || mergeGroups.size() < rounds)
        fatal(QStringLiteral("uso: uc-bench-network --folder F --port P --merge-groups G1,G2,... [--delay MS] "
                             "[--rounds N] [--label TEXTO] [--each ARQUIVO] [--punctuation] (um grupo por rodada)"));

    const std::vector<const char*> actions{"start-up",  "keystroke", "move",       "move-300",
                                           "move-1000", "merge",     "after-merge"};
    std::map<QString, Figures> figures;
    QString boxText;

    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<test::LinkRelay> link;
        if (delay) {
            link = std::make_unique<test::LinkRelay>(port);
            if (!link->ok())
                fatal(QStringLiteral("o relé não abriu uma porta"));
            link->setDelay(*delay);
        }
        QTemporaryDir programDir;
        const QString programFolder = programDir.path() + QLatin1Char('/');
        writeSettings(programFolder, QDir(folder).absolutePath() + QLatin1Char('/'), link ? link->port() : port);

        // Every box is taken here: the question answered "Sim", the closing box noted.
        QElapsedTimer clock;
        double boxAt = -1;
        long boxRoundTrips = 0;
        QStringList boxes;
        MessageBoxes::setPresenter([&](const MessageRecord& message) {
            if (message.kind == MessageKind::Information || message.kind == MessageKind::Error) {
                boxes << message.text;
                boxAt = clock.nsecsElapsed() / 1e6;
                boxRoundTrips = link ? link->roundTrips() : 0;
            }
            return answerSim();
        });

        auto timed = [&](const char* name, const std::function<void()>& action) {
            const long before = link ? link->roundTrips() : 0;
            clock.start();
            action();
            const double ms = clock.nsecsElapsed() / 1e6;
            linkQuiet(link.get(), delay.value_or(0));
            figures[QLatin1String(name)].ms.push_back(ms);
            if (link)
                figures[QLatin1String(name)].roundTrips.push_back(link->roundTrips() - before);
        };

        SystemHost host(programFolder);
        std::unique_ptr<TFPrin> window;
        timed("start-up", [&] {
            window = std::make_unique<TFPrin>(host);
            if (punctuation) {
                auto* choice = window->findChild<QAbstractButton*>(QStringLiteral("chkIgnoraPontuacao"));
                if (!choice)
                    fatal(QStringLiteral("a janela não tem \"Ignorar pontuação\""));
                choice->click();
            }
            window->show();
        });
        if (!boxes.isEmpty())
            fatal(QStringLiteral("a abertura mostrou: %1").arg(boxes.join(QStringLiteral(" | "))));
        DuplicateBrowser& browser = window->browser();
        const qsizetype groupAt = browser.cds1().rows().columnIndex(groupColumn);
        if (groupAt < 0)
            fatal(QStringLiteral("a lista de grupos não tem a coluna %1").arg(groupColumn));
        auto* search = window->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto settle = [&] { QCoreApplication::sendPostedEvents(&window->browser(), QEvent::MetaCall); };

        // The character that narrows the group list to the merge groups.
        timed("keystroke", [&] {
            search->setText(mergeGroups[round].left(1));
            settle();
        });
        search->clear();
        settle();
        timed("move", [&] { browser.cds1().moveTo(browser.cds1().currentRow() + 1); });
        for (const auto& [name, group] : {std::pair{"move-300", QStringLiteral("G0000000300")},
                                          std::pair{"move-1000", QStringLiteral("G0000001000")}}) {
            int row = -1;
            for (int position = 0; position < browser.cds1().recordCount() && row < 0; ++position) {
                if (browser.cds1().rows().value(browser.cds1().sourceRow(position), groupAt) == group)
                    row = position;
            }
            if (row < 0)
                continue;
            timed(name, [&] { browser.cds1().moveTo(row); });
        }

        search->setText(mergeGroups[round]);
        settle();
        if (browser.cds1().fieldAsText(groupColumn) != mergeGroups[round] || browser.cds3().recordCount() != 3)
            fatal(QStringLiteral("o grupo %1 não tem três contribuintes").arg(mergeGroups[round]));
        long clickRoundTrips = 0;
        timed("merge", [&] {
            clickRoundTrips = link ? link->roundTrips() : 0;
            window->findChild<QAbstractButton*>(QStringLiteral("btnProcessa"))->click();
        });
        if (boxes.size() != 1 || boxes[0] != QLatin1String("Fim do Processo."))
            fatal(QStringLiteral("a unificação terminou com: %1").arg(boxes.join(QStringLiteral(" | "))));
        // The click's figures are split at the box: the run, then the lists reloaded after it.
        Figures& merge = figures[QStringLiteral("merge")];
        Figures& after = figures[QStringLiteral("after-merge")];
        after.ms.push_back(merge.ms.back() - boxAt);
        merge.ms.back() = boxAt;
        if (link) {
            after.roundTrips.push_back(merge.roundTrips.back() - (boxRoundTrips - clickRoundTrips));
            merge.roundTrips.back() = boxRoundTrips - clickRoundTrips;
        }
        window.reset();
        MessageBoxes::setPresenter({});
    }

    if (!eachFile.isEmpty()) {
        QFile each(eachFile);
        if (!each.open(QIODevice::Append | QIODevice::Text))
            fatal(QStringLiteral("não foi possível gravar %1").arg(eachFile));
        for (const char* name : actions) {
            const auto it = figures.find(QLatin1String(name));
            if (it == figures.end())
                continue;
            for (std::size_t r = 0; r < it->second.ms.size(); ++r)
                each.write(QStringLiteral("%1 %2 %3 %4\n")
                               .arg(QString(label).replace(QLatin1Char(' '), QLatin1Char('_')), QLatin1String(name))
                               .arg(it->second.ms[r], 0, 'f', 3)
                               .arg(r < it->second.roundTrips.size() ? it->second.roundTrips[r] : -1)
                               .toUtf8());
        }
    }
    std::printf("== %s%s: %d rounds, \"Ignorar pontuação\" %s%s\n", delay ? "link of " : "loopback",
                delay ? qPrintable(QStringLiteral("%1 ms each way").arg(*delay)) : "", rounds,
                punctuation ? "on" : "off", label.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(label)));
    std::printf("%-12s %12s %12s\n", "action", "round trips", "median ms");
    for (const char* name : actions) {
        const auto it = figures.find(QLatin1String(name));
        if (it == figures.end())
            continue;
        std::printf("%-12s %12s %12.1f\n", name, qPrintable(roundTripText(it->second.roundTrips)),
                    median(it->second.ms));
    }
    std::fflush(stdout);
    return 0;
}
