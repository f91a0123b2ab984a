// SPDX-License-Identifier: GPL-3.0-or-later
// The few values that signal handlers share with the keyboard. A handler may only set a flag and
// write to a pipe; the keyboard reads the flags on every poll (one load, no system call) and waits
// on the pipe together with its input, so that a request to end wakes a keyboard that is waiting.
#pragma once

#include <csignal>

namespace veltrano {

// Set when input may have arrived at the terminal, or when an ending was requested.
extern volatile std::sig_atomic_t g_keyboard_attention;
// Set when the process was asked to end from outside (SIGTERM, SIGHUP, SIGINT).
extern volatile std::sig_atomic_t g_termination_requested;
// Set when the process goes on after a stop (SIGCONT): whatever was written to the terminal
// meanwhile must go, so the keyboard has the screen drawn anew from display memory.
extern volatile std::sig_atomic_t g_redraw_requested;

// Creates the wake-up pipe (once, at start, before any handler is installed).
void InitAttention();
// The read end of the wake-up pipe, for poll(); -1 before InitAttention.
int AttentionWakeupFd();
// Async-signal-safe: sets g_keyboard_attention and wakes a waiting keyboard.
void RaiseAttentionFromSignal();
// Empties the wake-up pipe (after the keyboard has seen the attention).
void DrainAttentionWakeup();
// The terminal whose input the keyboard reads (-1: none), so that a source waiting for its inputs
// also wakes for a key, even before the key's signal has come. The terminal keyboard registers
// its descriptor for as long as it lives.
void SetAttentionInputFd(int fd);
int AttentionInputFd();

}  // namespace veltrano
