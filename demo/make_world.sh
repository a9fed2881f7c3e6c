#!/usr/bin/env bash
# Makes the demo's world: the tile images, the frames of the actors' animations and
# the spark of the fire, the faces of the menu's list box and name field (ImageMagick),
# the sounds (sox) and the map's property file from its table of rows. Run from
# anywhere; writes into demo/world, demo/menu and demo/sounds. The results are kept
# in the repository, so the demo runs without these tools.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p world menu sounds

transparent='#FF00FF'
# 8-bit PCX files with the colours as drawn: no dithering, no anti-aliasing.
tile() {  # name background drawing...
  local name=$1 bg=$2
  shift 2
  convert -size 32x32 "xc:$bg" +antialias "$@" +dither -type palette -colors 256 "world/$name.pcx"
}
sprite() {  # name drawing...
  local name=$1
  shift
  convert -size 32x32 "xc:$transparent" +antialias "$@" +dither -type palette -colors 256 \
    "world/$name.pcx"
}

# Tiles. Blades of grass, ripples, pebbles: fixed strokes, so every run draws the same.
grass=(-fill '#2E7A32' -draw 'line 5,6 5,9' -draw 'line 20,3 20,6' -draw 'line 12,18 12,21'
       -draw 'line 27,14 27,17' -draw 'line 8,26 8,29' -draw 'line 23,25 23,28')
tile grass '#3C9442' "${grass[@]}"
tile water '#2452A8' -fill '#5C8CDC' -draw 'line 4,8 12,8' -draw 'line 18,16 27,16' \
  -draw 'line 6,25 14,25'
tile sand '#C8AA6A' -fill '#A88A4E' -draw 'point 6,7' -draw 'point 22,5' -draw 'point 14,17' \
  -draw 'point 27,22' -draw 'point 9,27'
tile flowers '#3C9442' "${grass[@]}" -fill '#F0E040' -draw 'rectangle 9,9 11,11' \
  -draw 'rectangle 22,19 24,21' -fill '#E8E8F8' -draw 'rectangle 17,6 19,8' \
  -draw 'rectangle 6,22 8,24'
tile firepit '#3C9442' -fill '#707070' -draw 'circle 16,20 16,11' -fill '#3A2A1A' \
  -draw 'circle 16,20 16,15' -fill '#F08020' -draw 'polygon 11,22 16,8 21,22' \
  -fill '#FFD040' -draw 'polygon 13,22 16,13 19,22'

# The hero: a red tunic, two steps.
hero() {  # name left-foot-x right-foot-x
  sprite "$1" -fill '#F0C8A0' -draw 'circle 16,8 16,3' -fill '#402010' -draw 'rectangle 11,2 21,4' \
    -fill '#D02828' -draw 'rectangle 9,13 23,24' -fill '#303060' \
    -draw "rectangle $2,25 $(($2 + 4)),30" -draw "rectangle $3,25 $(($3 + 4)),30"
}
hero hero1 10 18
hero hero2 12 16
# The slime: a violet blob that squashes and stretches.
slime() {  # name half-width top
  sprite "$1" -fill '#8C3CC8' -draw "ellipse 16,28 $2,$((28 - $3)) 180,360" \
    -draw "rectangle $((16 - $2)),27 $((15 + $2)),29" -fill '#FFFFFF' \
    -draw 'rectangle 11,21 13,23' -draw 'rectangle 19,21 21,23'
}
slime slime1 13 12
slime slime2 14 10
slime slime3 13 12
slime slime4 11 15
# The gem: a cyan diamond that glints.
sprite gem1 -fill '#30D0E0' -draw 'polygon 16,4 27,16 16,28 5,16' -fill '#B8F8FF' \
  -draw 'polygon 16,8 20,16 16,12'
sprite gem2 -fill '#30D0E0' -draw 'polygon 16,4 27,16 16,28 5,16' -fill '#FFFFFF' \
  -draw 'polygon 16,8 20,16 16,12' -draw 'point 24,6' -draw 'point 23,7' -draw 'point 25,7'
# A spark of the fire.
convert -size 3x3 'xc:#FFB030' -fill '#FFF0A0' -draw 'point 1,1' -type palette world/spark.pcx

# The menu's list box and name field, and the text cursor's two shapes.
panel() {  # file size
  convert -size "$2" xc:'#1C2030' -fill none -stroke '#9CB8E0' -strokewidth 1 +antialias \
    -draw "rectangle 0,0 $(( ${2%x*} - 1 )),$(( ${2#*x} - 1 ))" -type palette "menu/$1.pcx"
}
panel listbox 200x80
# The name field holds 31 characters: 31 of the widest glyph (15 pixels) and the
# cursor (8) inside its padding of 4 on each side.
panel name 488x28
convert -size 2x16 'xc:#F8F4E0' -type palette menu/insert_cursor.pcx
convert -size 8x16 'xc:#9CB8E0' -type palette menu/overwrite_cursor.pcx

# The map: 20 x 14 cells of 32 pixels. Tile numbers as the map's TileSet lists them:
# 0 grass, 1 water, 2 sand, 3 flowers, 4 fire pit.
rows=(
  "00000000000000000000"
  "00000003000000000000"
  "00000000000001110000"
  "22222222222201111000"
  "00000000000201111100"
  "00030000000201111100"
  "00000000000200111000"
  "00000040000200000000"
  "00000000000222222222"
  "00000000000000000000"
  "00300000000000030000"
  "00000000000000000000"
  "00000000011100000000"
  "00000000011100000000"
)
{
  echo "// Made by make_world.sh from its table of rows: edit the table and run it again."
  echo "{"
  echo "  TileCountX = ${#rows[0]};"
  echo "  TileCountY = ${#rows[@]};"
  echo "  TileSet = {"
  echo "    \"world/grass.pcx\","
  echo "    \"world/water.pcx\","
  echo "    \"world/sand.pcx\","
  echo "    \"world/flowers.t\","
  echo "    \"world/firepit.pcx\""
  echo "  };"
  echo "  TileArray = {"
  for ((r = 0; r < ${#rows[@]}; r++)); do
    line=$(echo "${rows[r]}" | sed 's/./&,/g')
    if ((r == ${#rows[@]} - 1)); then line=${line%,}; fi
    echo "    $line"
  done
  echo "  };"
  echo "  ActorList = {"
  echo "    \"world/gem.ac\";,"
  echo "    \"world/slime_east.ac\";,"
  echo "    \"world/slime_south.ac\";,"
  echo "    \"world/hero.ac\";"
  echo "  };"
  echo "}"
} > world/field.tm.p

# Sounds, 16-bit mono at the mixer's 22050 Hz, without dither so every run is the same.
snd() { sox -D -n -r 22050 -b 16 -c 1 "sounds/$1.wav" "${@:2}"; }
snd click synth 0.05 sine 1400 fade 0 0.05 0.04 vol 0.7
snd chime synth 0.12 sine 988 : synth 0.3 sine 1319 fade 0 0.3 0.25 vol 0.6
snd bump synth 0.1 square 110 fade 0 0.1 0.08 vol 0.4
