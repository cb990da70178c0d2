#include "HostProgram.h"

#include "ScratchDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace uc::test {

#ifdef _WIN32

namespace {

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
    if (!QProcess::startDetached(
            hostProgram(QStringLiteral("/bin/sh")),
            QStringList{QStringLiteral("-c"), script, QStringLiteral("sh"), serverPath(dir.path()), unixProgram} +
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
