#include "db/LibraryWidth.h"

#include "common/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace uc::db {

namespace {

// The PE image format: a DOS header that starts with "MZ" and holds, at 0x3C, the offset of the
// "PE\0\0" signature; the COFF header's first field, right after it, is the machine.
constexpr qint64 kNewHeaderOffsetAt = 0x3C;
constexpr quint16 kMachineI386 = 0x014C;
constexpr quint16 kMachineAmd64 = 0x8664;

int bitsOf(Width width) {
    return width == Width::Bits32 ? 32 : 64;
}

} // namespace

Width peWidth(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Width::Unknown;
    const QByteArray dos = f.read(kNewHeaderOffsetAt + 4);
    if (dos.size() < kNewHeaderOffsetAt + 4 || !dos.startsWith("MZ"))
        return Width::Unknown;
    const quint32 peOffset = qFromLittleEndian<quint32>(dos.constData() + kNewHeaderOffsetAt);
    if (peOffset > quint32(f.size()) || !f.seek(qint64(peOffset)))
        return Width::Unknown;
    const QByteArray pe = f.read(6);
    if (pe.size() < 6 || !pe.startsWith(QByteArrayView("PE\0\0", 4)))
        return Width::Unknown;
    switch (qFromLittleEndian<quint16>(pe.constData() + 4)) {
    case kMachineI386:
        return Width::Bits32;
    case kMachineAmd64:
        return Width::Bits64;
    default:
        return Width::Unknown;
    }
}

QString packageFor(Width width) {
    return QStringLiteral("unifica-contribuintes-%1-%2.zip")
        .arg(QStringLiteral(UC_PROJECT_VERSION),
             width == Width::Bits32 ? QStringLiteral("win32") : QStringLiteral("win64"));
}

QString otherWidthMessage(const QString& vendorLib, Width library, Width program) {
    return QStringLiteral("Não foi possível carregar a biblioteca do cliente Firebird: %1\n"
                          "A biblioteca é de %2 bits e este programa é de %3 bits.\n"
                          "Use em lugar deste o programa do pacote %4, de %2 bits.")
        // In one pass: a path may hold "%2" itself.
        .arg(vendorLib, QString::number(bitsOf(library)), QString::number(bitsOf(program)), packageFor(library));
}

void refuseOtherWidth(const QString& vendorLib, const QString& file, Width program) {
    if (!QFileInfo(file).isAbsolute())
        return;
    const Width library = peWidth(file);
    if (library != Width::Unknown && library != program)
        throw Error(otherWidthMessage(vendorLib, library, program));
}

} // namespace uc::db
