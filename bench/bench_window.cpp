// The program through its window, as the operator meets it, side by side with isql-fb doing the same
// work on an identical copy of the database in the same run:
//
//   uc-bench-window startup ...   start-up: from starting the program to its window shown with its
//                                 lists, against isql-fb's start-up and the group query
//   uc-bench-window merge ...     "Processar" on a group of three (two duplicates): from the click
//                                 to the closing box "Fim do Processo." shown, against isql-fb
//                                 running the same 196 statements, the query for the highest code,
//                                 the generator statement and the commit
//   uc-bench-window groups ... --sizes 3:15,300:7,1000:5
//                                 the same for the groups of 3, 300 and 1,000 taxpayers whose
//                                 references are spread over the re-pointed columns ("G" and the
//                                 size in ten digits), each with its number of rounds: wall time
//                                 and processor time of both sides, the program's peak memory
//   uc-bench-window afterscroll ...
//                                 the after-scroll reload of the group of 1,000 (both taxpayer
//                                 lists filled), clicked in the group grid, against isql-fb running
//                                 the principal and member list queries of that group
//
// Options: --master FILE (the database, never opened itself), --folder-a DIR/ and --folder-b DIR/
// (the installations made from it: A for the program, B for isql), --port N (the private server's),
// --app FILE (uc-bench-window-app), --rounds N, [--platform offscreen|xcb]; with --app-before FILE
// --folder-c DIR/, an earlier build of the program is timed too, in the same rounds, on a third
// copy (C), for figures before and after a change under the same load. --busy N starts N processes
// that do nothing but spend processor time (yes > /dev/null) for the whole run, as other programs
// on a busy workstation; they are ended with the benchmark, whatever way it ends.
//
// The program is uc-bench-window-app, which is the program's main() with its moments printed (see
// there), started as a process with a qor.ini in folder A that reaches database A through the
// server. isql-fb is started as a process on database B, as the same account with the same
// character set. The benchmark keeps one attachment of its own to each database for the whole run
// (as the installation's other users do all day), so that neither side pays for the server opening
// a database nobody is attached to. Which side goes first changes from round to round; round 0
// warms them all and is not counted. The ratio is the median of the rounds' own ratios.
//
// Start-up. Ours: from starting the process to the moment right after the main window's first
// painting, when its show step has run (the caption, the group list, the principal and member
// lists) and the window is drawn. isql: from starting the process to the end of the group query,
// its rows written to /dev/null: a shell marker after the query, less the marker's own cost (its
// wall time to its exit is reported too).
//
// Merge. Before every round both copies are made again from the master, so that every round merges
// the same group on the same database. Database B is then read the way the program reads A before
// the click (the group list, the group's principal and member lists). Ours: a fresh program, which
// starts, shows its window, has the group's CPF/CNPJ typed into its search box and "Processar"
// clicked; timed from the click to the moment right after the closing box's first painting. isql:
// the same texts in one read-committed transaction, timed from its start (start-up and attach
// counted) and inside its session (markers), the stricter figure, in session, held against the
// target. The program's log is checked against isql's texts, and both databases afterwards.

#include "BenchSupport.h"
#include "browser/DuplicateBrowser.h"
#include "common/Error.h"
#include "db/Connection.h"
#include "merge/MergeRun.h"
#include "merge/RepointStatements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace uc;
using namespace uc::bench;

namespace {

struct WindowOptions {
    QString mode;
    QString master;
    QString folderA;
    QString folderB;
    QString port;
    QString app;
    // An earlier build of the program, timed in the same rounds on a third copy (folder C).
    QString appBefore;
    QString folderC;
    QString platform = QStringLiteral("offscreen");
    int rounds = 15;
    // groups: each size with its number of rounds.
    std::vector<std::pair<int, int>> sizes;
    int busy = 0;
};

const char* const usage =
    "uc-bench-window startup|merge|groups|afterscroll --master FILE --folder-a DIR/ --folder-b DIR/ "
    "--port N --app FILE [--rounds N] [--platform offscreen|xcb] [--busy N] "
    "[--app-before FILE --folder-c DIR/] [--sizes SIZE:ROUNDS,...]";

WindowOptions parse(int argc, char* argv[]) {
    WindowOptions o;
    if (argc > 1)
        o.mode = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i + 1 < argc; i += 2) {
        const QByteArray name = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (name == "--master")
            o.master = value;
        else if (name == "--folder-a")
            o.folderA = value;
        else if (name == "--folder-b")
            o.folderB = value;
        else if (name == "--port")
            o.port = value;
        else if (name == "--app")
            o.app = value;
        else if (name == "--rounds")
            o.rounds = std::max(1, value.toInt());
        else if (name == "--platform")
            o.platform = value;
        else if (name == "--app-before")
            o.appBefore = value;
        else if (name == "--folder-c")
            o.folderC = value;
        else if (name == "--busy")
            o.busy = std::max(0, value.toInt());
        else if (name == "--sizes") {
            for (const QString& item : value.split(u',', Qt::SkipEmptyParts)) {
                const QStringList parts = item.split(u':');
                const int size = parts.value(0).toInt();
                const int rounds = parts.size() > 1 ? parts[1].toInt() : o.rounds;
                if (size < 2 || rounds < 1)
                    o.mode.clear();
                o.sizes.emplace_back(size, rounds);
            }
        } else
            o.mode.clear();
    }
    const QStringList modes{QStringLiteral("startup"), QStringLiteral("merge"), QStringLiteral("groups"),
                            QStringLiteral("afterscroll")};
    if (o.mode == u"groups" && o.sizes.empty())
        o.sizes = {{3, 15}, {300, 7}, {1000, 5}};
    if (!modes.contains(o.mode) || o.master.isEmpty() || !o.folderA.endsWith(u'/') || !o.folderB.endsWith(u'/') ||
        o.port.isEmpty() || o.app.isEmpty() || o.appBefore.isEmpty() != o.folderC.isEmpty() ||
        (!o.folderC.isEmpty() && !o.folderC.endsWith(u'/'))) {
        std::fprintf(stderr, "usage: %s\n", usage);
        std::exit(2);
    }
    return o;
}

QString databaseFile(const QString& folder) {
    return folder + QStringLiteral("SGB_DADOS/QORDADOS.FDB");
}

Options databaseOptions(const WindowOptions& o, const QString& folder) {
    Options options;
    options.database = QStringLiteral("localhost/%1:%2").arg(o.port, databaseFile(folder));
    options.rounds = o.rounds;
    if (qEnvironmentVariableIsSet("UC_BENCH_ISQL_USER"))
        options.user = qEnvironmentVariable("UC_BENCH_ISQL_USER");
    if (qEnvironmentVariableIsSet("UC_BENCH_ISQL_PASSWORD"))
        options.password = qEnvironmentVariable("UC_BENCH_ISQL_PASSWORD");
    return options;
}

// The installation's database made again from the master; nobody may be attached to it. The copy
// takes the old file's place in one step.
void restore(const QString& master, const QString& folder) {
    if (!QDir().mkpath(folder + QStringLiteral("SGB_DADOS")))
        fatal(QStringLiteral("não foi possível criar %1SGB_DADOS").arg(folder));
    const QString target = databaseFile(folder);
    const QString copy = target + QStringLiteral(".copy");
    QFile::remove(copy);
    if (!QFile::copy(master, copy))
        fatal(QStringLiteral("não foi possível copiar %1 para %2").arg(master, copy));
    // On the disk before anything is timed: the server writes its pages synchronously, and would
    // otherwise wait behind the copy's own writing.
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0)
        fatal(QStringLiteral("não foi possível gravar %1 no disco").arg(copy));
    ::close(fd);
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData()) != 0)
        fatal(QStringLiteral("não foi possível substituir %1").arg(target));
}

// Server mode, the server on Linux: the program composes the folder + "SGB_DADOS/QORDADOS.FDB".
void writeSettings(const QString& folder, const QString& port) {
    QFile file(folder + QStringLiteral("qor.ini"));
    const QByteArray text = QStringLiteral("[QOR]\nServidor=localhost\nSO_Servidor=LINUX\nPORTACON=%1\n"
                                           "Caminho_Base_Dados=%2\nDiretorio_Servidor=%2\n")
                                .arg(port, folder)
                                .toLocal8Bit();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        fatal(QStringLiteral("não foi possível gravar %1").arg(file.fileName()));
}

// One run of the program: when it was started, and what it printed, by name.
struct AppRun {
    double startedAt = 0;
    QMap<QString, QString> values;

    QString text(const char* name) const { return values.value(QLatin1String(name)); }
    int number(const char* name) const { return values.value(QLatin1String(name)).toInt(); }
    // A moment it printed, in seconds on the clock of now(), and the processor time it had used by
    // then, in seconds.
    double at(const char* name) const { return field(name, 0); }
    double cpu(const char* name) const { return field(name, 1); }

private:
    double field(const char* name, int index) const {
        bool ok = false;
        const qlonglong ns = values.value(QLatin1String(name)).split(u' ').value(index).toLongLong(&ok);
        if (!ok)
            fatal(QStringLiteral("o programa não informou \"%1\"").arg(QLatin1String(name)));
        return double(ns) / 1e9;
    }
};

AppRun runApp(const WindowOptions& o, const QString& program, const QStringList& arguments, int limitSeconds) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), o.platform);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    AppRun run;
    run.startedAt = now();
    process.start(program, arguments);
    waitForEnd(process, QStringLiteral("o programa"), limitSeconds);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        run.values.insert(line.left(space), space < 0 ? QString() : line.mid(space + 1));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fatal(QStringLiteral("o programa falhou (%1): %2\n%3")
                  .arg(process.exitCode())
                  .arg(run.text("failure"), QString::fromLocal8Bit(process.readAllStandardError())));
    return run;
}

// Processor time of the children that have ended, in seconds: around one child, what it used.
double childrenCpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int count(db::Connection& c, const QString& sql) {
    return c.select(sql).value(0, 0).toInt();
}

// How the server writes the database's pages: "forced writes on" (each page written through to the
// disk) or "off".
QString forcedWrites(db::Connection& c) {
    return c.select(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).value(0, 0) == u"1"
               ? QStringLiteral("forced writes on")
               : QStringLiteral("forced writes off");
}

QString groupCountSql() {
    return QStringLiteral("SELECT COUNT(*) FROM (%1) G (NOME, N)").arg(DuplicateBrowser::groupSql());
}

// What the program's window showed after its start-up: checked, not timed.
void checkShown(const AppRun& run, int groups) {
    if (!run.text("caption").endsWith(QStringLiteral(".: versão 1.02 :.")) ||
        run.text("caption").startsWith(QStringLiteral("   .:")))
        fatal(QStringLiteral("a janela não mostra o nome da instalação: \"%1\"").arg(run.text("caption")));
    if (run.text("title") != QStringLiteral("Contribuintes Repetidos (%1)").arg(groups) ||
        run.number("groups") != groups)
        fatal(QStringLiteral("a lista de grupos tem %1 linhas (\"%2\"), esperadas %3")
                  .arg(run.number("groups"))
                  .arg(run.text("title"))
                  .arg(groups));
    if (run.number("principals") < 2 || run.number("members") != run.number("principals"))
        fatal(QStringLiteral("as listas do primeiro grupo não foram abertas"));
}

void printPhases(const char* title, const std::vector<std::pair<const char*, std::vector<double>>>& phases) {
    std::printf("  %s:", title);
    for (const auto& [name, values] : phases)
        std::printf(" %s %.1f ms;", name, median(values) * 1e3);
    std::printf("\n");
    std::fflush(stdout);
}

// Runs the sides of one round in turn, which side goes first changing from round to round.
void inTurn(int round, std::vector<std::function<void()>> sides) {
    const std::size_t n = sides.size();
    for (std::size_t i = 0; i < n; ++i)
        sides[(i + std::size_t(round)) % n]();
}

// The program's figures and the ratio of each round with isql's.
struct Side {
    std::vector<double> times;
    std::vector<double> cpu;
};

// The processor time of the sides, then the ratios of the program, and of the earlier build when
// there is one, with each of isql's figures (the first is the one held against the target).
void reportSides(const char* cpuWhat, const Side& ours, const Side* before, const std::vector<double>& isqlCpu,
                 const std::vector<std::pair<QString, const std::vector<double>*>>& isqlFigures, double target) {
    std::printf("  processor time, medians: ours %.1f ms %s", median(ours.cpu) * 1e3, cpuWhat);
    if (before)
        std::printf(" (before %.1f ms)", median(before->cpu) * 1e3);
    std::printf(", isql %.1f ms for its whole run\n", median(isqlCpu) * 1e3);
    for (const auto& [name, isql] : isqlFigures)
        report(name, ours.times, *isql, target);
    if (before) {
        for (const auto& [name, isql] : isqlFigures)
            report(QStringLiteral("  before: ") + name.trimmed(), before->times, *isql, target);
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up

void startup(const WindowOptions& o) {
    const bool compare = !o.appBefore.isEmpty();
    QStringList folders{o.folderA, o.folderB};
    if (compare)
        folders << o.folderC;
    for (const QString& folder : folders)
        restore(o.master, folder);
    writeSettings(o.folderA, o.port);
    if (compare)
        writeSettings(o.folderC, o.port);
    const Options b = databaseOptions(o, o.folderB);
    // Held for the whole run: the databases stay open on the server.
    std::vector<std::unique_ptr<db::Connection>> kept;
    for (const QString& folder : folders)
        kept.push_back(connect(databaseOptions(o, folder)));
    const int groups = count(*kept[1], groupCountSql());
    for (auto& c : kept) {
        if (count(*c, groupCountSql()) != groups)
            fatal(QStringLiteral("as cópias do banco diferem"));
    }
    const double overhead = markerOverhead(b);
    const double offset = wallClockOffset();

    const QString query =
        QStringLiteral("OUTPUT /dev/null;\n") + DuplicateBrowser::groupSql() + QStringLiteral(";\n") + marker();
    Side ours, before;
    std::vector<double> isqlEnd, isqlWall, isqlAttach, isqlCpu;
    std::vector<double> toMain, toApplication, toWindow, toShowReturned, toPainted;
    for (int round = 0; round <= o.rounds; ++round) {
        AppRun app, earlier;
        IsqlSession isql, attach;
        double cpu = 0;
        std::vector<std::function<void()>> sides{
            [&] {
                app = runApp(o, o.app, {QStringLiteral("--folder"), o.folderA}, 180);
            },
            [&] {
                const double started = childrenCpu();
                isql = runIsql(b, query, 1);
                cpu = childrenCpu() - started;
                attach = runIsql(b, marker(), 1);
            }};
        if (compare)
            sides.push_back([&] { earlier = runApp(o, o.appBefore, {QStringLiteral("--folder"), o.folderC}, 180); });
        inTurn(round, sides);
        checkShown(app, groups);
        if (compare)
            checkShown(earlier, groups);
        const double shown = app.at("shown") - app.startedAt;
        const double shownBefore = compare ? earlier.at("shown") - earlier.startedAt : 0;
        const double end = isql.markers[0] - offset - isql.startedAt - overhead;
        const double attached = attach.markers[0] - offset - attach.startedAt - overhead;
        std::printf("  start-up round %d%s: ours %.1f ms to the window shown", round,
                    round == 0 ? " (warm-up, not counted)" : "", shown * 1e3);
        if (compare)
            std::printf(" (before %.1f ms)", shownBefore * 1e3);
        std::printf("; isql %.1f ms to the end of the group query (%.1f ms to its exit; start-up and attach alone "
                    "%.1f ms)   [%s]\n",
                    end * 1e3, isql.wallSeconds * 1e3, attached * 1e3, qPrintable(load()));
        std::fflush(stdout);
        if (round == 0)
            continue;
        ours.times.push_back(shown);
        ours.cpu.push_back(app.cpu("shown"));
        if (compare) {
            before.times.push_back(shownBefore);
            before.cpu.push_back(earlier.cpu("shown"));
        }
        isqlEnd.push_back(end);
        isqlWall.push_back(isql.wallSeconds);
        isqlAttach.push_back(attached);
        isqlCpu.push_back(cpu);
        toMain.push_back(app.at("main") - app.startedAt);
        toApplication.push_back(app.at("application") - app.at("main"));
        toWindow.push_back(app.at("window") - app.at("application"));
        toShowReturned.push_back(app.at("show-returned") - app.at("window"));
        toPainted.push_back(app.at("shown") - app.at("show-returned"));
    }
    std::printf("  %d groups; platform %s; %s; %d rounds; isql marker cost %.2f ms subtracted\n", groups,
                qPrintable(o.platform), qPrintable(forcedWrites(*kept[1])), o.rounds, overhead * 1e3);
    printPhases("ours, medians", {{"process start to main()", toMain},
                                  {"application object", toApplication},
                                  {"window created", toWindow},
                                  {"show step and show()", toShowReturned},
                                  {"first painting", toPainted}});
    std::printf("  isql start-up and attach alone: median %.1f ms\n", median(isqlAttach) * 1e3);
    reportSides("to the window shown", ours, compare ? &before : nullptr, isqlCpu,
                {{QStringLiteral("start-up to the window shown (median)"), &isqlEnd},
                 {QStringLiteral("  same, against isql to its exit"), &isqlWall}},
                1.10);
}

// ---------------------------------------------------------------------------------------------
// Merge

struct Group {
    QString cnpj;
    QString principal;
    QStringList duplicates;
};

// The principal is the first taxpayer by name, as the principal list shows it.
Group groupOf(db::Connection& c, const QString& cnpj, int size) {
    const db::RowSet rows = c.select(DuplicateBrowser::principalSql(cnpj));
    if (rows.rowCount() != size)
        fatal(QStringLiteral("o grupo %1 tem %2 contribuintes, esperados %3").arg(cnpj).arg(rows.rowCount()).arg(size));
    const qsizetype code = rows.columnIndex(QStringLiteral("COD_CNT"));
    Group g{cnpj, rows.value(0, code), {}};
    for (qsizetype row = 1; row < rows.rowCount(); ++row)
        g.duplicates << rows.value(row, code);
    return g;
}

// The references to these taxpayers that a merge re-points, counted once in every column the merge
// knows (one column is re-pointed twice).
int referencesTo(db::Connection& c, const QStringList& codes) {
    int total = 0;
    QSet<QString> counted;
    for (const RepointRow& row : repointRows()) {
        const QString column = QLatin1String(row.table) + u'.' + QLatin1String(row.column);
        if (counted.contains(column))
            continue;
        counted.insert(column);
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN ('%3')")
                          .arg(QLatin1String(row.table), QLatin1String(row.column), codes.join(QStringLiteral("', '")));
        if (row.companyColumn)
            sql += QStringLiteral(" AND %1 = 1").arg(QLatin1String(row.companyColumn));
        if (row.moduleColumn)
            sql += QStringLiteral(" AND %1 = 5").arg(QLatin1String(row.moduleColumn));
        total += count(c, sql);
    }
    return total;
}

// What a database holds of the group after its merge: taxpayers, references, generator.
QString stateAfter(db::Connection& c, const Group& g) {
    return QStringLiteral("%1 taxpayers, %2 references to the duplicates, %3 to the principal, generator %4")
        .arg(count(c, QStringLiteral("SELECT COUNT(*) FROM GR_CONTRIBUINTES WHERE CNPJ_CNT = '%1'").arg(g.cnpj)))
        .arg(referencesTo(c, g.duplicates))
        .arg(referencesTo(c, {g.principal}))
        .arg(c.select(QStringLiteral("SELECT GEN_ID(GEN_GR_CONTRIBUINTES, 0) FROM RDB$DATABASE")).value(0, 0));
}

// The program merged the group that was typed, principal first by name, and its log holds exactly
// the texts isql was given, each followed by its empty line, between the start and end lines.
void checkMerged(const AppRun& app, const Group& g, const QStringList& texts, const QString& logFile) {
    if (app.number("selected-groups") != 1 || app.number("selected-members") != g.duplicates.size() + 1 ||
        app.text("principal") != g.principal)
        fatal(QStringLiteral("o programa não selecionou o grupo %1").arg(g.cnpj));
    if (app.text("box-text") != QStringLiteral("Fim do Processo."))
        fatal(QStringLiteral("a unificação não terminou com \"Fim do Processo.\""));
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        fatal(QStringLiteral("o log do programa não foi gravado"));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    bool ok = lines.size() == 2 * texts.size() + 2 && lines.first().startsWith(QStringLiteral("--- INICIO --- ")) &&
              lines.last().startsWith(QStringLiteral("--- FIM --- "));
    for (qsizetype i = 0; ok && i < texts.size(); ++i)
        ok = lines[1 + 2 * i] == texts[i] && lines[2 + 2 * i].isEmpty();
    if (!ok)
        fatal(QStringLiteral("o log do programa não tem os comandos dados ao isql"));
}

// Processes that only spend processor time, as other programs on a busy workstation: started by
// startBusy, ended at the benchmark's exit by their process ids, and killed by the system should the
// benchmark itself be killed.
std::vector<pid_t> busyProcesses;

void endBusy() {
    for (const pid_t pid : busyProcesses) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    busyProcesses.clear();
}

void startBusy(int n) {
    if (n <= 0)
        return;
    std::atexit(endBusy);
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0)
            fatal(QStringLiteral("não foi possível iniciar um processo ocupado"));
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, 1);
            ::execlp("yes", "yes", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        busyProcesses.push_back(pid);
    }
    std::printf("  %d busy processes beside the benchmark (yes > /dev/null), pids", n);
    for (const pid_t pid : busyProcesses)
        std::printf(" %d", int(pid));
    std::printf("\n");
    std::fflush(stdout);
}

// The figures of the rounds of one merge benchmark, one entry per counted round.
struct MergeRounds {
    Side ours, before;
    std::vector<double> oursShowEvent, oursDone, oursProcessCpu, oursPeak, oursBefore, isqlWall, isqlSession, isqlCpu;
    // The earlier build, when there is one: whole process processor time, peak memory.
    std::vector<double> beforeProcessCpu, beforePeak;
    int statements = 0;
    int moved = 0;
    QString writes;
    double overhead = 0;
};

// Rounds of "Processar" on the group of `size` taxpayers that carries cnpjs[round % cnpjs.size()],
// through the program's window on copy A beside isql on copy B (and the earlier build on copy C).
MergeRounds mergeRounds(const WindowOptions& o, const QStringList& cnpjs, int size, int rounds) {
    const bool compare = !o.appBefore.isEmpty();
    QStringList folders{o.folderA, o.folderB};
    if (compare)
        folders << o.folderC;
    const Options b = databaseOptions(o, o.folderB);
    QTemporaryDir work;
    if (!work.isValid())
        fatal(QStringLiteral("não foi possível criar uma pasta temporária"));
    const QString logFile = work.filePath(QStringLiteral("log.txt"));
    const QString logFileBefore = work.filePath(QStringLiteral("log-before.txt"));
    // The longest run here, a group of 1,000, sends 97,903 statements: half a minute on either side.
    const int limit = 180 + size;

    std::vector<std::unique_ptr<db::Connection>> kept;
    MergeRounds r;
    for (int round = 0; round <= rounds; ++round) {
        // Every round on the same database: nobody attached while the copies are made.
        kept.clear();
        for (const QString& folder : folders)
            restore(o.master, folder);
        writeSettings(o.folderA, o.port);
        if (compare)
            writeSettings(o.folderC, o.port);
        for (const QString& folder : folders)
            kept.push_back(connect(databaseOptions(o, folder)));
        db::Connection& keepB = *kept[1];
        if (round == 0)
            r.overhead = markerOverhead(b);

        const QString cnpj = cnpjs[round % cnpjs.size()];
        const Group g = groupOf(keepB, cnpj, size);
        if (round == 0) {
            r.moved = referencesTo(keepB, g.duplicates);
            r.writes = forcedWrites(keepB);
        }
        const QString maxCode = keepB.select(maxCodeSql()).value(0, 0);
        QStringList texts;
        for (const QString& duplicate : g.duplicates)
            texts += mergeStatements(g.principal, duplicate);
        texts << generatorStatement(maxCode);
        r.statements = int(texts.size());
        // isql's database read as the program reads its own before the click.
        keepB.select(DuplicateBrowser::groupSql());
        keepB.select(DuplicateBrowser::principalSql(cnpj));
        keepB.select(DuplicateBrowser::memberSql(cnpj));

        AppRun app, earlier;
        IsqlSession isql;
        double cpu = 0, appCpu = 0, earlierCpu = 0;
        std::vector<std::function<void()>> sides{
            [&] {
                const double started = childrenCpu();
                app = runApp(o, o.app,
                             {QStringLiteral("--folder"), o.folderA, QStringLiteral("--merge"), cnpj,
                              QStringLiteral("--log"), logFile},
                             limit);
                // Less what writing its log for the check above took, which is the benchmark's work.
                appCpu = childrenCpu() - started - app.values.value(QStringLiteral("dump-cpu")).toDouble() / 1e9;
            },
            [&] {
                QString script =
                    QStringLiteral("SET AUTODDL OFF;\nOUTPUT /dev/null;\nCOMMIT;\n") + marker() +
                    QStringLiteral("SET TRANSACTION READ WRITE WAIT ISOLATION LEVEL READ COMMITTED RECORD_VERSION;\n");
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    if (i + 1 == texts.size())
                        script += maxCodeSql() + QStringLiteral(";\n");
                    script += texts[i] + QStringLiteral(";\n");
                }
                script += QStringLiteral("COMMIT;\n") + marker();
                const double started = childrenCpu();
                isql = runIsql(b, script, 2);
                cpu = childrenCpu() - started;
            }};
        if (compare)
            sides.push_back([&] {
                const double started = childrenCpu();
                earlier = runApp(o, o.appBefore,
                                 {QStringLiteral("--folder"), o.folderC, QStringLiteral("--merge"), cnpj,
                                  QStringLiteral("--log"), logFileBefore},
                                 limit);
                earlierCpu =
                    childrenCpu() - started - earlier.values.value(QStringLiteral("dump-cpu")).toDouble() / 1e9;
            });
        inTurn(round, sides);

        checkMerged(app, g, texts, logFile);
        if (compare)
            checkMerged(earlier, g, texts, logFileBefore);
        const QString stateB = stateAfter(keepB, g);
        if (!stateB.startsWith(QStringLiteral("1 taxpayers, 0 references")))
            fatal(QStringLiteral("o isql não unificou o grupo: %1").arg(stateB));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const QString state = stateAfter(*kept[i], g);
            if (state != stateB)
                fatal(QStringLiteral("os bancos diferem depois da unificação:\n  %1: %2\n  isql: %3")
                          .arg(folders[qsizetype(i)], state, stateB));
        }

        const double clickToBox = app.at("box") - app.at("click");
        const double clickToBoxBefore = compare ? earlier.at("box") - earlier.at("click") : 0;
        const double inSession = isql.markers[1] - isql.markers[0] - r.overhead;
        const double peak = app.values.value(QStringLiteral("hwm-box")).toDouble();
        const double atClick = app.values.value(QStringLiteral("rss-click")).toDouble();
        std::printf("  merge of %d, round %d%s: ours %.1f ms from the click to the box shown (%.1f ms to the lists "
                    "reloaded), processor %.1f ms to the box, %.1f ms whole process (less writing its log for the "
                    "check); peak %.1f MB",
                    size, round, round == 0 ? " (warm-up, not counted)" : "", clickToBox * 1e3,
                    (app.at("done") - app.at("click")) * 1e3, (app.cpu("box") - app.cpu("click")) * 1e3, appCpu * 1e3,
                    peak / 1e6);
        if (compare)
            std::printf(" (before %.1f ms, processor %.1f ms to the box)", clickToBoxBefore * 1e3,
                        (earlier.cpu("box") - earlier.cpu("click")) * 1e3);
        std::printf("; isql %.1f ms with start-up, %.1f ms in session, processor %.1f ms   [%s]\n",
                    isql.wallSeconds * 1e3, inSession * 1e3, cpu * 1e3, qPrintable(load()));
        std::fflush(stdout);
        if (round == 0)
            continue;
        r.ours.times.push_back(clickToBox);
        r.ours.cpu.push_back(app.cpu("box") - app.cpu("click"));
        if (compare) {
            r.before.times.push_back(clickToBoxBefore);
            r.before.cpu.push_back(earlier.cpu("box") - earlier.cpu("click"));
            r.beforeProcessCpu.push_back(earlierCpu);
            r.beforePeak.push_back(earlier.values.value(QStringLiteral("hwm-box")).toDouble());
        }
        r.oursShowEvent.push_back(app.at("box-shown") - app.at("click"));
        r.oursDone.push_back(app.at("done") - app.at("click"));
        r.oursProcessCpu.push_back(appCpu);
        r.oursPeak.push_back(peak);
        r.oursBefore.push_back(atClick);
        r.isqlWall.push_back(isql.wallSeconds);
        r.isqlSession.push_back(inSession);
        r.isqlCpu.push_back(cpu);
    }
    return r;
}

void merge(const WindowOptions& o) {
    const MergeRounds r = mergeRounds(o, {QStringLiteral("F0000000000"), QStringLiteral("F0000000001")}, 3, o.rounds);
    std::printf("  a group of three: %d statements, then the query for the highest code and the generator statement; "
                "%d references moved; platform %s; %s; %d rounds; isql marker cost %.2f ms subtracted\n",
                2 * statementCount(), r.moved, qPrintable(o.platform), qPrintable(r.writes), o.rounds,
                r.overhead * 1e3);
    std::printf("  ours to the box's show event: median %.1f ms; to the three lists reloaded after it: %.1f ms\n",
                median(r.oursShowEvent) * 1e3, median(r.oursDone) * 1e3);
    reportSides("from the click to the box", r.ours, o.appBefore.isEmpty() ? nullptr : &r.before, r.isqlCpu,
                {{QStringLiteral("merge, click to \"Fim do Processo.\", isql in session (median)"), &r.isqlSession},
                 {QStringLiteral("  same, isql start-up counted"), &r.isqlWall}},
                1.05);
}

// ---------------------------------------------------------------------------------------------
// Groups of any size

QString spreadGroup(int size) {
    return QStringLiteral("G%1").arg(size, 10, 10, QChar(u'0'));
}

void groups(const WindowOptions& o) {
    startBusy(o.busy);
    for (const auto& [size, rounds] : o.sizes) {
        const MergeRounds r = mergeRounds(o, {spreadGroup(size)}, size, rounds);
        const bool targets = size >= 1000;
        // Lines in the log: the start line, two per statement (the text and its empty line).
        const double lines = 1 + 2.0 * r.statements;
        std::printf("  a group of %d: %d statements logged, %d references moved; platform %s; %s; %d busy processes; "
                    "%d rounds; isql marker cost %.2f ms subtracted\n",
                    size, r.statements, r.moved, qPrintable(o.platform), qPrintable(r.writes), o.busy, rounds,
                    r.overhead * 1e3);
        std::printf("  ours to the box's show event: median %.1f ms; to the three lists reloaded after it: %.1f ms\n",
                    median(r.oursShowEvent) * 1e3, median(r.oursDone) * 1e3);
        std::printf("  processor time, medians: ours %.1f ms from the click to the box, %.1f ms its whole process "
                    "(start-up, merge, reload); isql %.1f ms its whole process; per statement ours %.1f us to the box, "
                    "isql %.1f us\n",
                    median(r.ours.cpu) * 1e3, median(r.oursProcessCpu) * 1e3, median(r.isqlCpu) * 1e3,
                    median(r.ours.cpu) / r.statements * 1e6, median(r.isqlCpu) / r.statements * 1e6);
        std::vector<double> perStatement;
        for (std::size_t i = 0; i < r.oursPeak.size(); ++i)
            perStatement.push_back((r.oursPeak[i] - r.oursBefore[i]) / r.statements);
        std::printf("  ours peak memory (VmHWM when the box is drawn): median %.1f MB, %.1f MB resident at the click; "
                    "%.0f bytes per logged statement (%.0f per log line) above the click   [%s]\n",
                    median(r.oursPeak) / 1e6, median(r.oursBefore) / 1e6, median(perStatement),
                    median(perStatement) * r.statements / lines, qPrintable(load()));
        const QString group = QStringLiteral("group of %1: ").arg(size);
        report(group + QStringLiteral("wall, isql in session"), r.ours.times, r.isqlSession,
               targets ? (o.busy > 0 ? 1.0 : 0.90) : 0);
        report(QStringLiteral("  same, isql start-up counted"), r.ours.times, r.isqlWall, 0);
        report(group + QStringLiteral("processor, whole processes"), r.oursProcessCpu, r.isqlCpu, targets ? 0.5 : 0);
        report(QStringLiteral("  same, ours from the click to the box"), r.ours.cpu, r.isqlCpu, 0);
        if (!o.appBefore.isEmpty()) {
            std::printf("  before: processor %.1f ms from the click to the box, %.1f ms its whole process; peak memory "
                        "%.1f MB\n",
                        median(r.before.cpu) * 1e3, median(r.beforeProcessCpu) * 1e3, median(r.beforePeak) / 1e6);
            report(QStringLiteral("  before: wall, isql in session"), r.before.times, r.isqlSession, 0);
            report(QStringLiteral("  before: processor, whole processes"), r.beforeProcessCpu, r.isqlCpu, 0);
        }
        if (targets)
            std::printf("%-44s ours %9.1f MB (target <= 120 MB: %s)   [%s]\n",
                        qPrintable(group + QStringLiteral("peak memory")), median(r.oursPeak) / 1e6,
                        median(r.oursPeak) <= 120e6 ? "met" : "MISSED", qPrintable(load()));
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------------------------------------
// After-scroll reload of a group of 1,000

void afterscroll(const WindowOptions& o) {
    startBusy(o.busy);
    const int reloads = 10;
    const QString away = spreadGroup(3), to = spreadGroup(1000);
    restore(o.master, o.folderA);
    restore(o.master, o.folderB);
    writeSettings(o.folderA, o.port);
    const Options b = databaseOptions(o, o.folderB);
    std::vector<std::unique_ptr<db::Connection>> kept;
    kept.push_back(connect(databaseOptions(o, o.folderA)));
    kept.push_back(connect(b));
    const double overhead = markerOverhead(b);
    const int members = kept[1]->select(DuplicateBrowser::memberSql(to)).rowCount();
    if (members != 1000)
        fatal(QStringLiteral("o grupo %1 tem %2 contribuintes").arg(to).arg(members));

    // One transaction for the whole session, read committed as the program's reads.
    QString script = QStringLiteral("COMMIT;\nSET TRANSACTION READ WRITE WAIT ISOLATION LEVEL READ COMMITTED "
                                    "RECORD_VERSION;\nOUTPUT /dev/null;\n") +
                     marker();
    for (int i = 0; i < reloads; ++i)
        script += DuplicateBrowser::principalSql(to) + QStringLiteral(";\n") + DuplicateBrowser::memberSql(to) +
                  QStringLiteral(";\n") + marker();

    std::vector<double> oursFilled, oursPainted, isqlTimes;
    for (int round = 0; round <= o.rounds; ++round) {
        AppRun app;
        IsqlSession isql;
        inTurn(round, {[&] {
                           app = runApp(o, o.app,
                                        {QStringLiteral("--folder"), o.folderA, QStringLiteral("--reload"),
                                         QStringLiteral("G000000"), QStringLiteral("--rows"), away + u',' + to,
                                         QStringLiteral("--reloads"), QString::number(reloads)},
                                        180);
                       },
                       [&] { isql = runIsql(b, script, reloads + 1); }});
        std::vector<double> filled, painted, fromIsql;
        for (int i = 0; i < reloads; ++i) {
            const QByteArray name = "reload-" + QByteArray::number(i);
            if (app.number((name + "-members").constData()) != 1000 ||
                app.number((name + "-principals").constData()) != 1000)
                fatal(QStringLiteral("a recarga %1 não encheu as duas listas do grupo de 1.000").arg(i));
            filled.push_back(app.at((name + "-returned").constData()) - app.at((name + "-click").constData()));
            painted.push_back(app.at((name + "-painted").constData()) - app.at((name + "-click").constData()));
            fromIsql.push_back(isql.markers[std::size_t(i) + 1] - isql.markers[std::size_t(i)] - overhead);
        }
        std::printf("  after-scroll round %d%s: ours %.2f ms to both lists filled, %.2f ms to the window drawn; isql "
                    "%.2f ms for the two queries (medians of %d reloads)   [%s]\n",
                    round, round == 0 ? " (warm-up, not counted)" : "", median(filled) * 1e3, median(painted) * 1e3,
                    median(fromIsql) * 1e3, reloads, qPrintable(load()));
        std::fflush(stdout);
        if (round == 0)
            continue;
        oursFilled.push_back(median(filled));
        oursPainted.push_back(median(painted));
        isqlTimes.push_back(median(fromIsql));
    }
    std::printf("  the group of 1,000: principal and member lists of 1,000 rows each; %d reloads a round; platform "
                "%s; %d busy processes; %d rounds; isql marker cost %.2f ms subtracted\n",
                reloads, qPrintable(o.platform), o.busy, o.rounds, overhead * 1e3);
    report(QStringLiteral("after-scroll reload of 1,000, lists filled"), oursFilled, isqlTimes, 1.05);
    report(QStringLiteral("  same, to the window drawn"), oursPainted, isqlTimes, 1.05);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const WindowOptions options = parse(argc, argv);
    if (!QFileInfo::exists(options.master))
        fatal(QStringLiteral("o banco %1 não existe").arg(options.master));
    if (options.mode == u"startup")
        startup(options);
    else if (options.mode == u"merge")
        merge(options);
    else if (options.mode == u"groups")
        groups(options);
    else
        afterscroll(options);
    return 0;
}
