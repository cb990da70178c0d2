#pragma once

// Programs of the Linux machine that the tests run: isql-fb, scripts/fbserver, kill. The Windows
// build's tests run under Wine, which starts a Linux program but cannot wait for it (its process
// handle is never signalled): there the program runs inside a shell that writes its output and,
// last, its exit code into files of a folder both sides reach, and the test waits for that file.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace uc::test {

struct HostResult {
    bool finished = false; // within the time; false also when it could not be started
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray error;  // standard error, or why it did not finish
};

// Runs the program (named by its Linux path) with its arguments and standard input from
// /dev/null, and waits for it up to timeoutMs. workFolder is a folder that both the test and the
// Linux machine reach (for the files of the wait under Wine).
HostResult runHostProgram(const QString& unixProgram, const QStringList& arguments, const QString& workFolder,
                          int timeoutMs);

} // namespace uc::test
