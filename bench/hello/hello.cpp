// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a program's start-up: a C++ hello world built with the programs' own flags.
#include <iostream>

int main() { std::cout << "hello\n"; }
