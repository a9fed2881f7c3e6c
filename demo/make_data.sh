#!/usr/bin/env bash
# Makes the demo's images with ImageMagick: the glyph sheets of the default font
# and of the console's font (DejaVu Sans Bold and DejaVu Sans drawn without
# anti-aliasing), the button animations of the style and the panels. Run from
# anywhere; writes into demo/font and demo/images.
# The files it makes are kept in the repository, so a fresh clone runs the demo
# without ImageMagick; run it again after changing the look.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p font images
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

transparent='#FF00FF'
ink='#F8F4E0'

# A glyph sheet: rows of glyphs between pure green rows, the glyphs of a row
# between pure blue columns. The characters are the font's default glyph string,
# 103 of them, in its order, so the fonts need no property file.
glyphs=()
for c in {a..z} {A..Z} 1 2 3 4 5 6 7 8 9 0; do glyphs+=("$c"); done
glyphs+=('!' '@' '#' '$' '%' '^' '&' '*' '(' ')' '`' '~' '-' '_' '=' '+' '[' '{' ']' '}'
         '\' '|' ';' ':' "'" '"' ',' '<' '.' '>' '/' '?' ' ')
for c in é â ä à ç ê ë è; do glyphs+=("$c"); done
glyph() {  # index character font pointsize height spacewidth
  local file="$tmp/g$1.png" text="$2"
  case "$text" in
    ' ') convert -size "$6x$5" "xc:$transparent" "$file"; return ;;
    '%') text='%%' ;;
    '\') text='\\' ;;
    '@') text='\@' ;;
  esac
  convert -background "$transparent" -fill "$ink" -font "$3" -pointsize "$4" \
    +antialias "label:$text" -gravity center -extent "x$5" "$file"
}
sheet() {  # output font pointsize height spacewidth
  local out=$1 font=$2 size=$3 height=$4 space=$5
  convert -size "1x$height" xc:'#0000FF' "$tmp/blue.png"
  local rows=() perRow=26 start i
  for ((start = 0; start < ${#glyphs[@]}; start += perRow)); do
    local parts=("$tmp/blue.png")
    for ((i = start; i < start + perRow && i < ${#glyphs[@]}; i++)); do
      glyph "$i" "${glyphs[i]}" "$font" "$size" "$height" "$space"
      parts+=("$tmp/g$i.png" "$tmp/blue.png")
    done
    convert "${parts[@]}" +append "$tmp/row$start.png"
    rows+=("$tmp/row$start.png")
  done
  local width=0 w r
  for r in "${rows[@]}"; do
    w=$(identify -format '%w' "$r")
    ((w > width)) && width=$w
  done
  local parts=()
  convert -size "${width}x1" xc:'#00FF00' "$tmp/green.png"
  for r in "${rows[@]}"; do
    convert "$r" -background '#0000FF' -gravity west -extent "${width}x$height" "$tmp/padded.png"
    mv "$tmp/padded.png" "$r"
    parts+=("$tmp/green.png" "$r")
  done
  convert "${parts[@]}" "$tmp/green.png" -append +dither -type palette -colors 256 "$out"
}
sheet font/default_aliased.pcx DejaVu-Sans-Bold 13 18 5
# The console's font, "font/verdana_9.tf": small, for many lines of the logs.
sheet font/verdana_9.pcx DejaVu-Sans 9 12 3

# Buttons: one rounded face per state of the style.
face() {  # name fill border
  convert -size 200x40 "xc:$transparent" -fill "$2" -stroke "$3" -strokewidth 2 +antialias \
    -draw 'roundrectangle 1,1 198,38 10,10' +dither -type palette -colors 256 \
    "images/$1.pcx"
}
face button_up '#3A5A8C' '#9CB8E0'
face button_down '#24395C' '#6E8AB4'
face button_hilighted '#4C72B0' '#D8E6FA'

# The title panel and the screen behind everything.
convert -size 360x60 "xc:$transparent" -fill '#2A2A40' -stroke '#E0C060' -strokewidth 2 \
  +antialias -draw 'roundrectangle 1,1 358,58 14,14' +dither -type palette -colors 256 \
  images/title.pcx
convert -size 640x480 xc:'#141828' -type palette images/background.pcx
