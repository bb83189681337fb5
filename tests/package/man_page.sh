#!/usr/bin/env bash
# The manual page and the program's help agree: for the top level and every
# subcommand the help lists, the options the help prints are the options the
# page's "Options of ribbonfall [SUBCOMMAND]" subsection describes, and no
# subsection describes a command that does not exist. The page renders without
# warnings and names the program's version.
# Usage: man_page.sh RIBBONFALL_EXECUTABLE MAN_PAGE_SOURCE
set -euo pipefail
exe=$1
page=$2
source "$(dirname "$0")/lib.sh"
require_tools groff mandoc man

# Option rows of a help text: two spaces, the names and value, two or more
# spaces, the description (the footer's prose has single spaces).
help_options() {
    "$exe" "$@" --help | grep -E '^  -[^ ]*( [^ ]+)* {2,}[^ ]' | sed -E 's/^  //; s/  .*//' |
        tr ',' '\n' | awk '{print $1}' | sort -u
}

help_subcommands() {
    "$exe" --help | awk '/^[^ ].*:$/ {section = $0; next} section == "Subcommands:" && /^  [a-z]/ {print $1}'
}

# The options tagged in the page's OPTIONS section, as "COMMAND<tab>OPTION"
# with COMMAND the subsection's "ribbonfall ..." words.
page_options() {
    awk '
        /^\.SH / { in_options = ($2 == "OPTIONS"); next }
        !in_options { next }
        /^\.SS / { command = $0; sub(/^\.SS +"?Options of /, "", command); sub(/"$/, "", command); next }
        /^\.T[PQ]/ { tag = 1; next }
        tag {
            tag = 0
            line = $0
            gsub(/\\-/, "-", line)
            gsub(/\\f[BIRP]/, "", line)
            while (match(line, /(^|[ "])--?[A-Za-z0-9][A-Za-z0-9-]*/)) {
                option = substr(line, RSTART, RLENGTH)
                sub(/^[ "]/, "", option)
                print command "\t" option
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$page" | sort -u
}

described=$(page_options)
commands=("ribbonfall")
while IFS= read -r sub; do commands+=("ribbonfall $sub"); done < <(help_subcommands)
((${#commands[@]} > 1)) || fail "the top-level help lists no subcommands"

for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    in_help=$(help_options "${words[@]:1}")
    [ -n "$in_help" ] || fail "no options found in the help of $command"
    in_page=$(awk -F'\t' -v c="$command" '$1 == c {print $2}' <<<"$described" | sort -u)
    [ -n "$in_page" ] || fail "the manual page has no \"Options of $command\" subsection"
    missing=$(comm -23 <(echo "$in_help") <(echo "$in_page") | grep . | tr '\n' ' ' || true)
    [ -z "$missing" ] || fail "$command --help prints options the manual page lacks: $missing"
    extra=$(comm -13 <(echo "$in_help") <(echo "$in_page") | grep . | tr '\n' ' ' || true)
    [ -z "$extra" ] || fail "the manual page describes options $command does not have: $extra"
done
unknown=$(cut -f1 <<<"$described" | sort -u | grep -vxF -f <(printf '%s\n' "${commands[@]}") || true)
[ -z "$unknown" ] || fail "the manual page describes commands the help does not list: $unknown"

# The page's header names the version the program reports.
version=$("$exe" --version | sed "s/^ribbonfall //")
grep -q "^\.TH RIBBONFALL 1 [0-9-]* \"Ribbonfall $version\"" "$page" ||
    fail "the manual page's .TH line does not name Ribbonfall $version: $(grep '^\.TH' "$page")"

# Renders cleanly with both formatters (mandoc's lint goes to standard
# output, groff's warnings to standard error) and through man.
check_quiet() {
    local what=$1 said
    shift
    if ! said=$("$@" 2>&1) || [ -n "$said" ]; then fail "$what: $said"; fi
}
check_quiet "groff warns" groff -man -Tutf8 -ww -z "$page"
check_quiet "mandoc -Tlint" mandoc -Tlint "$page"
if ! said=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || [ -n "$said" ]; then fail "man -l warns: $said"; fi
finish
