/*
 * Calls run() and exits with status 0 when it returns.
 */
#include "lib/run.h"

int main() { cbn::desktop::run(); }
