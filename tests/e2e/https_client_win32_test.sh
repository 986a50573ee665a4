#!/usr/bin/env bash
# The HTTPS client on Windows (WinHTTP), under Wine, against agency-standin:
# the stand-in of the tax agency's service is a POSIX program, so this test
# starts the POSIX build's (TORVANE_STANDIN, else build/release/agency-standin
# in the source folder; without it the test says SKIPPED) with throw-away
# certificates, runs the unit tests' HttpsClientWin32Test with its port and
# certificates, and checks what the stand-in recorded.
# Arguments: see demo_installation_win32.sh.
source "$(dirname "$0")/demo_installation_win32.sh"

standin=${TORVANE_STANDIN:-$source/build/release/agency-standin}
[ -x "$standin" ] || {
  echo "https_client_win32: SKIPPED, no $standin (the POSIX build makes it)"
  exit 0
}
certificates=$work/certificates
bash "$source/tests/verifactu/make_standin_certificates.sh" "$certificates" prova
printf '2 unauthorized\n3 accept delay=5\n' >"$work/script"
"$standin" --certificate "$certificates/server.pem" --key "$certificates/server.key" \
  --client-ca "$certificates/ca.pem" --port-file "$work/port" --log "$work/log" \
  --script "$work/script" --wait 0 2>"$work/standin.err" &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || fail "the stand-in did not start: $(cat "$work/standin.err")"

TORVANE_STANDIN_PORT=$(cat "$work/port") \
  TORVANE_STANDIN_CERTIFICATES=$(windows_path "$certificates") \
  "${wine[@]}" "$unit_tests" --gtest_filter='HttpsClientWin32Test.*' </dev/null \
  >"$work/tests.out" 2>&1 || fail "$(cat "$work/tests.out")"
! grep -q '\[  SKIPPED \]' "$work/tests.out" || fail "the Windows test did not run: $(cat "$work/tests.out")"

kill -TERM "$standin_pid"
wait "$standin_pid" || fail "the stand-in did not end cleanly: $(cat "$work/standin.err")"
trap - EXIT
recorded=$(cut -f2 "$work/log" | tr '\n' ' ')
[ "$recorded" = "W-1 W-3 W-7 W-8 " ] || fail "the stand-in recorded: $recorded"
# W-7 and W-8 were posted by one client: on one kept connection.
connections=$(awk -F'\t' '$2 == "W-7" || $2 == "W-8" { print $9 }' "$work/log" | sort -u | wc -l)
[ "$connections" = 1 ] || fail "W-7 and W-8 came on $connections connections"
echo "https_client_win32: passed"
