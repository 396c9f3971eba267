// The program's entry: everything it does at start and at its end is
// run_program's (app/ui/shell/program.h), so the start-up benchmark and the tests run
// the very same sequence.
#include "app/ui/shell/program.h"

int main(int argc, char** argv) { return pivotta::run_program(argc, argv); }
