#!/usr/bin/env bash
# Checks the shell scripts with shellcheck (.shellcheckrc), and the C++ sources against the house
# style (.clang-format) and the checks of .clang-tidy. shellcheck reads every tracked script: a
# file named *.sh, or one whose first line starts it with sh or bash. clang-format reads every
# tracked .cpp and .h file. clang-tidy reads the programs', libraries'
# and tools' files that the native build compiles, and the Windows-only ones through the x86_64
# cross build's compile database, which clang parses as MinGW does, with the MinGW compiler's
# own C++ headers.
#
#   scripts/lint.sh [--fix] [--tests] [BUILD_ROOT]
#
# --fix       rewrite the files clang-format would change, then run clang-tidy as usual
# --tests     have clang-tidy read the tests and benchmarks too (every check but the static
#             analyzer, which would spend most of its time inside GoogleTest's macros); they
#             are left out by default because, laden with GoogleTest, they take two thirds of
#             clang-tidy's time
# BUILD_ROOT  holds native/ and mingw-x86_64/ (default: build/ in the checkout); a build folder
#             without a compile database is configured, not built
# VARNOLT_LINT_JOBS sets the parallelism (all processors).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
fix=0
tests=0
while [[ ${1:-} == --* ]]; do
    case $1 in
        --fix) fix=1 ;;
        --tests) tests=1 ;;
        *) echo "lint.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
    shift
done
buildRoot=${1:-$root/build}
jobs=${VARNOLT_LINT_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
cd "$root"

step() { printf '\n== %s\n' "$*"; }

status=0

# Every finding counts, down to shellcheck's style notes; one that is no fault is suppressed
# where it stands with "# shellcheck disable=SCnnnn # the reason".
step "shellcheck"
started=$(date +%s)
scripts=()
while IFS= read -r -d '' file; do
    [[ -f $file ]] || continue
    first=""
    IFS= read -r first <"$file" || true
    if [[ $file == *.sh || $first =~ ^\#!.*[/\ ](ba)?sh([[:space:]]|$) ]]; then
        scripts+=("$file")
    fi
done < <(git ls-files -z)
shellcheck "${scripts[@]}" || status=1
echo "${#scripts[@]} scripts in $(($(date +%s) - started)) s"

step "clang-format"
started=$(date +%s)
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ((fix)); then
    clang-format -i "${sources[@]}"
fi
clang-format --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} files in $(($(date +%s) - started)) s"

# configure FOLDER PRESET: a compile database in FOLDER, configured by PRESET if it has none.
configure() {
    if [[ ! -f $1/compile_commands.json ]]; then
        cmake --preset "$2" -B "$1" >/dev/null
    fi
}

# The sources of a compile database: the project's own, nothing generated in the build folder,
# and the tests and benchmarks only with --tests.
databaseFiles() {
    python3 - "$1" "$root" "$tests" <<'EOF' | sort -u
import json, sys
database, root, tests = sys.argv[1], sys.argv[2] + "/", sys.argv[3] == "1"
for entry in json.load(open(database + "/compile_commands.json")):
    path = entry["file"]
    if not path.startswith(root) or path.startswith(root + "build") or not path.endswith(".cpp"):
        continue
    if tests or not ("/tests/" in path or "/bench/" in path):
        print(path)
EOF
}

# tidy DATABASE EXTRA_ARGUMENT... < FILES: clang-tidy on each file, several at once, each file's
# findings printed together. The static analyzer leaves alone the tests and the files that
# compile one of stb's implementations, whose paths it would walk into.
tidy() {
    local database=$1
    shift
    # shellcheck disable=SC2016 # the script's own variables, expanded by the bash it runs in
    xargs -P "$jobs" -I{} bash -c '
        file=$1
        database=$2
        shift 2
        checks=()
        if [[ $file == */tests/* || $file == */bench/* ]] ||
            grep -q "^#define STB.*_IMPLEMENTATION" "$file"; then
            checks=(--checks=-clang-analyzer-*)
        fi
        if ! report=$(clang-tidy -p "$database" --quiet "${checks[@]}" "$@" "$file" 2>&1); then
            printf "%s\n" "$report" | grep -Ev "^[0-9]+ warnings? (and [0-9]+ errors? )?generated"
            exit 1
        fi' _ {} "$database" "$@"
}

step "clang-tidy, native build"
started=$(date +%s)
native=$buildRoot/native
configure "$native" native
databaseFiles "$native" >"$native/lint-files.txt"
tidy "$native" <"$native/lint-files.txt" || status=1
echo "$(wc -l <"$native/lint-files.txt") files in $(($(date +%s) - started)) s"

step "clang-tidy, Windows-only files"
started=$(date +%s)
windows=$buildRoot/mingw-x86_64
# Nothing builds that folder here, so its database may be older than the tree: one that names a
# file since moved or removed fails clang-tidy. Configuring it again brings it up to date.
if [[ -f $windows/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$windows" >/dev/null
else
    configure "$windows" mingw-x86_64
fi
databaseFiles "$windows" | comm -23 - "$native/lint-files.txt" >"$windows/lint-files.txt"
# clang takes the target from the compiler's name in the database but looks for the C++
# headers in its own places; the MinGW compiler says where its own lie.
headers=()
while read -r folder; do
    headers+=("--extra-arg=-isystem$folder")
done < <("$triple-g++-win32" -E -x c++ -v /dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list/p' | grep '^ .*/c++')
tidy "$windows" "--extra-arg=--target=$triple" "${headers[@]}" <"$windows/lint-files.txt" ||
    status=1
echo "$(wc -l <"$windows/lint-files.txt") files in $(($(date +%s) - started)) s"

if ((status)); then
    echo "the checks found faults (above): fix them, or suppress one where it stands with" \
        "NOLINT(check) or \"shellcheck disable=SCnnnn\" and the reason" >&2
    exit 1
fi
