# Checks shared by the install and package tests. Each prints what is wrong
# and counts it in `failures`; the test ends with `finish`.
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

finish() {
    if ((failures)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh installs it)" >&2; exit 1; }
    done
}

# Width and height of a PNG from its IHDR chunk, as "WxH"; empty when the
# file is no PNG.
png_size() {
    local signature
    signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || return 0
    local -a b
    read -r -a b <<<"$(od -An -tu1 -j16 -N8 "$1")"
    echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

# The desktop integration files under a prefix ($1, such as $tmp/usr): the
# launcher entry, the AppStream component, the icons and the manual page.
check_desktop_files() {
    local prefix=$1 id=$2 version=$3
    local entry=$prefix/share/applications/$id.desktop
    local metainfo=$prefix/share/metainfo/$id.metainfo.xml

    local said
    if [ -f "$entry" ]; then
        said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects $entry"
        [ -z "$said" ] || fail "desktop-file-validate: $said"
        local line
        for line in "Type=Application" "Name=Ribbonfall" "Exec=ribbonfall" "Icon=$id" "Terminal=false" \
            "Categories=AudioVideo;Video;"; do
            grep -qxF "$line" "$entry" || fail "the desktop entry lacks the line $line"
        done
        for line in "Name\[zh_CN\]" "Comment" "Comment\[zh_CN\]"; do
            grep -Eq "^$line=.+" "$entry" || fail "the desktop entry has no ${line//\\/}"
        done
        ! grep -q "^MimeType=" "$entry" || fail "the desktop entry claims file types the program cannot open"
    else
        fail "no desktop entry at $entry"
    fi

    if [ -f "$metainfo" ]; then
        # Clean, not merely passing: even its hints (I:, P:) are reported.
        if ! said=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || grep -q '^[EWIP]: ' <<<"$said"; then
            fail "appstreamcli validate: $said"
        fi
        grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream id is not $id"
        grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
            fail "the AppStream component does not launch $id.desktop"
        grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
            fail "the AppStream releases do not name version $version with a date"
    else
        fail "no AppStream metainfo at $metainfo"
    fi
    # The installed tree as a whole: component, its desktop entry and icon together.
    if ! said=$(appstreamcli validate-tree --no-net "$prefix/.." 2>&1) || grep -q '^[EWIP]: ' <<<"$said"; then
        fail "appstreamcli validate-tree: $said"
    fi

    local size icon
    for size in 16 24 32 48 64 128 256 512; do
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
        if [ -f "$icon" ]; then
            [ "$(png_size "$icon")" = "${size}x${size}" ] ||
                fail "$icon is $(png_size "$icon"), not a ${size}x${size} PNG"
        else
            fail "no ${size}x${size} icon at $icon"
        fi
    done
    icon=$prefix/share/icons/hicolor/scalable/apps/$id.svg
    grep -q "<svg" "$icon" 2>/dev/null || fail "no scalable SVG icon at $icon"

    local man=$prefix/share/man/man1/ribbonfall.1.gz
    if [ -f "$man" ]; then
        local shown
        shown=$(MANWIDTH=80 man -l "$man" 2>&1) || fail "man -l cannot show $man"
        grep -q "ribbonfall generate" <<<"$shown" || fail "the installed manual page shows no ribbonfall generate"
    else
        fail "no manual page at $man"
    fi
}

# The program under a prefix runs from there alone: its version, a lanes
# layout (the fonts module) and a short render (the render module), each
# module from the prefix's library folder.
check_program_runs() {
    local prefix=$1 version=$2 work=$3
    local exe=$prefix/bin/ribbonfall
    local said
    said=$("$exe" --version 2>&1) || fail "$exe --version failed: $said"
    [ "$said" = "ribbonfall $version" ] || fail "$exe --version says '$said', not ribbonfall $version"

    printf 'first comment\n第二条弹幕\n' >"$work/comments.txt"
    if said=$("$exe" generate --level3 "$work/comments.txt" --count 20 --layout lanes --seed 1 \
        -o "$work/out.otio" 2>&1); then
        python3 -c 'import json, sys; t = json.load(open(sys.argv[1])); assert t["OTIO_SCHEMA"].startswith("Timeline")' \
            "$work/out.otio" || fail "the installed generate wrote no timeline"
    else
        fail "the installed generate failed: $said"
    fi

    # A five-frame overlay video: the render module and its FFmpeg libraries load from the prefix.
    if said=$("$exe" render --level3 "$work/comments.txt" --count 3 --duration 0.5 --fps 10 --frame 320x180 \
        --seed 1 -o "$work/overlay.mov" 2>&1); then
        grep -q "Successfully rendered 5 frames" <<<"$said" || fail "the installed render said: $said"
        [ "$(od -An -c -j4 -N4 "$work/overlay.mov" 2>/dev/null | tr -d ' ')" = ftyp ] ||
            fail "the installed render wrote no QuickTime file"
    else
        fail "the installed render failed: $said"
    fi

    # The runs above used the prefix's own modules: without them the same run fails.
    local modules=$prefix/lib/ribbonfall
    mv "$modules" "$modules.aside"
    if "$exe" generate --level3 "$work/comments.txt" --layout lanes -o "$work/again.otio" >/dev/null 2>&1; then
        fail "generate --layout lanes works without $modules: modules come from somewhere else"
    fi
    mv "$modules.aside" "$modules"
}

# Every ELF file under a folder: no search path of its own (RPATH/RUNPATH),
# every library it links found on this system, and no mention of the build tree.
check_binaries() {
    local root=$1 build=$2
    local file
    while IFS= read -r -d '' file; do
        [ "$(od -An -c -N4 "$file" | tr -d ' ')" = '177ELF' ] || continue
        if readelf -d "$file" | grep -Eq '\((RPATH|RUNPATH)\)'; then
            fail "$file carries a library search path: $(readelf -d "$file" | grep -E 'RPATH|RUNPATH')"
        fi
        if ldd "$file" 2>&1 | grep -q "not found"; then
            fail "$file links libraries that are not found: $(ldd "$file" | grep "not found")"
        fi
    done < <(find "$root" -type f -print0)
    local mentions
    mentions=$(grep -rlF "$build" "$root" || true)
    [ -z "$mentions" ] || fail "files naming the build folder $build: $mentions"
}

# Every module the build made is installed (the build keeps them beside the executable).
check_modules_installed() {
    local prefix=$1 build=$2
    local module count=0
    for module in "$build"/*.so; do
        [ -e "$module" ] || continue
        count=$((count + 1))
        [ -f "$prefix/lib/ribbonfall/$(basename "$module")" ] ||
            fail "the module $(basename "$module") is not in $prefix/lib/ribbonfall"
    done
    ((count > 0)) || fail "no modules found in the build folder $build"
    [ -f "$prefix/lib/ribbonfall/ribbonfall-window.so" ] || fail "the window module is not installed"
}
