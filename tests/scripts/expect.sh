# Sourced by the tests of the check scripts. expect NAME WANT GREP runs the
# checker ($checker) on the planted tree ($tree); WANT is pass or fail, and a
# failure's message must hold GREP. A case that goes otherwise sets failed=1.
failed=0
expect() {
  if sh "$checker" "$tree" >"$tmp/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$2" ] || { [ -n "${3:-}" ] && ! grep -qF -- "$3" "$tmp/out"; }; then
    echo "FAILED: $1: wanted $2${3:+ saying '$3'}, got $got:"
    cat "$tmp/out"
    failed=1
  else
    echo "ok: $1"
  fi
}
