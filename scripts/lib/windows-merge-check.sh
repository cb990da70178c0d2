# The packaged program at work under Wine, for scripts/windows: unzipped into an installation whose
# qor.ini (Windows-1252, CR LF lines) names Firebird's own Windows client library of the package's
# width, it reaches a private Firebird server of this machine, shows the installation's name and the
# group the operator types, merges a group of three on "Processar", and ends on "&Sair". The server's
# trace must hold every statement of the merge exactly as the program builds it, and the rows must
# have moved. Runs in the Wine prefix and on the display that scripts/windows set up.
# shellcheck shell=bash

# The installation: a group of three (100, the principal, first by name; 205 and 907), referred to
# from several tables (one row of company 2, which stays), a group of two and a taxpayer alone.
uc_merge_check_data() {
    cat << 'SQL'
INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP, CODCNTPREF_EMP) VALUES (1, 'PREFEITURA MUNICIPAL DE SÃO TOMÉ', '907');
INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT, NOM_CID_CNT) VALUES (1, '100', '11.111.111/0001-91', 'ANA ARAÚJO', 'SÃO TOMÉ');
INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT, NOM_CID_CNT) VALUES (1, '205', '11.111.111/0001-91', 'BETO BRAGA', 'SÃO TOMÉ');
INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT, NOM_CID_CNT) VALUES (1, '907', '11.111.111/0001-91', 'CÉLIA COSTA', 'SÃO TOMÉ');
INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '300', '22.222.222/0001-91', 'DORA DIAS');
INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '400', '44.444.444/0001-91', 'IVO IRINEU');
INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '401', '44.444.444/0001-91', 'JUCA JUNQUEIRA');
INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (1, 1, '205');
INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (2, 2, '205');
INSERT INTO LI_NOTAS (ID, COD_EMP_NTS, COD_CNTP_NTS, COD_CNTT_NTS) VALUES (1, 1, '907', '205');
INSERT INTO FI_DIVIDA (ID, COD_EMP_DIV, COD_MOD_DIV, COD_CNT_DIV, COD_CAD_DIV) VALUES (1, 1, 5, '907', '205');
INSERT INTO CM_TERRENOS (ID, COD_EMP_TCM, COD_CNT_TCM, COD_CNTR_TCM) VALUES (1, 1, '300', '907');
SET GENERATOR GEN_GR_CONTRIBUINTES TO 907;
SQL
}

# The rows that the merge must leave, as uc_merge_check_rows prints them.
uc_merge_check_expected_rows() {
    cat << 'ROWS'
taxpayers: 100 300 400 401
AG_AGENDAPGTO: 1:1:100 2:2:205
LI_NOTAS: 1:100:100
FI_DIVIDA: 1:100:100
CM_TERRENOS: 1:300:100
GR_CAD_EMPRESA: 100
generator: 401
ROWS
}

uc_merge_check_rows() {
    local db=$1
    local sql="SET LIST OFF; SET HEADING OFF;
SELECT 'taxpayers: ' || CAST(LIST(COD_CNT, ' ') AS VARCHAR(200)) FROM (SELECT COD_CNT FROM GR_CONTRIBUINTES ORDER BY COD_CNT);
SELECT 'AG_AGENDAPGTO: ' || CAST(LIST(ID || ':' || COD_EMP_APG || ':' || COD_CNT_APG, ' ') AS VARCHAR(200)) FROM (SELECT * FROM AG_AGENDAPGTO ORDER BY ID);
SELECT 'LI_NOTAS: ' || CAST(LIST(ID || ':' || COD_CNTP_NTS || ':' || COD_CNTT_NTS, ' ') AS VARCHAR(200)) FROM LI_NOTAS;
SELECT 'FI_DIVIDA: ' || CAST(LIST(ID || ':' || COD_CNT_DIV || ':' || COD_CAD_DIV, ' ') AS VARCHAR(200)) FROM FI_DIVIDA;
SELECT 'CM_TERRENOS: ' || CAST(LIST(ID || ':' || COD_CNT_TCM || ':' || COD_CNTR_TCM, ' ') AS VARCHAR(200)) FROM CM_TERRENOS;
SELECT 'GR_CAD_EMPRESA: ' || CODCNTPREF_EMP FROM GR_CAD_EMPRESA;
SELECT 'generator: ' || GEN_ID(GEN_GR_CONTRIBUINTES, 0) FROM RDB\$DATABASE;"
    printf '%s\n' "$sql" | timeout 120 isql-fb -q -ch WIN1252 -user SYSDBA -password plumtrees "$db" |
        sed -e 's/[[:space:]]*$//' -e '/^$/d'
}

# The statements that the program's process sent, in order, from the server's trace: each text
# stands after a line of dashes, up to the first empty line.
uc_trace_statements() {
    local trace=$1
    awk '
        /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T/ { ours = 0; event = $0; next }
        event ~ /EXECUTE_STATEMENT_START/ && /unifica-contribuintes\.exe:/ { ours = 1; next }
        ours && /^-+$/ && length($0) > 70 { reading = 1; text = ""; next }
        reading && /^$/ { print text; reading = 0; ours = 0; next }
        reading { text = text == "" ? $0 : text "\n" $0 }
    ' "$trace"
}

# uc_check_packaged_merge ZIP OUT
# ZIP is the current width's package; OUT collects the installation, the trace and the pictures.
# Needs from scripts/windows: WINE, ARCH, BITS, WIDTH and install_client_library.
uc_check_packaged_merge() {
    local zip=$1 out=$2
    rm -rf "$out"
    mkdir -p "$out/servidor/SGB_DADOS"
    local root=$out/fbserver
    "$PROJECT_DIR/scripts/fbserver" start "$root" > "$out/fbserver.log"
    local port
    port=$(cat "$root/port")
    local db="localhost/$port:$out/servidor/SGB_DADOS/QORDADOS.FDB"
    local trace_pid="" program=""
    uc_merge_check_end() {
        [ -n "$program" ] && kill "$program" 2> /dev/null
        [ -n "$trace_pid" ] && kill "$trace_pid" 2> /dev/null
        "$PROJECT_DIR/scripts/fbserver" stop "$root" > /dev/null 2>&1 || true
    }

    echo "CREATE DATABASE '$db' USER 'SYSDBA' PASSWORD 'plumtrees' DEFAULT CHARACTER SET WIN1252;" |
        timeout 120 isql-fb -q
    timeout 300 isql-fb -q -bail -ch WIN1252 -user SYSDBA -password plumtrees -i "$PROJECT_DIR/sql/schema.sql" "$db"
    uc_merge_check_data | iconv -f UTF-8 -t WINDOWS-1252 > "$out/installation.sql"
    timeout 120 isql-fb -q -bail -ch WIN1252 -user SYSDBA -password plumtrees -i "$out/installation.sql" "$db"

    # The server's own record of every statement, as it received it.
    printf 'database\n{\n    enabled = true\n    log_statement_start = true\n    max_sql_length = 65535\n}\n' \
        > "$out/trace.conf"
    timeout 900 fbtracemgr -se "localhost/$port:service_mgr" -user SYSDBA -password plumtrees -start \
        -name unifica-contribuintes -config "$out/trace.conf" > "$out/trace.log" 2>&1 &
    trace_pid=$!
    for _ in $(seq 1 50); do
        grep -q 'Trace session ID' "$out/trace.log" && break
        sleep 0.2
    done
    grep -q 'Trace session ID' "$out/trace.log" || { uc_merge_check_end; uc_fail "the server's trace did not start"; }

    # The installation: the package, its settings, and Firebird's client library of its width where
    # an installation of Firebird 3 keeps it.
    local inst="$out/Instalação QOR"
    local library_folder='C:\Arquivos de programas\Firebird\Firebird_3_0\bin'
    mkdir -p "$inst"
    (cd "$inst" && unzip -q "$zip")
    install_client_library "$library_folder" "$ARCH"
    {
        printf '[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\nPORTACON=%s\r\n' "$port"
        printf 'Caminho_Base_Dados=%s/\r\n' "$out/servidor"
        printf 'Diretorio_Servidor=Z:%s\\\r\n' "$(printf '%s' "$out/servidor" | tr / '\\')"
        printf 'CaminhoDLLCON=%s\\\r\nDLLCON=fbclient.dll\r\n' "$library_folder"
    } | iconv -f UTF-8 -t WINDOWS-1252 > "$inst/qor.ini"

    (cd "$inst" && exec "$WINE" unifica-contribuintes.exe) > "$out/program.log" 2>&1 &
    program=$!
    local title='PREFEITURA MUNICIPAL DE SÃO TOMÉ   .: versão 1.02 :.'
    local window=""
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name 'versão 1\.02' 2> /dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { uc_merge_check_end; uc_fail "the packaged program's window did not show (log: $out/program.log)"; }
    [ "$(xdotool getwindowname "$window")" = "$title" ] ||
        { uc_merge_check_end; uc_fail "the window's caption is '$(xdotool getwindowname "$window")', not '$title'"; }
    sleep 2
    import -window root "$out/1-lists.png"

    # The operator types the group's CPF/CNPJ into the search box (at 301, 4 in the search row).
    local WINDOW_X WINDOW_Y WINDOW_WIDTH WINDOW_HEIGHT WINDOW_SCREEN WINDOW_WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/WINDOW_/')"
    local X=$WINDOW_X Y=$WINDOW_Y W=$WINDOW_WIDTH H=$WINDOW_HEIGHT
    xdotool mousemove $((X + 301 + 60)) $((Y + 4 + 12)) click 1
    sleep 0.5
    xdotool type --delay 60 '11.111.111/0001-91'
    sleep 2
    import -window root "$out/2-group.png"

    # "Processar": 100 x 31 at (584, 4) in the 41-pixel bar at the window's bottom, 207 from its
    # right edge.
    xdotool mousemove $((X + W - 207 + 50)) $((Y + H - 41 + 4 + 15)) click 1
    uc_wait_windows 'Informação' 1 120
    sleep 1
    import -window root "$out/3-closing-box.png"
    local box copied=""
    box=$(xdotool search --onlyvisible --name '^Informação$' | head -1)
    printf '' | xclip -selection clipboard
    xdotool key --window "$box" ctrl+c 2> /dev/null
    for _ in $(seq 1 25); do
        copied=$(timeout 5 xclip -selection clipboard -o 2> /dev/null || true)
        [ -n "$copied" ] && break
        sleep 0.2
    done
    [[ "${copied//$'\r'/}" == *"Fim do Processo."* ]] ||
        { uc_merge_check_end; uc_fail "the closing box says: $copied"; }
    xdotool key --window "$box" Return 2> /dev/null
    uc_wait_windows 'Informação' 0 20
    sleep 2
    import -window root "$out/4-after.png"
    xdotool mousemove $((X + W - 106 + 50)) $((Y + H - 41 + 4 + 15)) click 1
    for _ in $(seq 1 100); do
        kill -0 "$program" 2> /dev/null || break
        sleep 0.2
    done
    kill -0 "$program" 2> /dev/null && { uc_merge_check_end; uc_fail "the program did not end on \"&Sair\""; }
    local status=0
    wait "$program" || status=$?
    program=""
    [ "$status" -eq 0 ] || { uc_merge_check_end; uc_fail "the program ended with status $status"; }

    # Every statement of the merge, character for character: the 98 of each duplicate, the highest
    # code, the generator.
    sleep 2
    kill "$trace_pid" 2> /dev/null
    wait "$trace_pid" 2> /dev/null || true
    trace_pid=""
    uc_trace_statements "$out/trace.log" > "$out/sent.txt"
    {
        cat "$PROJECT_DIR/tests/data/merge/repoint_100_205.txt"
        sed -e "s/'205'\$/'907'/" "$PROJECT_DIR/tests/data/merge/repoint_100_205.txt"
        printf '%s\n' 'SELECT MAX(CAST(COD_CNT AS INTEGER)) COD FROM GR_CONTRIBUINTES' \
            'SET GENERATOR GEN_GR_CONTRIBUINTES TO 401'
    } > "$out/expected-merge.txt"
    local first
    first=$(grep -n -m1 -xF "$(head -1 "$out/expected-merge.txt")" "$out/sent.txt" | cut -d: -f1)
    [ -n "$first" ] || { uc_merge_check_end; uc_fail "the trace holds no statement of the merge (see $out/sent.txt)"; }
    tail -n +"$first" "$out/sent.txt" | head -n "$(wc -l < "$out/expected-merge.txt")" > "$out/sent-merge.txt"
    if ! cmp -s "$out/sent-merge.txt" "$out/expected-merge.txt"; then
        diff "$out/expected-merge.txt" "$out/sent-merge.txt" | head -20 >&2
        uc_merge_check_end
        uc_fail "the statements the server received differ from the merge's (see $out/sent-merge.txt)"
    fi
    # The lists of the typed group were read for it.
    grep -q "CNPJ_CNT = '11.111.111/0001-91'" "$out/sent.txt" ||
        { uc_merge_check_end; uc_fail "the typed group's taxpayers were never read (see $out/sent.txt)"; }

    uc_merge_check_rows "$db" > "$out/rows.txt"
    if ! diff <(uc_merge_check_expected_rows) "$out/rows.txt" >&2; then
        uc_merge_check_end
        uc_fail "the rows after the merge are not as expected (see $out/rows.txt)"
    fi
    uc_merge_check_end
    echo "== $WIDTH: the packaged program merged a group of three through Firebird's $ARCH client library:" \
        "$(wc -l < "$out/sent-merge.txt") statements char-exact in the server's trace, the rows moved;" \
        "pictures: $out/{1-lists,2-group,3-closing-box,4-after}.png"
}
