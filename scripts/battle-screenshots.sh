#!/usr/bin/env bash
# Screenshots of every shipped level: at the start of its battle and some seconds into a battle the auto
# player plays, drawn off-screen from the real start-up (tdgame --autoplay, SDL's offscreen video driver).
#
#   scripts/battle-screenshots.sh [BUILD_DIR] [OUT_DIR] [SECONDS] [SPEED]
#
# BUILD_DIR defaults to build/release, OUT_DIR to BUILD_DIR/battle-screenshots, SECONDS to 30, SPEED (the
# game's time scale while the auto player plays) to 4. Each level is played in its first mode that has waves
# (normal, else survival), from a fresh player profile and a fixed seed, so the pictures are the same every
# run. Writes level<N>_start.png and level<N>_<SECONDS>s.png; exits non-zero when a shot is missing.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
out=${2:-$build/battle-screenshots}
seconds=${3:-30}
speed=${4:-4}
tdgame=$build/desktop/tdgame
content=$here/content
if [ ! -x "$tdgame" ]; then
    echo "battle-screenshots: $tdgame is not built" >&2
    exit 2
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for map in "$content"/ini/maps/map[0-9]*.xml; do
    name=$(basename "$map" .xml)
    level=${name#map}
    if grep -q '<waves[ >]' "$map"; then mode=1; elif grep -q '<waves_survival' "$map"; then mode=3; else continue; fi
    for shot in start "${seconds}s"; do
        if [ "$shot" = start ]; then at=0.5; else at=$seconds; fi
        file=$out/level${level}_$shot.png
        rm -f "$file"
        profile=$work/$name-$shot
        mkdir -p "$profile"
        # The frame budget only bounds a run that goes wrong: the battle time ends it.
        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$tdgame" --autoplay --level "$level" --mode "$mode" \
            --speed "$speed" --battle-time "$at" --frames 100000 --seed 1 --resources "$content" \
            --writable "$profile" --screenshot "$file" > "$work/log" 2>&1
        rc=$?
        if [ $rc -ne 0 ] || [ ! -s "$file" ]; then
            echo "battle-screenshots: level $level ($shot) failed (status $rc):" >&2
            grep '^tdgame' "$work/log" >&2
            fail=1
        else
            echo "$file: $(grep '^tdgame: autoplay' "$work/log" | tail -1 | sed 's/^tdgame: autoplay: //')"
        fi
    done
done
exit $fail
