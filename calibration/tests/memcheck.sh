#!/usr/bin/env bash
# Whole-job runs of the optimised program (whole_job.sh) with every start
# of the program under Valgrind's memcheck: a use of an uninitialised
# value, or a block no pointer reaches at the end, fails the run, and the
# report of each start that had one follows the run's own output. The
# program stops at its first such error: a run that has one need not
# take as long as a sound one. Where each uninitialised value was made
# costs about twice the time: MERETH_MEMCHECK_ORIGINS=1 adds it.
# usage: memcheck.sh MERETH WHOLE_JOB_CASE [ITS ARGUMENTS]
set -euo pipefail
mereth="$1"
shift
command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/packages.txt)"; exit 1; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
origins=no
[[ -n "${MERETH_MEMCHECK_ORIGINS:-}" ]] && origins=yes

# The program as whole_job.sh starts it, each start with its own report.
cat >"$logs/mereth" <<EOF
#!/usr/bin/env bash
exec valgrind --tool=memcheck --undef-value-errors=yes --track-origins=$origins \\
     --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \\
     --error-exitcode=99 --exit-on-first-error=yes --num-callers=30 --log-file="$logs/memcheck.%p.log" "$mereth" "\$@"
EOF
chmod +x "$logs/mereth"

status=0
bash "$here/whole_job.sh" "$logs/mereth" "$@" || status=$?
for report in "$logs"/memcheck.*.log; do
  [[ -e "$report" ]] || continue
  if ! grep -q "ERROR SUMMARY: 0 errors" "$report"; then
    echo "== memcheck of one start of the program:"
    cat "$report"
    status=1
  fi
done
exit "$status"
