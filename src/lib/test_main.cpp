// The desktop program with the automated test's hooks (lib/test_mode.h).
// Only the tests and benchmarks run it; the program users run has none.
#include "lib/run.h"
#include "lib/test_mode.h"

int main() { cbn::desktop::run_with(&cbn::desktop::install_test_mode_if_requested); }
