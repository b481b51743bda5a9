#!/usr/bin/env bash
# Runs the real desktop program under Xvfb: window title, size and place, the
# page loaded from the app's scheme, commands through the page bridge, the
# export dialog answered by the test, a screenshot, exit status 0 on close
# and 101 without a display.
#   window_test.sh <cobaltnest-desktop> <work-dir>
# The scripts given to bash -c take their values as arguments, in single quotes on purpose.
# shellcheck disable=SC2016
set -uo pipefail
bin="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work/home" "$work/out"
fail=0
check() {  # check <label> <command...>
  local label="$1"; shift
  if "$@"; then echo "ok   $label"; else echo "FAIL $label"; fail=1; fi
}

export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export CBN_DESKTOP_TEST_SCRIPT="$here/window_test.js"
export CBN_DESKTOP_TEST_SAVE_ANSWER="$work/out/picked.json"
export CBN_DESKTOP_TEST_HOLD=stdin
export CBN_DESKTOP_TEST_HOLD_LARGE_SAVES=1
unset WAYLAND_DISPLAY CBN_SERVICE_ORIGIN CBN_OBJECT_STORE_ORIGINS

# Inside Xvfb: start the program, wait for the script's result, take a
# screenshot, then close the window through the test hold.
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  bin="$1"; work="$2"; here="$3"
  # next_event <file> <after-line> <pattern>: once the program has printed
  # it, prints the first line past <after-line> that matches, as
  # "<line number>:<line>"; fails if the program ends first. Its bound only
  # ends a hung run (a lost keystroke), so that the checks still report.
  next_event() {
    local found
    found="$(grep -n -m 1 -E "$3" < <(timeout 300 tail -n "+$(($2 + 1))" -F --pid="$pid" "$1" 2>/dev/null))" || return 1
    echo "$((${found%%:*} + $2)):${found#*:}"
  }
  lines() { wc -l <"$1" 2>/dev/null || echo 0; }
  mkfifo "$work/hold"
  "$bin" extra --arguments "change nothing" <"$work/hold" >"$work/stdout.txt" 2>"$work/stderr.txt" &
  pid=$!
  exec 3>"$work/hold"
  next_event "$work/stdout.txt" 0 "^CBN-TEST holding" >/dev/null
  # The page may still be painting its first frames: take the picture again
  # until the window area shows more than one colour.
  for _ in $(seq 1 10); do
    sleep 0.5
    import -window root "$work/screenshot.png" 2>/dev/null
    [ "$(convert "$work/screenshot.png" -crop 1280x860+320+110 +repage -format %k info: 2>/dev/null)" -gt 2 ] 2>/dev/null && break
  done
  xwininfo -root -tree >"$work/windows.txt" 2>/dev/null
  echo close >&3
  exec 3>&-
  wait $pid
  echo $? >"$work/status.txt"

  # The first launch left the storage of the web view behind, made wider as
  # an older version left it: every later start mends it.
  chmod -R go+rwX "$XDG_DATA_HOME/com.cobaltnest.desktop/webview" "$XDG_CACHE_HOME/com.cobaltnest.desktop/webview"
  touch "$work/before-mend"

  # A link followed when no program opens web links: the window says so.
  # (No desktop entries at all; the toolkit still finds its schemas.)
  mkdir -p "$work/no-apps"
  mkfifo "$work/hold-link"
  XDG_DATA_DIRS="$work/no-apps" GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas CBN_DESKTOP_TEST_SAVE_ANSWER= \
    CBN_DESKTOP_TEST_SCRIPT="$here/window_test_link.js" "$bin" <"$work/hold-link" >"$work/link.txt" 2>&1 &
  pid=$!
  exec 4>"$work/hold-link"
  for _ in $(seq 1 1800); do
    grep -q "CBN-TEST holding" "$work/link.txt" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  xdotool mousemove 960 540 click 1
  for _ in $(seq 1 1800); do
    grep -q "CBN-TEST dialog-mapped kind=message" "$work/link.txt" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.3
  import -window root "$work/link.png" 2>/dev/null
  # The dialog is modal: it goes first, then the window can close.
  xid="$(grep -o "dialog-mapped kind=message xid=[0-9]*" "$work/link.txt" | head -1 | cut -d= -f3)"
  if [ -n "$xid" ]; then
    timeout 5 xdotool windowfocus --sync "$xid" 2>/dev/null
    xdotool key Escape
  fi
  echo close >&4
  exec 4>&-
  wait $pid

  # Second launch: the first one stored an origin in the page; the host is
  # given other addresses.
  CBN_SERVICE_ORIGIN=http://127.0.0.4:9/ CBN_OBJECT_STORE_ORIGINS="http://127.0.0.5:9" \
  CBN_DESKTOP_TEST_HOLD= CBN_DESKTOP_TEST_SAVE_ANSWER= CBN_DESKTOP_TEST_SCRIPT="$here/window_test_origin.js" \
    timeout 180 "$bin" >"$work/origin.txt" 2>&1 </dev/null

  # Third launch: the real save dialog. Replace an existing file (the dialog
  # must ask first), then cancel a second dialog.
  echo old >"$work/out/existing.txt"
  out="$work/dialog.txt"
  env -u CBN_DESKTOP_TEST_SAVE_ANSWER CBN_DESKTOP_TEST_HOLD= CBN_DESKTOP_TEST_SCRIPT="$here/window_test_dialog.js" \
    "$bin" >"$out" 2>&1 </dev/null &
  pid=$!
  # Each step waits for the event the program prints: a dialog mapped, given
  # the keyboard (there is no window manager to do it), closed.
  xid_of() { sed -n "s/.* xid=\([0-9]*\).*/\1/p" <<<"$1"; }
  # take_keyboard <mapped event>: focus that dialog and wait until it has the
  # keyboard, which the toolkit may have given it on mapping already.
  take_keyboard() {
    local xid
    xid="$(xid_of "$1")"
    [ -n "$xid" ] && xdotool windowfocus "$xid" 2>/dev/null &&
      next_event "$out" "${1%%:*}" "^CBN-TEST dialog-focused .*xid=$xid\b" >/dev/null
  }
  if first="$(next_event "$out" 0 "^CBN-TEST dialog-mapped kind=file-chooser")" && take_keyboard "$first"; then
    import -window root "$work/dialog.png" 2>/dev/null
    mark="$(lines "$out")"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 2 "$work/out/existing.txt"
    xdotool key Return
    if confirm="$(next_event "$out" "$mark" "^CBN-TEST dialog-mapped kind=message")" && take_keyboard "$confirm"; then
      echo "confirmation shown" >"$work/confirm.txt"
      mark="$(lines "$out")"
      xdotool key Return
      # The first dialog closes, then the second one opens.
      if next_event "$out" "$mark" "^CBN-TEST dialog-closed kind=file-chooser" >/dev/null &&
        second="$(next_event "$out" "$mark" "^CBN-TEST dialog-mapped kind=file-chooser")" &&
        take_keyboard "$second"; then
        xdotool key Escape
      fi
    fi
  fi
  # The script has its answers and the program ends by itself.
  timeout 300 tail -F --pid="$pid" /dev/null 2>/dev/null
  kill $pid 2>/dev/null
  wait $pid
' _ "$bin" "$work" "$here"

status="$(cat "$work/status.txt" 2>/dev/null || echo none)"
out="$work/stdout.txt"
echo "--- program output"; grep "^CBN-TEST" "$out" | cut -c1-400
echo "--- standard error (first lines)"; head -5 "$work/stderr.txt"

check "exit status 0 after the window closed" test "$status" = 0
check "window title" grep -qx "CBN-TEST window title=Cobaltnest — Encrypted Mind Maps" "$out"
check "window size 1280x860" grep -qx "CBN-TEST window size=1280x860" "$out"
check "window centred on a 1920x1080 screen" grep -qx "CBN-TEST window position=320,110" "$out"
check "page from the app's scheme" grep -qx "CBN-TEST page uri=cbn://app/index.html" "$out"
check "save dialog proposed the decoded name and filter" \
  grep -qx "CBN-TEST save-dialog name=Roadmap – Q3.json filter=JSON|json" "$out"
check "exported bytes written where the dialog said" \
  test "$(cat "$work/out/picked.json" 2>/dev/null)" = '{"root":"Roadmap – Q3"}'
# The host's probe held the large save until its main loop had turned and
# answered the page's calls; a save run on the main loop waits for them in
# vain and shows zero.
check "the 20 MiB save ran off the main loop, which kept answering" \
  grep -qE "^CBN-TEST large-save thread=worker main_loop_turns=3 bridge_calls=[1-9]" "$out"
check "store wrote under XDG_DATA_HOME" test -d "$XDG_DATA_HOME/com.cobaltnest.desktop/local"
# Local storage holds the session tokens: nobody else may read the web view's folders.
for dir in "$XDG_DATA_HOME/com.cobaltnest.desktop/webview" "$XDG_CACHE_HOME/com.cobaltnest.desktop/webview"; do
  check "$dir is the user's alone" test "$(stat -c %a "$dir")" = 700
done
check "the web view wrote its local storage there" \
  bash -c 'find "$0" -path "*localstorage*" -type f | grep -q .' "$XDG_DATA_HOME/com.cobaltnest.desktop/webview"
check "a later start mended every folder and file left readable to others" \
  bash -c '! find "$0" "$1" ! -newer "$2" -perm /077 | grep .' "$XDG_DATA_HOME/com.cobaltnest.desktop/webview" \
  "$XDG_CACHE_HOME/com.cobaltnest.desktop/webview" "$work/before-mend"
check "a link no program opens is said so in a dialog" grep -q "CBN-TEST dialog-mapped kind=message" "$work/link.txt"

result="$(grep "^CBN-TEST result " "$out" | head -1 | cut -d' ' -f3-)"
check "the page script answered" test -n "$result"
python3 - "$result" "$work/out/picked.json" <<'PY' || fail=1
import json, sys
r = json.loads(sys.argv[1] or "{}")
picked = sys.argv[2]
ok = True
def expect(label, cond):
    global ok
    print(("ok   " if cond else "FAIL ") + label + ("" if cond else f"  ({json.dumps(r)[:2000]})"))
    ok = ok and cond
expect("bridge object present and frozen", r.get("bridge") == "object" and r.get("frozen") is True)
expect("the page channel is out of the page's reach", r.get("channel") == "undefined")
expect("bridge names the built-in service", r.get("serviceOrigin") == "http://127.0.0.1:8787")
expect("secure context", r["page"]["secure"] is True)
expect("list starts empty", r["firstList"] == {"ok": True, "value": []})
expect("vault created with an id", r["created"]["ok"] and len(r["created"]["value"]) == 36)
expect("list shows the new vault", r["secondList"]["ok"] and [v["id"] for v in r["secondList"]["value"]] == [r["created"]["value"]])
expect("number id refused", r["numberId"] == {"ok": False, "error":
    "invalid args `id` for command `get_local_vault_detail`: invalid type: integer `7`, expected a string"})
expect("unknown command", r["unknown"] == {"ok": False, "error": "Command no_such_command not found"})
expect("trailing blank is another name", r["trailingBlank"] == {"ok": False, "error": "Command list_local_vaults  not found"})
expect("blob round trip", r["blobSaved"] == {"ok": True, "value": None} and r["blobRead"] == {"ok": True, "value": [0, 1, 255]})
expect("blob saved from JSON text", r["textBlobSaved"] == {"ok": True, "value": None}
       and r["textBlobRead"] == {"ok": True, "value": [9, 8, 7]})
expect("byte array saved, read back as bytes", r["bytesSaved"] == {"ok": True, "value": None}
       and r["bytesRead"] == {"ok": True, "bytes": True, "value": [0, 10, 100, 255]})
expect("empty byte array saved, read back as no bytes", r["emptySaved"] == {"ok": True, "value": None}
       and r["emptyRead"] == {"ok": True, "bytes": True, "value": []})
expect("a reply that is no byte list comes as its value", r["listAsValue"]["ok"]
       and [v["id"] for v in r["listAsValue"]["value"]] == [r["created"]["value"]])
expect("a failed byte-list call fails with the store's text", r["blobMissing"] == {"ok": False,
       "error": "Not found: blob for vault no-such-vault"})
expect("a text with NUL characters beside a byte array stays that text", r["nulText"] == {"ok": False,
       "error": "Not found: vault a\u0000b"})
big = r["bigSave"]
expect("a 20 MiB save: the page's timer, frames and host calls went on meanwhile", big["ok"] is True
       and big["ticks"] > 0 and big["frames"] > 0 and big["pings"] > 0)
expect("the 20 MiB blob reads back", r["bigBlobBack"] == {"ok": True, "length": 20 * 1024 * 1024, "sevens": True})
expect("export answered the path", r["exported"] == {"ok": True, "value": picked})
expect("a call during the dialog waits for it", r["order"] == ["export", "list"])
expect("export body as JSON refused", r["exportAsJson"] == {"ok": False, "error": "export payload must be raw bytes"})
expect("ArrayBuffer export body accepted", r["exportBuffer"]["ok"] is True)
expect("zoom", r["zoom"] == {"ok": True} and r["badZoom"]["ok"] is False)
expect("clipboard without a picture", r["clipboard"] == {"ok": True, "value": None})
expect("web crypto", r["crypto"] == [186, 120, 22, 191])
expect("local storage", r["localStorage"] == "1")
expect("indexedDB", r["indexedDB"] == "opened")
expect("WebAssembly under the policy", r["wasm"] == 42)
expect("blob worker under the policy", r["worker"] == 42)
expect("injected inline script blocked", r["inlineScript"] is False)
expect("foreign origin blocked", r["foreignFetch"] == "blocked")
blocked = [v["blocked"] for v in r["violations"]]
expect("policy reported the foreign fetch, not the service", any("127.0.0.2" in b for b in blocked)
       and not any("127.0.0.1:8787" in b for b in blocked))
expect("the web app rendered", bool(r["rootText"]))
sys.exit(0 if ok else 1)
PY

origin="$(grep "^CBN-TEST result " "$work/origin.txt" | head -1 | cut -d' ' -f3-)"
check "the policy follows the host's settings, not the page's stored origin" python3 -c '
import json, sys
r = json.loads(sys.argv[1] or "{}")
v = r.get("violations", [])
blocked = lambda host: any(host in b for b in v)
sys.exit(0 if r.get("stored") == "http://127.0.0.3:9" and r.get("serviceOrigin") == "http://127.0.0.4:9"
         and blocked("127.0.0.3") and blocked("127.0.0.2")
         and not blocked("127.0.0.4") and not blocked("127.0.0.5") else 1)' "$origin"
check "the program stops at start without its page channel module" bash -c '
  mkdir -p "$2/alone" && cp "$1" "$2/alone/" && "$2/alone/$(basename "$1")" >/dev/null 2>"$2/alone.err"; code=$?
  [ "$code" = 101 ] && grep -q "the page channel.s module .*/alone/web-process/.* is missing" "$2/alone.err"' _ "$bin" "$work"
check "a wildcard object store is refused at start" bash -c '
  CBN_OBJECT_STORE_ORIGINS="https://*.example.org" CBN_DESKTOP_TEST_SCRIPT= "$1" >/dev/null 2>"$2"; code=$?
  [ "$code" = 101 ] && grep -q "CBN_OBJECT_STORE_ORIGINS is not an http or https origin" "$2"' _ "$bin" "$work/wildcard.err"

dialog="$(grep "^CBN-TEST result " "$work/dialog.txt" | head -1 | cut -d' ' -f3-)"
check "real save dialog asked before replacing" test -f "$work/confirm.txt"
# Each of the three dialogs (two save dialogs, the question) reported its closing.
check "every real dialog closed" test "$(grep -c "^CBN-TEST dialog-closed kind=" "$work/dialog.txt")" = 3
check "real save dialog replaced the file and answered its path" python3 -c '
import json, sys
r = json.loads(sys.argv[1] or "{}")
sys.exit(0 if r.get("replaced") == {"ok": True, "value": sys.argv[2]} else 1)' "$dialog" "$work/out/existing.txt"
check "replaced file holds the new bytes" test "$(cat "$work/out/existing.txt")" = new
check "cancelled real dialog answers null" python3 -c '
import json, sys
r = json.loads(sys.argv[1] or "{}")
sys.exit(0 if r.get("cancelled") == {"ok": True, "value": None} else 1)' "$dialog"
check "cancel wrote nothing" test ! -e "$work/out/other.txt"

# The screenshot shows the app, not a blank window.
if [ -f "$work/screenshot.png" ]; then
  colours="$(convert "$work/screenshot.png" -crop 1280x860+320+110 +repage -format %k info: 2>/dev/null || echo 0)"
  check "screenshot of the window is not uniform ($colours colours)" test "${colours:-0}" -gt 2
  # Bottom middle: the corners hold the version badge and the feedback button.
  bg="$(convert "$work/screenshot.png" -crop 8x8+956+948 +repage -scale 1x1! -format '%[hex:p{0,0}]' info: 2>/dev/null)"
  check "window background is #0f172a (saw #$bg)" test "${bg:0:6}" = "0F172A"
else
  check "screenshot taken" false
fi

# No display: the program fails at once with status 101.
env -u DISPLAY -u WAYLAND_DISPLAY CBN_DESKTOP_TEST_SCRIPT= "$bin" >"$work/nodisplay.out" 2>"$work/nodisplay.err"
code=$?
check "exit status 101 without a display (got $code)" test "$code" = 101
check "start-up error on standard error" grep -q "error while running Cobaltnest desktop" "$work/nodisplay.err"

exit $fail
