#!/bin/bash
# Takes the documentation's screenshots of the main window, the preview and the results under Xvfb, at
# scale 1 (docs/*.png) and scale 2 (docs/*@2x.png, to look at, not committed):
#   tests/frame/screenshots.sh <build folder>
set -euo pipefail
if [ -z "${QUILLMERE_SCREENSHOT_DISPLAY:-}" ]; then
    QUILLMERE_SCREENSHOT_DISPLAY=1 exec xvfb-run -a -s "-screen 0 2400x1400x24" "$0" "$@"
fi
build=$(realpath "$1")
source=$(realpath "$(dirname "$0")/../..")
shot() { # <scale> <suffix>
    local scale=$1 suffix=$2 fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    exec 3<>"$fifo"
    rm "$fifo"
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale XDG_CONFIG_HOME=$(mktemp -d) \
        "$build/tests/frame/screenshot_tour" "$source" <&3 | while read -r window; do
        # Only the windows' part of the screen: the main window alone, or with the window over it.
        if [ "$window" = main ]; then size=(1064 521); else size=(1040 590); fi
        import -window root -crop "$((size[0] * scale))x$((size[1] * scale))+0+0" +repage \
            "$source/docs/${window/main/screenshot}$suffix.png"
        echo next >&3
    done
    exec 3>&-
}
shot 1 ""
shot 2 "@2x"
