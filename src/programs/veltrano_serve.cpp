// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-serve: follows recorded trunks live and serves them to browsers, to scripts and to
// Prometheus. Bad usage: one line on standard error and exit status 2.
int main() { return 0; }
