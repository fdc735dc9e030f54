#!/usr/bin/env bash
# measure_loop.sh BUILD [OUT]: the figures of one loop of the demo as BUILD
# made it, so a change to the content can be judged by numbers as well as by
# eye and ear. It captures, in BUILD (where tamrik.qvo is):
#   OUT/loop50  one loop at 50 fps (quorvindalex-capture --png)
#   OUT/loop60  one loop at 60 fps and four seconds past the wrap
# and prints, from loop_figures: the cuts (frames whose change exceeds four
# times the median), the share of near-white pixels in the scene panel, the
# correlation of the music's onsets with the picture's change, the stereo
# correlation (all and below 150 Hz), the quietest two seconds and each
# section's RMS and spectral centroid; at 60 fps, cuts spread over two frames
# and the steps around the wrap against their neighbours; at both rates the
# scene's own cuts (BUILD/content/shots.txt) against their neighbours. From ffmpeg's
# ebur128 on BUILD/content/jingle.wav (one loop, the song's second pass): the
# integrated loudness, the true peak and each section's loudness. It ends
# with OUT/shots.png, a contact sheet of one frame from the middle of every
# shot. OUT defaults to BUILD/measure.
set -euo pipefail

build=$(cd "${1:?usage: measure_loop.sh BUILD [OUT]}" && pwd)
out=${2:-$build/measure}
mkdir -p "$out"
out=$(cd "$out" && pwd)
section=${QV_SECTION_SECONDS:-7.68}
capture=$build/quorvindalex-capture
figures=$build/tools/preview/loop_figures
sheet=$build/tools/preview/make_contact_sheet
music=$build/content/jingle.wav
# The first frame of every shot, as the scene builder wrote them.
cuts=$(awk '$1 == "shot" { printf "%s ", $2 }' "$build/content/shots.txt" 2>/dev/null || true)
for tool in "$capture" "$figures" "$sheet"; do
  [ -x "$tool" ] || { echo "measure_loop.sh: $tool is not built" >&2; exit 1; }
done
[ -f "$music" ] || { echo "measure_loop.sh: $music is not built" >&2; exit 1; }

rm -rf "$out/loop50" "$out/loop60"
echo "== capturing one loop at 50 fps into $out/loop50"
(cd "$build" && "$capture" --png -o "$out/loop50" 2>&1 | tail -n 2)
frames=$(find "$out/loop50" -name 'frame*.png' | wc -l)
# At 60 fps: the whole loop and four seconds past its end.
frames60=$((frames * 60 / 50 + 240))
echo "== capturing $frames60 frames at 60 fps into $out/loop60"
(cd "$build" && "$capture" --png --fps 60 -n "$frames60" -o "$out/loop60" 2>&1 | tail -n 2)

echo
echo "== 50 fps"
"$figures" --section-seconds "$section" --music "$music" --cuts "$cuts" "$out/loop50" | tee "$out/figures50.txt"
echo
echo "== 60 fps"
"$figures" --fps 60 --loop-frames "$frames" --section-seconds "$section" --cuts "$cuts" "$out/loop60" |
  grep -v -e '^music' -e '^  stereo' -e '^  quietest' -e '^  by section' -e '^    ' | tee "$out/figures60.txt"

# ffmpeg's EBU R128 meter: the summary's integrated loudness and true peak.
ebur128() {
  ffmpeg -hide_banner -nostats -i "$music" -af "$1ebur128=peak=true" -f null - 2>&1 |
    awk '/Integrated loudness:/ { section = "i" } /True peak:/ { section = "p" }
         section == "i" && $1 == "I:" { i = $2 } section == "p" && $1 == "Peak:" { p = $2 }
         END { print i, p }'
}
echo
echo "== loudness of $music (ffmpeg ebur128)"
read -r integrated peak < <(ebur128 "")
echo "  integrated $integrated LUFS, true peak $peak dBTP"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$music")
sections=$(awk -v d="$duration" -v s="$section" 'BEGIN { printf "%d", d / s + 0.01 }')
line="  by section of $section s (LUFS):"
for ((k = 0; k < sections; ++k)); do
  start=$(awk -v k="$k" -v s="$section" 'BEGIN { printf "%.3f", k * s }')
  read -r loudness _ < <(ebur128 "atrim=start=$start:duration=$section,")
  line="$line $loudness"
done
echo "$line"
awk -v list="${line#*:}" 'BEGIN {
  n = split(list, v, " "); for (i = 1; i <= n; ++i) s[i] = v[i] + 0
  for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
  median = n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
  printf "  loudest section %.1f LUFS, %.1f LU above the median section (%.1f LUFS)\n", s[n], s[n] - median, median
}' | tee -a "$out/figures50.txt"

# One frame from the middle of every shot: between each cut and the next,
# the loop read round.
# The scene's own cuts where it lists them, else the frames the figures
# found changing most.
[ -n "$cuts" ] || cuts=$(sed -n 's/.*into frames//p' "$out/figures50.txt" | head -n 1)
read -r -a starts <<< "${cuts:-1}"
picks=()
for ((k = 0; k < ${#starts[@]}; ++k)); do
  from=${starts[k]}
  to=${starts[(k + 1) % ${#starts[@]}]}
  [ "$to" -gt "$from" ] || to=$((to + frames))
  middle=$(((from + to) / 2))
  [ "$middle" -le "$frames" ] || middle=$((middle - frames))
  picks+=("$(printf '%s/loop50/frame%05d.png' "$out" "$middle")")
done
"$sheet" "$out/shots.png" "${picks[@]}"
echo
echo "shots: ${#picks[@]} frames, one from the middle of each shot, in $out/shots.png"
