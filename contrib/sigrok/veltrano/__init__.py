# SPDX-License-Identifier: GPL-3.0-or-later
'''
The line signalling of a telephone trunk on four logic channels: the forward
a and b bits and the backward a and b bits, as veltrano watches them.

Under the signalling system chosen (1 R2 digital line signalling, 2 CL/OCL
with two bits, 3 TCL with two bits) it names every state with its LineCode,
its a-b pairs and the code table's meaning, and follows the calls: their
phases, the dialled digits of decadic trains, the metering pulses and the
findings (glitches, undefined codes, unexpected transitions, timing out of
the limits), each on a row of its own. Its rules are veltrano's analysis's
own tables, written into tables.py when veltrano is built.

A state is taken as a signal once it has stood for the glitch limit. The
decoder is not told where the data ends: a call still open at the end is
not reported, and the last state is interpreted only when it has stood that
long (session files written by veltrano-analyze hold it for a second).
'''

from .pd import Decoder
