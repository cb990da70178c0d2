#include "HostProgram.h"

#include "ScratchDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace uc::test {

#ifdef _WIN32

namespace {

// One argument as the command line carries it for a program that splits it by Windows' rules.
QString quoted(const QString& argument) {
    if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[\\s\"]"))))
        return argument;
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        out += QString(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    return out + QString(2 * backslashes, u'\\') + u'"';
}

// Starts a Linux program from Windows, through a small Windows program of the tests'
// (support/hostlauncher): for a Linux program Wine's CreateProcess closes handles of the calling
// process that it never opened, a socket of a database connection among them.
bool startLinuxProgram(const QStringList& command) {
    QStringList parts;
    for (const QString& argument : command)
        parts << quoted(argument);
    QProcess launcher;
    launcher.setNativeArguments(parts.join(u' '));
    launcher.start(hostProgram(QStringLiteral(UC_HOST_LAUNCHER)), {});
    return launcher.waitForFinished(30000) && launcher.exitStatus() == QProcess::NormalExit && launcher.exitCode() == 0;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

HostResult runHostProgram(const QString& unixProgram, const QStringList& arguments, const QString& workFolder,
                          int timeoutMs) {
    HostResult result;
    QTemporaryDir dir(workFolder + QStringLiteral("/uc-host-XXXXXX"));
    if (!dir.isValid()) {
        result.error = "no folder for the wait: " + dir.errorString().toLocal8Bit();
        return result;
    }
    // sh -c SCRIPT sh FOLDER PROGRAM ARGUMENTS...: the exit code is written last, and under its
    // final name at once, so that it is never read half-written.
    const QString script = QStringLiteral(R"(f=$1; shift; "$@" < /dev/null > "$f/out" 2> "$f/err"; )"
                                          R"(echo $? > "$f/code.tmp"; mv "$f/code.tmp" "$f/code")");
    if (!startLinuxProgram(QStringList{hostProgram(QStringLiteral("/bin/sh")), QStringLiteral("-c"), script,
                                       QStringLiteral("sh"), serverPath(dir.path()), unixProgram} +
                           arguments)) {
        result.error = "not started";
        return result;
    }
    const QString code = dir.path() + QStringLiteral("/code");
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(code)) {
        if (waited.elapsed() > timeoutMs) {
            result.error = "did not finish in time";
            return result;
        }
        QThread::msleep(20);
    }
    bool ok = false;
    result.exitCode = readAll(code).trimmed().toInt(&ok);
    result.finished = ok;
    result.output = readAll(dir.path() + QStringLiteral("/out"));
    result.error = readAll(dir.path() + QStringLiteral("/err"));
    return result;
}

#else

HostResult runHostProgram(const QString& unixProgram, const QStringList& arguments, const QString&, int timeoutMs) {
    HostResult result;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(unixProgram, arguments);
    if (!process.waitForStarted(30000)) {
        result.error = "not started: " + process.errorString().toLocal8Bit();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.error = "did not finish in time";
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.error = process.readAllStandardError();
    return result;
}

#endif

} // namespace uc::test
