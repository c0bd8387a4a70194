#!/bin/sh
# Plays the first steps of the game in a real X window as a new player does: tdgame under Xvfb, real mouse
# clicks through the XTest extension (xdotool) on Play, the map's first flag, the launch window's play, on a tower place and twice on a tower button (choose,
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

# Waits (up to $1 tenths of a second) until at least $2 pixels of the box match the colour: the screens take
# their time on a loaded machine, so every step waits for what it should show instead of sleeping.
wait_for() {
    tenths=$1 least=$2; shift 2
    for _ in $(seq 1 "$tenths"); do
        [ "$(count "$@" 2>/dev/null || echo 0)" -gt "$least" ] && return 0
        kill -0 "$game_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Play: the campaign map, once its first flag (the open level's blue flag, the foot of its pole at (170, 250)
# of the map picture, which is at the window's scale here) shows; the flag opens the launch window, whose play
# button leads through the loading screen into the first level, on screen once the HUD's heart (the lives)
# shows. The menu ignores touches for a moment after it appears: a press lost there is pressed again.
opened=
for _ in 1 2 3; do
    click 683 399
    if wait_for 100 300 150 420 60 80 3AA0E8 16; then opened=1; break; fi
done
shot 2-map
if [ -z "$opened" ]; then echo "FAIL: the campaign map did not open"; tail -20 "$work/game.log"; exit 1; fi
sleep 0.5
click 175 470
sleep 1
shot 2-launch
click 827 552
if ! wait_for 150 200 55 12 40 40 E8303A 16; then
    shot 2-battle; echo "FAIL: the first level did not open"; tail -20 "$work/game.log"; exit 1
fi
sleep 0.5
shot 2-battle
# The first level's place at (380, 390) of the map, as the level opens: scale 1366/1024, the top of the map in
# view (768 - 390) x 1366/1024 = 504 from the top.
place_x=507 place_y=504
# The build menu rings the place; on the first level the machine gun is the button 82 right of and 82 below
# the place (the others are locked), a slate button with the tower on it; a first press turns it into its
# green confirm button.
gun_x=$((place_x + 62)) gun_y=$((place_y + 62))
before=$(count $((place_x - 40)) $((place_y - 100)) 80 100 3A6FD8 16)
click $place_x $place_y
if ! wait_for 100 250 $gun_x $gun_y 40 40 3A4A5C 12; then
    shot 3-menu-open; echo "FAIL: the build menu did not open"; tail -20 "$work/game.log"; exit 1
fi
shot 3-menu-open
click $((place_x + 82)) $((place_y + 82))
if ! wait_for 100 500 $gun_x $gun_y 40 40 3CB043 16; then
    shot 4-chosen; echo "FAIL: the gun button shows no confirm"; tail -20 "$work/game.log"; exit 1
fi
shot 4-chosen
click $((place_x + 82)) $((place_y + 82))
wait_for 150 $((before + 300)) $((place_x - 40)) $((place_y - 100)) 80 100 3A6FD8 16
shot 5-built
after=$(count $((place_x - 40)) $((place_y - 100)) 80 100 3A6FD8 16)
echo "tower-blue pixels over the place: before $before, after $after"
if [ "$after" -gt $((before + 300)) ]; then
    echo "PASS: the tower stands on the place"
    exit 0
fi
echo "FAIL: no tower on the place"; tail -30 "$work/game.log"
exit 1
