#!/bin/sh
# Plays the first steps of the game in a real X window as a new player does: tdgame under Xvfb, real mouse
# clicks through the XTest extension (xdotool) on Play, on a tower place and twice on a tower button (choose,
# then confirm), then the window's pixels are read to see the tower standing on the place.
#
#   build_tower.sh TDGAME XPIXELS CONTENT_DIR        (exit 0 pass, 1 fail, 77 skipped)
# With TD_XSHOTS=DIR set, the screen is saved as PPM files in DIR at each step, for a person to look at.
set -u
tdgame=$1 xpixels=$2 content=$3
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (Debian packages xvfb and xdotool); no real-display test"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid= game_pid=
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display number nobody uses: Xvfb picks it and writes it to the pipe.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
    echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi
DISPLAY=":$(cat "$work/display")"
export DISPLAY

shot() { [ -n "${TD_XSHOTS:-}" ] && mkdir -p "$TD_XSHOTS" && "$xpixels" --save "$TD_XSHOTS/$1.ppm"; return 0; }
click() { xdotool mousemove "$1" "$2"; sleep 0.15; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; }
count() { "$xpixels" "$@"; }

# A fresh player: an empty writable folder, the shipped content, no sound card needed, a fixed seed.
SDL_AUDIODRIVER=dummy "$tdgame" --resources "$content" --writable "$work/user" --seed 7 --frames 100000 \
    >"$work/game.log" 2>&1 &
game_pid=$!

# Wait for the main menu: its logo (a blue box at the top) is fully in once the menu's resources are loaded and
# its buttons take touches.
ok=
for _ in $(seq 1 150); do
    if [ "$(count 420 100 520 160 3A6FD8 6 2>/dev/null || echo 0)" -gt 30000 ]; then ok=1; sleep 0.5; break; fi
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.2
done
shot 1-menu
if [ -z "$ok" ]; then echo "FAIL: no main menu with its Play button"; tail -20 "$work/game.log"; exit 1; fi

# Play: the loading screen, then the first level.
click 683 399
sleep 4
shot 2-battle
# The first level's place at (380, 390) of the map, as the level opens: scale 1366/1024, the top of the map in
# view (768 - 390) x 1366/1024 = 504 from the top.
place_x=507 place_y=504
before=$(count $((place_x - 40)) $((place_y - 100)) 80 100 3A6FD8 16)
click $place_x $place_y
sleep 1
shot 3-menu-open
# The build menu rings the place; on the first level the machine gun is the button 82 right of and 82 below
# the place (the others are locked). Its confirm appears in its place.
click $((place_x + 82)) $((place_y + 82))
sleep 0.6
shot 4-chosen
click $((place_x + 82)) $((place_y + 82))
sleep 1.5
shot 5-built
after=$(count $((place_x - 40)) $((place_y - 100)) 80 100 3A6FD8 16)
echo "tower-blue pixels over the place: before $before, after $after"
if [ "$after" -gt $((before + 300)) ]; then
    echo "PASS: the tower stands on the place"
    exit 0
fi
echo "FAIL: no tower on the place"; tail -30 "$work/game.log"
exit 1
