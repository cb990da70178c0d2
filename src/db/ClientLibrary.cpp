#include "db/ClientLibrary.h"

#include "common/Win1252.h"
#include "db/LibraryWidth.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace uc::db {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<QString, std::unique_ptr<ClientLibrary>> libraries; // by file
    bool postRoutineAdded = false;
};

Registry& registry() {
    // Never destroyed: the exit handlers below still reach it.
    static Registry* r = new Registry;
    return *r;
}

void shutdownAtExit() {
    ClientLibrary::shutdownAll();
}

std::atomic<bool> programEndsOnSignals{false};

// Asked by the client library before it shuts down; a non-zero answer keeps it from doing so.
int refuseSignalShutdown(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal && programEndsOnSignals.load() ? 1 : 0;
}

QString loadFailure(const QString& vendorLib, const QString& file, const QString& detail) {
    QString message = QStringLiteral("Não foi possível carregar a biblioteca do cliente Firebird: %1").arg(vendorLib);
    if (file != vendorLib)
        message += QStringLiteral(" (%1)").arg(file);
    if (!detail.isEmpty())
        message += QStringLiteral("\n%1").arg(detail);
    return message;
}

#ifdef _WIN32
using Module = HMODULE;

// The system's own text for an error code, in the workstation's language.
QString systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = n ? QString::fromWCharArray(text, qsizetype(n)).trimmed() : QString();
    LocalFree(text);
    return message;
}

bool isAbsoluteWindowsPath(const QString& file) {
    const bool driveLetter =
        file.size() > 2 && file[0].isLetter() && file[1] == u':' && (file[2] == u'\\' || file[2] == u'/');
    const bool unc = file.startsWith(QStringLiteral("\\\\")) || file.startsWith(QStringLiteral("//"));
    return driveLetter || unc;
}

Module openModule(const QString& file, QString* detail) {
    // A client library named by its full path finds the libraries it needs (the C++ runtime that
    // Firebird installs beside fbclient.dll) in its own folder first, not in the program's.
    const DWORD flags = isAbsoluteWindowsPath(file) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // A failure is reported by the program's own error box only, never by a box of the system's.
    DWORD previousMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    Module m = LoadLibraryExW(reinterpret_cast<const wchar_t*>(file.utf16()), nullptr, flags);
    const DWORD code = m ? 0 : GetLastError();
    if (modeSet)
        SetThreadErrorMode(previousMode, nullptr);
    if (!m) {
        const QString text = systemMessage(code);
        *detail =
            text.isEmpty() ? QStringLiteral("erro %1").arg(code) : QStringLiteral("erro %1: %2").arg(code).arg(text);
    }
    return m;
}
void* symbol(Module m, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(m, name));
}
#else
using Module = void*;
Module openModule(const QString& file, QString* detail) {
    Module m = dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        const char* e = dlerror();
        *detail = e ? QString::fromLocal8Bit(e) : QString();
    }
    return m;
}
void* symbol(Module m, const char* name) {
    return dlsym(m, name);
}
#endif

QString decodeMessage(const QByteArray& bytes) {
    // Object names come as UTF-8; anything else is taken as the connection's code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return win1252::decode(bytes);
}

// Every gds code of the failure, in order; the warnings that may follow it are not part of it.
std::vector<long> gdsCodes(const ISC_STATUS* vector) {
    std::vector<long> codes;
    for (int i = 0; i + 1 < ISC_STATUS_LENGTH && vector[i] != isc_arg_end && vector[i] != isc_arg_warning;) {
        const ISC_STATUS kind = vector[i++];
        if (kind == isc_arg_gds)
            codes.push_back(long(vector[i]));
        // A counted string takes two words (length, pointer); every other argument one.
        i += kind == isc_arg_cstring ? 2 : 1;
    }
    return codes;
}

} // namespace

QString ClientLibrary::fileFor(const QString& vendorLib) {
#ifdef _WIN32
    return vendorLib;
#else
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    // The installation's settings name a Windows client library; here the system's own serves.
    if (vendorLib.contains(QLatin1Char('\\')) || driveLetter.match(vendorLib).hasMatch() ||
        (!vendorLib.contains(QLatin1Char('/')) && vendorLib.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)))
        return QStringLiteral("libfbclient.so.2");
    return vendorLib;
#endif
}

ClientLibrary& ClientLibrary::load(const QString& vendorLib) {
    const QString file = fileFor(vendorLib);
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.libraries.find(file);
    if (it != reg.libraries.end()) {
        if (it->second->m_shutDown)
            throw Error(loadFailure(vendorLib, file, QStringLiteral("A biblioteca já foi encerrada.")));
        return *it->second;
    }

#ifdef _WIN32
    refuseOtherWidth(vendorLib, file);
#endif
    QString detail;
    Module module = openModule(file, &detail);
    if (!module)
        throw Error(loadFailure(vendorLib, file, detail));
    // The module stays loaded for the rest of the process, whatever happens below.
    std::unique_ptr<ClientLibrary> lib(new ClientLibrary);
    ClientApi& api = lib->m_api;
    const char* missing = nullptr; // the first entry of the required ones that the library lacks
#define UC_FB_TAKE(name) api.name = reinterpret_cast<decltype(api.name)>(symbol(module, #name));
#define UC_FB_TAKE_REQUIRED(name)                                                                                      \
    UC_FB_TAKE(name)                                                                                                   \
    if (!api.name && !missing)                                                                                         \
        missing = #name;
    UC_FB_REQUIRED_ENTRIES(UC_FB_TAKE_REQUIRED)
    UC_FB_OPTIONAL_ENTRIES(UC_FB_TAKE)
#undef UC_FB_TAKE_REQUIRED
#undef UC_FB_TAKE
    if (missing)
        throw Error(loadFailure(vendorLib, file,
                                QStringLiteral("A biblioteca não é um cliente Firebird (não tem %1).")
                                    .arg(QLatin1String(missing))));

    // Registered before anything attaches, which is when the library installs its signal handlers.
    if (api.fb_shutdown_callback) {
        ISC_STATUS_ARRAY callbackStatus = {};
        api.fb_shutdown_callback(callbackStatus, refuseSignalShutdown, fb_shut_confirmation, nullptr);
    }

    // Shut the client down before its own globals go: while the application object is destroyed
    // when there is one, and in an exit handler registered after the library's own.
    if (!reg.postRoutineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(shutdownAtExit);
        reg.postRoutineAdded = true;
    }
    std::atexit(shutdownAtExit);

    ClientLibrary& result = *lib;
    reg.libraries.emplace(file, std::move(lib));
    return result;
}

void ClientLibrary::leaveSignalsToTheProgram() {
    programEndsOnSignals = true;
}

void ClientLibrary::shutdownAll() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (auto& [file, lib] : reg.libraries)
        lib->shutdown();
}

void ClientLibrary::shutdown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A client without it keeps its connections until the process ends; the server then lets go
    // of them.
    if (m_api.fb_shutdown)
        m_api.fb_shutdown(0, fb_shutrsn_app_stopped);
}

Error ClientLibrary::errorFrom(const ISC_STATUS* status) const {
    // The text, a line per call, lines joined as the client's own tools show them.
    QStringList lines;
    char buffer[1024];
    if (m_api.fb_interpret) {
        const ISC_STATUS* p = status;
        while (m_api.fb_interpret(buffer, sizeof buffer, &p) > 0)
            lines << decodeMessage(QByteArray(buffer));
    } else {
        // isc_interprete walks a vector of its own and writes without a bound: a copy, and a buffer
        // longer than any line the client keeps.
        ISC_STATUS_ARRAY copy;
        std::copy(status, status + ISC_STATUS_LENGTH, copy);
        ISC_STATUS* p = copy;
        char wide[4096];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        while (m_api.isc_interprete(wide, &p) > 0)
            lines << decodeMessage(QByteArray(wide));
#pragma GCC diagnostic pop
    }
    for (QString& line : lines)
        line = line.trimmed();

    QString state;
    if (m_api.fb_sqlstate) {
        char text[FB_SQLSTATE_SIZE + 2] = {};
        m_api.fb_sqlstate(text, status);
        state = QString::fromLatin1(text);
    }
    return Error(lines.join(QStringLiteral("\n-")).trimmed(), state, gdsCodes(status));
}

} // namespace uc::db
