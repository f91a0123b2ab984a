// SPDX-License-Identifier: GPL-3.0-or-later
// A call's stable id: the same call gets the same id in every run and every program (analyze,
// serve, and the call records to come), so that calls from many runs and sites can be joined.
// It is made of what stays of a call whoever reads it: its trunk's stable name, the channel of
// a span it is on, and its seizure time as the outputs write a time (the input's local date and
// time with its six decimals, and its UTC offset where the input states one):
//
//   TRUNK/TIME         east/2026-12-23T14:58:46.123456+01:00    a line of its own
//   TRUNK/chNN/TIME    span-a/ch07/2026-12-23T14:58:46.123456   a channel of an E1 span
//
// TRUNK is the input's trunk (sources/inputs.h: a recording header's trunk line, else its path's
// name) as NameText gives it (quoted when it is not UTF-8), so an id is UTF-8 and readable. A
// log file's times have five decimals and no date; its ids are as stable as its times are.
#pragma once

#include <cstdint>
#include <string>

#include "formats/input_info.h"

namespace veltrano::analysis {

std::string CallId(const InputInfo& info, std::int64_t seizure);

}  // namespace veltrano::analysis
