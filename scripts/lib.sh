# Shared shell helpers of the play and test commands. Source, do not run.

NOCTAVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the listed Debian packages that are missing.
ensure_packages() {
    local missing=()
    local p
    while read -r p; do
        case "$p" in ''|'#'*) continue ;; esac
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done < "$NOCTAVEL_ROOT/scripts/packages.txt"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

# build_tree DIR [TARGET...]: configures and builds everything, or only the given targets.
build_tree() {
    local dir=$1; shift
    cmake -S "$NOCTAVEL_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    local targets=()
    local t
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# mariadb_start DATADIR PORT: a private server on loopback with its own data folder.
# Creates the data folder on the first call. Root signs in through the socket only.
mariadb_start() {
    local dir=$1 port=$2
    mkdir -p "$dir"
    local user_opt=()
    [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
    if [ ! -d "$dir/data/mysql" ]; then
        mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$dir/data" \
            --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 \
            || { cat "$dir/install.log"; return 1; }
    fi
    mariadbd --no-defaults "${user_opt[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
        --pid-file="$dir/mysqld.pid" --port="$port" --bind-address=127.0.0.1 \
        --log-error="$dir/error.log" --skip-name-resolve \
        --sql-mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
        >/dev/null 2>&1 &
    local i
    for i in $(seq 1 120); do
        if mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -u root ping >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.25
    done
    echo "MariaDB did not start; see $dir/error.log" >&2
    tail -20 "$dir/error.log" >&2
    return 1
}

mariadb_stop() {
    local dir=$1
    [ -f "$dir/mysqld.pid" ] || return 0
    local pid
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    local i
    for i in $(seq 1 80); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.25
    done
    kill -9 "$pid" 2>/dev/null || true
}

# mariadb_root DATADIR [args...]: the client as root through the server's socket.
mariadb_root() {
    local dir=$1; shift
    mariadb --no-defaults --socket="$dir/mysqld.sock" -u root "$@"
}

# A free TCP port on loopback.
free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# test_services_start RUN_DIR: a throw-away MariaDB with a test account, and an Xvfb display.
# Exports what the tests read (NOCTAVEL_TEST_DB_*) and DISPLAY.
test_services_start() {
    local run_dir=$1
    local db_port password display i
    db_port=$(free_port)
    mariadb_start "$run_dir/db" "$db_port"
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    mariadb_root "$run_dir/db" -e "CREATE USER 'noctavel_test'@'127.0.0.1' IDENTIFIED BY '$password';
        GRANT ALL PRIVILEGES ON *.* TO 'noctavel_test'@'127.0.0.1' WITH GRANT OPTION;"
    # Tests read where their server is from these; the programs themselves never do.
    export NOCTAVEL_TEST_DB_HOST=127.0.0.1
    export NOCTAVEL_TEST_DB_PORT=$db_port
    export NOCTAVEL_TEST_DB_USER=noctavel_test
    export NOCTAVEL_TEST_DB_PASSWORD=$password
    export NOCTAVEL_TEST_DB_SOCKET=$run_dir/db/mysqld.sock

    display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! > "$run_dir/xvfb.pid"
    for i in $(seq 1 40); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.25; done
    export DISPLAY=":$display"
}

test_services_stop() {
    local run_dir=$1
    mariadb_stop "$run_dir/db" || true
    [ -f "$run_dir/xvfb.pid" ] && kill "$(cat "$run_dir/xvfb.pid")" 2>/dev/null || true
}
