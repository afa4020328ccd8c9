#!/bin/sh
# Draws a terminal's text as a PNG, for pictures of the tools' output in the
# README: docs/text-picture.sh TEXT_FILE OUT.png [WIDTHxHEIGHT]
# (docs/pantalla-status.png: the output of `pantalla-status` and
# `pantalla-status --plays` on a player playing two sections on a bare Xvfb.)
set -eu
ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=0x1d1f21:s=${3:-900x470}" \
    -vf "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:textfile=$1:expansion=none:fontcolor=0xd8dee9:fontsize=15:line_spacing=5:x=18:y=16" \
    -frames:v 1 "$2"
