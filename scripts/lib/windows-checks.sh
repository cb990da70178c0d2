# Checks of a Windows package as the administrator of an installation meets it, for scripts/windows:
# the executable's icon and file properties read back from the built file, the operator's note
# LEIAME.txt as it lies in the zip, and the window under Windows' display scalings (Wine's
# LogPixels), with a picture of each. They run in the Wine prefix and on the display scripts/windows
# set up (WINEPREFIX, DISPLAY).
# shellcheck shell=bash

uc_fail() {
    echo "scripts/windows: $*" >&2
    exit 1
}

# uc_check_program_resources EXE VERSION WINDRES OUT
# The icon Explorer shows (IDI_ICON1: 16, 32 and 48 pixels, 32 bits) and the version resource, read
# from the built executable with wrestool and icotool (icoutils) and the toolchain's windres. Leaves
# what it read in OUT (resources.txt, icon.ico, version.rc, in UTF-8) and prints the version block.
uc_check_program_resources() {
    local exe=$1 version=$2 windres=$3 out=$4
    mkdir -p "$out"
    wrestool -l "$exe" > "$out/resources.txt"
    grep -q -- "--type=14 --name='IDI_ICON1'" "$out/resources.txt" || uc_fail "$exe has no icon IDI_ICON1"
    grep -q -- "--type=16 --name=1 " "$out/resources.txt" || uc_fail "$exe has no version resource"
    wrestool -x --type=14 --name=IDI_ICON1 "$exe" > "$out/icon.ico"
    local side
    for side in 16 32 48; do
        icotool -l "$out/icon.ico" | grep -q -- "--width=$side --height=$side --bit-depth=32" ||
            uc_fail "the icon of $exe has no $side-pixel image of 32 bits"
    done
    # windres writes the strings' characters past ASCII as octal escapes of their code (all of them
    # Latin-1 here).
    "$windres" -i "$exe" -O rc 2> /dev/null | sed -n '/^1 VERSIONINFO/,/^END/p' |
        perl -pe 's/\\([0-7]{3})/chr(oct($1))/ge' | iconv -f LATIN1 -t UTF-8 > "$out/version.rc"
    local major=${version%%.*} minor=${version#*.}
    minor=$((10#$minor))
    local expected=(
        "FILEVERSION $major, $minor, 0, 0"
        "PRODUCTVERSION $major, $minor, 0, 0"
        'VALUE "FileDescription", L"Unificação de contribuintes com o mesmo CPF/CNPJ"'
        "VALUE \"FileVersion\", \"$version\""
        "VALUE \"ProductVersion\", \"$version\""
        'VALUE "ProductName", "unifica-contribuintes"'
        'VALUE "OriginalFilename", "unifica-contribuintes.exe"'
        'VALUE "LegalCopyright", L"Copyright ©'
        'VALUE "Translation", 0x416, 1200'
    )
    local line
    for line in "${expected[@]}"; do
        grep -qF -- "$line" "$out/version.rc" || uc_fail "the version resource of $exe lacks: $line (see $out/version.rc)"
    done
    echo "== $(basename "$exe"): icon IDI_ICON1 of 16, 32 and 48 pixels; version resource:"
    sed -e 's/^/   /' "$out/version.rc"
}

# uc_check_leiame ZIP VERSION BITS
# LEIAME.txt in the zip: Windows-1252 (its accented letters are not UTF-8) with CR LF lines, and it
# names the package's width and both packages of this version.
uc_check_leiame() {
    local zip=$1 version=$2 bits=$3
    local note
    note=$(mktemp)
    unzip -p "$zip" LEIAME.txt > "$note" || uc_fail "$zip holds no LEIAME.txt"
    perl -0777 -ne 'exit(/(?<!\r)\n|\r(?!\n)/ || !/\r\n\z/ ? 1 : 0)' "$note" ||
        uc_fail "LEIAME.txt in $zip does not have CR LF lines throughout"
    if iconv -f UTF-8 -t UTF-8 "$note" > /dev/null 2>&1; then
        uc_fail "LEIAME.txt in $zip reads as UTF-8, not as Windows-1252"
    fi
    local text
    text=$(iconv -f WINDOWS-1252 -t UTF-8 "$note" | tr -d '\r') || uc_fail "LEIAME.txt in $zip is not Windows-1252"
    rm -f "$note"
    local expected=(
        "unifica-contribuintes $version, pacote de $bits bits"
        "numa única transação"
        "unifica-contribuintes-$version-win32.zip (32 bits)"
        "unifica-contribuintes-$version-win64.zip (64 bits)"
        "CaminhoDLLCON"
        "seção [QOR]"
        "Não grava arquivos"
        "Não foi possível carregar a biblioteca do cliente Firebird"
        "15 segundos"
    )
    local line
    for line in "${expected[@]}"; do
        grep -qF -- "$line" <<< "$text" || uc_fail "LEIAME.txt in $zip lacks: $line"
    done
    echo "== LEIAME.txt in $(basename "$zip"): Windows-1252, CR LF lines, $(wc -l <<< "$text") lines"
}

# uc_set_display_dpi DPI
# Windows' display scaling in the prefix, as dots per inch (100 % = 96, 125 % = 120, 150 % = 144):
# the LogPixels value of HKEY_CURRENT_USER\Control Panel\Desktop, which Wine 8 reads when a program
# starts. Waits for the prefix's programs to end first.
uc_set_display_dpi() {
    timeout 60 wineserver -w || uc_fail "Wine's programs did not end"
    "${WINE:-wine}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null 2>&1 ||
        uc_fail "could not set LogPixels to $1"
    timeout 60 wineserver -w || uc_fail "Wine's programs did not end"
}

# The display scaling of DPI as Qt writes it: 1, 1.25, 1.5.
uc_scale_of() {
    awk -v dpi="$1" 'BEGIN { printf "%g", dpi / 96 }'
}

# uc_wait_windows TITLE COUNT SECONDS: waits for exactly COUNT visible windows titled TITLE.
uc_wait_windows() {
    local title=$1 count=$2 seconds=$3 found=0
    for _ in $(seq 1 $((seconds * 5))); do
        found=$( (xdotool search --onlyvisible --name "^${title}\$" 2> /dev/null || true) | wc -l)
        [ "$found" -eq "$count" ] && return 0
        sleep 0.2
    done
    uc_fail "expected $count window(s) titled '$title', found $found"
}

# uc_window_at_dpi ZIP DPI BUILD OUT
# The window at one display scaling: the fit test and the gauge test run at it (the gauge's test
# saves the window with the log shown and the gauge at 62 %); then the package, unzipped into an
# installation whose client library is missing, shows its error box and its window, 791 x 569 of
# the window's pixels times the scale on the screen; pictures of both go to OUT; "&Sair", at its
# place scaled, ends the program.
uc_window_at_dpi() {
    local zip=$1 dpi=$2 build=$3 out=$4
    local scale
    scale=$(uc_scale_of "$dpi")
    mkdir -p "$out"
    uc_set_display_dpi "$dpi"

    local log=$out/tests-${dpi}dpi.log
    (cd "$build" && UC_WINDOW_PICTURE="$out/window-gauge-${dpi}dpi.png" \
        ctest -R '^(tst_windowfit|tst_gauge)$' --output-on-failure -V --timeout 300) > "$log" 2>&1 ||
        { tail -40 "$log" >&2; uc_fail "the window's tests failed at $dpi dpi (log: $log)"; }
    grep -q "display scale $scale\$" "$log" || uc_fail "the fit test did not run at the scale $scale (log: $log)"

    local inst=$out/installation-${dpi}dpi
    rm -rf "$inst"
    mkdir -p "$inst"
    (cd "$inst" && unzip -q "$zip")
    {
        printf '[QOR]\r\nServidor=servidor-qor\r\nCaminho_Base_Dados=D:\\QOR7\\\r\n'
        printf 'Diretorio_Servidor=Z:%s\\\r\n' "${inst//\//\\}"
        printf 'CaminhoDLLCON=C:\\Firebird\\nenhum\\\r\nDLLCON=fbclient.dll\r\n'
    } > "$inst/qor.ini"
    (cd "$inst" && exec "${WINE:-wine}" unifica-contribuintes.exe) > "$out/program-${dpi}dpi.log" 2>&1 &
    local program=$!
    uc_wait_windows unifica-contribuintes 1 60
    sleep 1
    local box
    box=$(xdotool search --onlyvisible --name '^unifica-contribuintes$' | head -1)
    import -window "$box" "$out/error-box-${dpi}dpi.png"
    xdotool key --window "$box" Return 2> /dev/null
    uc_wait_windows FPrin 1 20
    sleep 2
    local window
    window=$(xdotool search --onlyvisible --name '^FPrin$' | head -1)
    import -window "$window" "$out/window-${dpi}dpi.png"
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    local want_width want_height
    want_width=$(awk -v s="$scale" 'BEGIN { printf "%d", 791 * s + 0.5 }')
    want_height=$(awk -v s="$scale" 'BEGIN { printf "%d", 569 * s + 0.5 }')
    if [ $((WIDTH - want_width)) -lt -1 ] || [ $((WIDTH - want_width)) -gt 1 ] ||
        [ $((HEIGHT - want_height)) -lt -1 ] || [ $((HEIGHT - want_height)) -gt 1 ]; then
        uc_fail "at $dpi dpi the window is ${WIDTH}x${HEIGHT} on the screen, not ${want_width}x${want_height}"
    fi
    # "&Sair": 100 x 31 at 4 from the top of the 41-pixel bar, 6 from the window's right edge.
    xdotool mousemove "$(awk -v x="$X" -v w="$WIDTH" -v s="$scale" 'BEGIN { printf "%d", x + w - 56 * s }')" \
        "$(awk -v y="$Y" -v h="$HEIGHT" -v s="$scale" 'BEGIN { printf "%d", y + h - 22 * s }')" click 1
    for _ in $(seq 1 100); do
        kill -0 "$program" 2> /dev/null || break
        sleep 0.2
    done
    kill -0 "$program" 2> /dev/null && uc_fail "at $dpi dpi the program did not end on \"&Sair\""
    wait "$program" || uc_fail "at $dpi dpi the program ended with status $?"
    echo "== At $dpi dpi (scale $scale): fit and gauge tests passed; window ${WIDTH}x${HEIGHT} on the screen;" \
        "pictures: $out/window-${dpi}dpi.png, $out/window-gauge-${dpi}dpi.png, $out/error-box-${dpi}dpi.png"
}
