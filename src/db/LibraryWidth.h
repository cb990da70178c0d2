#pragma once

#include <QString>

namespace uc::db {

// Windows loads a library only into a program of its own width: a 32-bit client library (the
// one the installation's other programs share, often) into a 32-bit program, a 64-bit one into a
// 64-bit program. Otherwise it refuses with error 193, whose text does not say why. The width is
// read from the library file's own header before loading it, so that the operator learns which of
// the program's two packages fits the installation.
enum class Width { Unknown, Bits32, Bits64 };

// The width of a Windows library or program file, from its PE header (the machine of its COFF
// header: i386 or x86-64). Unknown for any other machine, for a file that is not a PE image, and
// for one that cannot be read.
Width peWidth(const QString& file);

// This program's own width.
constexpr Width programWidth() {
    return sizeof(void*) == 8 ? Width::Bits64 : Width::Bits32;
}

// The file name of this program's package for a width: "unifica-contribuintes-1.02-win32.zip".
QString packageFor(Width width);

// The refusal of a client library of width `library` by a program of the other width `program`:
// names the library as the settings give it (vendorLib), both widths, and the package to take.
QString otherWidthMessage(const QString& vendorLib, Width library, Width program);

// Throws uc::Error with otherWidthMessage() when the client library file, named by its full path,
// is a Windows library of the other width than `program`. Returns when the widths agree, when
// the file's width is unknown (the load then fails, or not, on its own) and for a path that is not
// absolute (a bare name above all), which Windows looks for in several folders, its own first.
void refuseOtherWidth(const QString& vendorLib, const QString& file, Width program = programWidth());

} // namespace uc::db
