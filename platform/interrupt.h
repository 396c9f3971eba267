#pragma once
// Ctrl-C for command-line programs: instead of ending the process at once, the
// interruption sets a flag that the program's loops check, so that the program
// can stop the equipment and close its connection before it ends.

namespace platform {

// Routes Ctrl-C (SIGINT on POSIX, the console's Ctrl-C event on Windows) to the
// flag. Calling it again does nothing more.
void catch_interrupt();

// Whether Ctrl-C was pressed (or request_interrupt called) since the last clear.
bool interrupt_requested() noexcept;

// Sets the flag as Ctrl-C does; for tests and for a program that stops itself.
void request_interrupt() noexcept;

// Clears the flag.
void clear_interrupt() noexcept;

}  // namespace platform
