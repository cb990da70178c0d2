// Under Wine: starts the Linux program that the rest of the command line names, with its arguments,
// and ends at once (0 when it started, 1 otherwise). The tests start Linux programs through it:
// Wine's CreateProcess of a Linux program closes handles of the calling process that it never
// opened (seen with the 32-bit Wine: a socket of the test's own database connection), so that call
// is made here, in a process that holds nothing of value.
#include <windows.h>

int main() {
    const wchar_t* line = GetCommandLineW();
    // Past this program's own name, quoted or not, and the blanks after it.
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"')
            quoted = !quoted;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    if (!*line)
        return 1;
    static wchar_t command[32768];
    lstrcpynW(command, line, int(sizeof command / sizeof command[0]));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    return CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process)
               ? 0
               : 1;
}
