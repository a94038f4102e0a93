#!/bin/sh
# --help and --version print and exit 0 without a display.
set -e
bin="$1"
unset DISPLAY WAYLAND_DISPLAY
QT_QPA_PLATFORM=xcb "$bin" --help | grep -q "Usage: pagora"
QT_QPA_PLATFORM=xcb "$bin" --version | grep -q "^pagora [0-9]"
echo ok
