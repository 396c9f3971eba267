// The consumer's program: it links the consumer's own shared library only,
// which holds the device library, and has it report.
#include "report.h"

int main(int argc, char** argv) { return report(argc, argv); }
