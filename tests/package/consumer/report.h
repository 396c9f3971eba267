#pragma once
// Makes the program's QCoreApplication, prints the device library's version, how
// a one-second scan went and whether the picture stream can open a socket; 0.
int report(int argc, char** argv);
