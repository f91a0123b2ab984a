// SPDX-License-Identifier: GPL-3.0-or-later
// The timing diagram drawn with cairo. From top to bottom: the title, the calls (when there are
// several), the findings' markers, the digits and metering pulses, the four lanes, the band of
// phases, the time axis, a key and the findings' texts. Every label goes through the LabelSpace
// of its row, so a label that does not fit is left out rather than drawn over another.
#include "diagram/renderer.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagram/captions.h"
#include "diagram/label_space.h"
#include "diagram/lanes.h"
#include "diagram/layout.h"
#include "diagram/palette.h"
#include "diagram/time_map.h"

namespace veltrano::diagram {
namespace {

// ---- Drawing helpers ----
class Pen {
 public:
  // Turns a finished Picture into the bytes of an SVG, PDF or PNG image. RenderPicture settles the
  // size, opens the cairo surface for the format and hands a context to Draw, which plans the
  // layout, the time map and the grid's step before the row functions paint with them. The row
  // functions share one cairo context through Pen, so colour, font, line width and dash stay as
  // the last call left them, and each function sets what it needs. Planning has to come first
  // because the key's row count depends on text widths and feeds into the layout.
  explicit Pen(cairo_t* cr) : cr_(cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
  }
  cairo_t* cr() const { return cr_; }

  void Colour(const diagram::Colour& c, double alpha = 1.0) const {
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, alpha);
  }
  void Font(double size, bool bold = false) const {
    cairo_select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
  }
  // This is the advance, the distance to where the next text would start, and not the width of the
  // ink. It depends on the font last set, so Font has to be called before measuring.
  double TextWidth(const std::string& text) const {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    return extents.x_advance;
  }
  // Text with its left end at x and its baseline at y.
  void Text(double x, double y, const std::string& text) const {
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, text.c_str());
  }
  void Line(double x1, double y1, double x2, double y2, double width) const {
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
  }
  void Fill(double left, double top, double width, double height) const {
    cairo_rectangle(cr_, left, top, width, height);
    cairo_fill(cr_);
  }

  // A label centred on x in a row, drawn only when its box is free: true when drawn.
  bool CentredLabel(LabelSpace& space, double x, double top, double baseline,
                    const std::string& text) const {
    const double width = TextWidth(text);
    // The box reaches 4 units below the baseline to leave room for descenders.
    const Box box{x - width / 2, x + width / 2, top, baseline + 4};
    // A label that gets its box keeps later labels out of it, so the order of the calls decides
    // which of two colliding labels is drawn.
    if (!space.Take(box)) return false;
    Text(box.left, baseline, text);
    return true;
  }

  // The text cut with an ellipsis to fit `width`.
  std::string Fitted(const std::string& text, double width) const {
    if (TextWidth(text) <= width) return text;
    std::string cut = text;
    while (!cut.empty()) {
      cut.pop_back();
      while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
        cut.pop_back();  // never split a UTF-8 sequence
      }
      if (TextWidth(cut + "…") <= width) return cut + "…";
    }
    // Not even the ellipsis alone fits, so the caller draws nothing.
    return "";
  }

 private:
  cairo_t* cr_;
};

// ---- The rows ----
void DrawTitle(const Pen& pen, const Picture& picture, const Layout& layout) {
  const PictureTitle& title = picture.title;
  const double right = layout.width - kMargin;
  pen.Colour(kText);
  pen.Font(kTitleFontSize, true);
  const std::string span = "span " + FormatDuration(picture.to - picture.from);
  pen.Font(kTextFontSize);
  // The span is measured before the file name is drawn, because its width limits how much of the
  // name fits to its left.
  const double span_width = pen.TextWidth(span);
  pen.Colour(kQuietText);
  pen.Text(right - span_width, kMargin + kTitleFontSize, span);

  pen.Colour(kText);
  pen.Font(kTitleFontSize, true);
  pen.Text(kMargin, kMargin + kTitleFontSize,
           pen.Fitted(title.file, right - span_width - 2 * kLabelGap - kMargin));

  const std::string line = TitleLine(picture);
  pen.Font(kLaneFontSize);
  pen.Text(kMargin, kMargin + kTitleFontSize + 22, pen.Fitted(line, right - kMargin));
}

// The picture's codes as runs: the code from each change to the next.
struct CodeRun {
  Micros start;
  Micros end;
  LineCode code;
};
std::vector<CodeRun> CodeRuns(const Picture& picture) {
  std::vector<CodeRun> runs;
  Micros start = picture.from;
  LineCode code = picture.initial_code;
  for (const LaneChange& change : picture.changes) {
    if (change.time < picture.from || change.time > picture.to) continue;
    // Of several changes at one moment only the last code gets a run. With the picture starting at
    // 0 and two changes at 4, the runs are 0 to 4 with the initial code and 4 onwards with the
    // second change's code.
    if (change.time > start) runs.push_back({start, change.time, code});
    start = change.time;
    code = change.code;
  }
  // This run is added even when it has no length, so the result is never empty and callers may use
  // front(). A change exactly at the picture's end gets a run from there to there, which still
  // draws its edge.
  runs.push_back({start, std::max(start, picture.to), code});
  return runs;
}

// Cairo's y grows downwards, so the high level has the smaller y. In a lane 40 high with a swing
// of 0.5 the pad is 10, which puts high at 10 and low at 30 below the lane's top.
double LaneY(const Layout& layout, int lane, int level) {
  const double top = layout.lanes_top + lane * layout.lane_height;
  const double pad = layout.lane_height * (1 - kLaneSwing) / 2;
  return level ? top + pad : top + layout.lane_height - pad;
}

void DrawGrid(const Pen& pen, const TimeMap& map, const TickStep& step, const Layout& layout) {
  const double bottom = layout.lanes_top + kLaneCount * layout.lane_height;
  pen.Colour(kGrid);
  for (const TimeSegment& segment : map.Segments()) {
    if (segment.shortened) continue;
    // The division rounds up to the first multiple of the step in the segment: a start of 1250000
    // with a step of 500000 gives 1500000.
    for (Micros t = (segment.start + step.step - 1) / step.step * step.step; t <= segment.end;
         t += step.step) {
      // The added half puts the centre of a stroke one unit wide in the middle of a pixel column,
      // so it stays sharp: 120.3 becomes 120.5.
      const double x = std::round(map.X(t)) + 0.5;
      pen.Line(x, layout.lanes_top, x, bottom, 1);
    }
  }
}

void DrawLanes(const Pen& pen, const Picture& picture, const TimeMap& map, const Layout& layout) {
  const std::vector<CodeRun> runs = CodeRuns(picture);
  for (int lane = 0; lane < kLaneCount; ++lane) {
    const LaneBit& bit = kLaneBits[lane];
    const Colour& colour = LaneColour(bit.lane);
    const double top = layout.lanes_top + lane * layout.lane_height;

    pen.Colour(kText);
    pen.Font(kLaneFontSize, true);
    pen.Text(kMargin, top + layout.lane_height / 2 + 1, std::string(bit.short_name));
    if (layout.lane_height >= kSmallestLaneHeight) {  // tighter lanes: the short names only
      pen.Colour(kQuietText);
      pen.Font(kSmallFontSize);
      pen.Text(kMargin, top + layout.lane_height / 2 + 14, std::string(bit.long_name));
    }

    // The high stretches tinted, then the waveform over them.
    pen.Colour(colour, kLaneFillAlpha);
    for (const CodeRun& run : runs) {
      if (!LaneLevel(run.code, bit.lane)) continue;
      const double x1 = map.X(run.start);
      const double x2 = map.X(run.end);
      // The tint covers just the swing between the two levels and leaves the lane's padding free.
      pen.Fill(x1, LaneY(layout, lane, 1), x2 - x1,
               LaneY(layout, lane, 0) - LaneY(layout, lane, 1));
    }
    pen.Colour(colour);
    cairo_set_line_width(pen.cr(), 1.6);
    cairo_set_line_join(pen.cr(), CAIRO_LINE_JOIN_MITER);
    // Starting at the first run's own level keeps the loop from drawing a vertical edge at the
    // left end.
    int level = LaneLevel(runs.front().code, bit.lane);
    cairo_move_to(pen.cr(), map.X(runs.front().start), LaneY(layout, lane, level));
    for (const CodeRun& run : runs) {
      const int next = LaneLevel(run.code, bit.lane);
      const double x = map.X(run.start);
      // The vertical edge is drawn only where this lane's level differs, since a change of code
      // may leave the lane as it was. The lane is one path stroked once, so its corners are
      // joined.
      if (next != level) cairo_line_to(pen.cr(), x, LaneY(layout, lane, next));
      level = next;
      cairo_line_to(pen.cr(), map.X(run.end), LaneY(layout, lane, level));
    }
    cairo_stroke(pen.cr());
  }
}

void DrawPhaseBand(const Pen& pen, const Picture& picture, const PhasePalette& palette,
                   const TimeMap& map, const Layout& layout) {
  // A negative position means that the layout has no such row; the marks, calls and findings use
  // the same convention.
  if (layout.phase_band < 0) return;
  LabelSpace space(layout.x_start, layout.x_end, 0);
  const double top = layout.phase_band + 3;
  const double height = kPhaseBandHeight - 6;
  pen.Font(kTextFontSize);
  for (const PhaseSpan& phase : picture.phases) {
    const double x1 = map.X(std::max(phase.start, picture.from));
    const double x2 = map.X(std::min(phase.end, picture.to));
    if (x2 <= x1) continue;
    pen.Colour(palette.Of(phase.name));
    pen.Fill(x1, top, x2 - x1, height);
    pen.Colour(kBackground);
    pen.Line(x1 + 0.5, top, x1 + 0.5, top + height, 1);  // where one phase meets the next
    const double width = pen.TextWidth(phase.name);
    // The name needs a gap on both sides within its own span, or the span stays a plain block of
    // colour that the key explains.
    if (width + 2 * kLabelGap <= x2 - x1) {
      pen.Colour(kText);
      pen.CentredLabel(space, (x1 + x2) / 2, top, top + height - 5, phase.name);
    }
  }
}

// A bracket under a label: a line from x1 to x2 with short ends turned down.
void Bracket(const Pen& pen, double x1, double x2, double y) {
  cairo_set_line_width(pen.cr(), 1.2);
  cairo_move_to(pen.cr(), x1, y + 4);
  cairo_line_to(pen.cr(), x1, y);
  cairo_line_to(pen.cr(), x2, y);
  cairo_line_to(pen.cr(), x2, y + 4);
  cairo_stroke(pen.cr());
}

void DrawMarks(const Pen& pen, const Picture& picture, const TimeMap& map, const Layout& layout) {
  if (layout.mark_row < 0) return;
  LabelSpace space(layout.x_start, layout.x_end, 3);
  const double bracket_y = layout.mark_row + kMarkRowHeight - 5;
  const double baseline = bracket_y - 4;
  pen.Font(kLaneFontSize, true);
  pen.Colour(kDigit);
  for (const DigitMark& digit : picture.digits) {
    const double x1 = map.X(digit.start);
    const double x2 = map.X(digit.end);
    // The bracket is drawn even when the label finds no room, so a crowded row still shows where
    // each pulse train lies.
    Bracket(pen, x1, x2, bracket_y);
    pen.CentredLabel(space, (x1 + x2) / 2, layout.mark_row, baseline, digit.digit);
  }
  // The metering labels use the same LabelSpace as the digits and come second, so a digit wins
  // where both want the same place.
  pen.Font(kTextFontSize);
  pen.Colour(kMetering);
  for (const MeteringMark& pulse : picture.metering) {
    const double x1 = map.X(pulse.start);
    const double x2 = map.X(pulse.end);
    Bracket(pen, x1, x2, bracket_y);
    pen.CentredLabel(space, (x1 + x2) / 2, layout.mark_row, baseline,
                     "M" + std::to_string(pulse.count));
  }
}

void DrawCalls(const Pen& pen, const Picture& picture, const TimeMap& map, const Layout& layout) {
  if (layout.call_row < 0) return;
  LabelSpace space(layout.x_start, layout.x_end, 3);
  pen.Font(kTextFontSize);
  pen.Colour(kCall);
  for (const CallMark& call : picture.calls) {
    const double x1 = map.X(call.start);
    const double x2 = map.X(call.end);
    Bracket(pen, x1, x2, layout.call_row + kCallRowHeight - 5);
    pen.CentredLabel(space, (x1 + x2) / 2, layout.call_row, layout.call_row + kCallRowHeight - 9,
                     "call " + std::to_string(call.number));
  }
}

std::string FindingTag(std::size_t index) { return "!" + std::to_string(index + 1); }

void DrawFindings(const Pen& pen, const Picture& picture, const TimeMap& map,
                  const Layout& layout) {
  if (layout.finding_row < 0) return;
  LabelSpace space(layout.x_start - kLaneLabelWidth / 2, layout.width, 2);
  const double line_top = layout.finding_row + kFindingRowHeight - 2;
  // The marker runs through the phase band when there is one, and otherwise stops at the axis.
  const double line_bottom =
      layout.phase_band >= 0 ? layout.phase_band + kPhaseBandHeight : layout.axis;
  const double dashes[] = {4, 3};
  pen.Font(kSmallFontSize, true);
  for (std::size_t i = 0; i < picture.findings.size(); ++i) {
    const double x = map.X(picture.findings[i].time);
    // The colour is set again for each finding, because drawing the previous tag's text left the
    // background colour in place.
    pen.Colour(kFinding);
    cairo_set_dash(pen.cr(), dashes, 2, 0);
    pen.Line(x, line_top, x, line_bottom, 1.2);
    // The dash pattern stays in the context, so without this reset the later strokes would be
    // dashed as well.
    cairo_set_dash(pen.cr(), nullptr, 0, 0);
    // The number comes from the finding's position in the list, as in DrawLegend. A tag left out
    // for want of room therefore does not shift the numbers after it.
    const std::string tag = FindingTag(i);
    const double width = pen.TextWidth(tag) + 6;
    const Box box{x - width / 2, x + width / 2, layout.finding_row + 3, line_top};
    // The dashed line is already drawn by now, so a finding without room for its tag still shows
    // its moment.
    if (!space.Take(box)) continue;
    pen.Fill(box.left, box.top, width, box.bottom - box.top);
    pen.Colour(kBackground);
    pen.Text(box.left + 3, box.bottom - 4, tag);
  }
}

// Two slanted strokes across a line at x with a gap between them: the time goes on longer here
// than it is drawn.
void BreakMark(const Pen& pen, double x, double y, double half_height) {
  // Painting the background first wipes out whatever was drawn here, which makes the gap between
  // the strokes. This works only on lines drawn before the call.
  pen.Colour(kBackground);
  pen.Fill(x - kBreakMarkHalf + 1, y - half_height, 2 * kBreakMarkHalf - 2, 2 * half_height);
  pen.Colour(kBreak);
  cairo_set_line_width(pen.cr(), 1.3);
  // Both strokes lean 3 units to the right on their way up. With a half width of 5, one goes from
  // x - 5 to x - 2 and the other from x + 2 to x + 5.
  for (double offset : {-kBreakMarkHalf, kBreakMarkHalf - 3}) {
    cairo_move_to(pen.cr(), x + offset, y + half_height);
    cairo_line_to(pen.cr(), x + offset + 3, y - half_height);
  }
  cairo_stroke(pen.cr());
}

void DrawBreaks(const Pen& pen, const TimeMap& map, const Layout& layout) {
  const double dots[] = {1, 3};
  for (const TimeSegment& segment : map.Segments()) {
    if (!segment.shortened) continue;
    const double x = std::round((segment.x_start + segment.x_end) / 2);
    pen.Colour(kBreak, 0.6);
    cairo_set_dash(pen.cr(), dots, 2, 0);
    pen.Line(x + 0.5, layout.lanes_top, x + 0.5, layout.axis, 1);
    cairo_set_dash(pen.cr(), nullptr, 0, 0);
    for (int lane = 0; lane < kLaneCount; ++lane) {
      // The mark is centred on the lane and reaches 3 units past the swing on each side, so it
      // cuts the waveform at either level. For a lane 40 high with a swing of 0.5 that is 13 units
      // each way against the waveform's 10.
      BreakMark(pen, x, layout.lanes_top + (lane + 0.5) * layout.lane_height,
                layout.lane_height * kLaneSwing / 2 + 3);
    }
    BreakMark(pen, x, layout.axis, 6);
  }
}

void DrawAxis(const Pen& pen, const Picture& picture, const TimeMap& map, const TickStep& step,
              const Layout& layout) {
  pen.Colour(kAxis);
  pen.Line(layout.x_start, layout.axis + 0.5, layout.x_end, layout.axis + 0.5, 1);
  // The three loops below share this space, so the order in which they run is the order of
  // precedence among the labels.
  LabelSpace space(kMargin, layout.width - kMargin, kLabelGap);
  const double baseline = layout.axis + kTickLength + kTextFontSize + 3;
  const double second_line = baseline + kTextFontSize + 2;

  // First the moments that carry the call (its seizure, answer and clears) to the millisecond;
  // then, where a stretch drawn to scale begins (at a change), its time of day as exactly; then the
  // grid's labels where they fit; the shortened stretches say how long they are, and a picture over
  // midnight shows its dates under the times.
  pen.Font(kTextFontSize);
  for (const AxisCaption& boundary : PhaseBoundaries(picture)) {
    const double x = std::round(map.X(boundary.time)) + 0.5;
    const double width = pen.TextWidth(boundary.text);
    // Near the margins the label slides inwards while its tick stays at the exact moment, so the
    // two need not be centred on each other.
    const double left = std::clamp(x - width / 2, kMargin, layout.width - kMargin - width);
    // Without room for the label, the heavier tick is left out with it.
    if (!space.Take({left, left + width, layout.axis, baseline + 4})) continue;
    pen.Colour(kText);
    pen.Line(x, layout.axis, x, layout.axis + kTickLength + 2, 1.4);
    pen.Text(left, baseline, boundary.text);
  }
  for (const TimeSegment& segment : map.Segments()) {
    if (segment.shortened) continue;
    const std::string text =
        RoundedTimeText(segment.start, std::max(step.decimals, kBoundaryDecimals));
    pen.Colour(kText);
    // This tick is drawn whether or not its label finds room.
    pen.Line(segment.x_start + 0.5, layout.axis, segment.x_start + 0.5,
             layout.axis + kTickLength + 2, 1.4);
    const double width = pen.TextWidth(text);
    const double left = std::max(kMargin, segment.x_start - width / 2);
    if (space.Take({left, left + width, layout.axis, baseline + 4})) pen.Text(left, baseline, text);
  }
  for (const TimeSegment& segment : map.Segments()) {
    if (segment.shortened) continue;
    for (Micros t = (segment.start + step.step - 1) / step.step * step.step; t <= segment.end;
         t += step.step) {
      const double x = std::round(map.X(t)) + 0.5;
      pen.Colour(kAxis);
      // The rounding matches DrawGrid, so each tick meets the foot of its grid line.
      pen.Line(x, layout.axis, x, layout.axis + kTickLength, 1);
      pen.CentredLabel(space, x, layout.axis, baseline, RoundedTimeText(t, step.decimals));
    }
  }
  // The second line of text has a space of its own, so nothing in the first line can crowd it out.
  // Dates are placed before the lengths of the shortened stretches and win where they collide.
  LabelSpace second(kMargin, layout.width - kMargin, kLabelGap);
  pen.Font(kSmallFontSize, true);
  pen.Colour(kText);
  for (const AxisCaption& date : AxisDates(picture)) {
    const double width = pen.TextWidth(date.text);
    const double left =
        std::clamp(map.X(date.time) - width / 2, kMargin, layout.width - kMargin - width);
    if (second.Take({left, left + width, baseline + 4, second_line + 3})) {
      pen.Text(left, second_line, date.text);
    }
  }
  pen.Font(kSmallFontSize);
  pen.Colour(kBreak);
  for (const TimeSegment& segment : map.Segments()) {
    if (!segment.shortened) continue;
    // The length is the real time between the segment's ends, not the time its drawn width would
    // suggest.
    pen.CentredLabel(second, (segment.x_start + segment.x_end) / 2, baseline + 4, second_line,
                     "+" + FormatDuration(segment.end - segment.start));
  }
}

// The key: the grid's step, the break mark, then a swatch per phase, digit, metering, finding;
// wrapped onto as many rows as it needs.
struct KeyItem {
  std::string text;
  // Both pointers refer to colours owned elsewhere. The swatch of a phase points into the palette,
  // which has to outlive the items.
  const Colour* swatch;  // none for a text only
  const Colour* text_colour;
};
std::vector<KeyItem> KeyItems(const Picture& picture, const PhasePalette& palette,
                              const TickStep& step) {
  // These two items are present in every key, so the list is never empty.
  std::vector<KeyItem> items = {
      {"grid " + FormatDuration(step.step), nullptr, &kQuietText},
      {"dotted break: a still stretch drawn shorter", nullptr, &kQuietText},
  };
  for (const std::string& name : palette.Names())
    items.push_back({name, &palette.Of(name), &kText});
  if (!picture.digits.empty()) items.push_back({"digit", &kDigit, &kText});
  if (!picture.metering.empty()) items.push_back({"metering pulse", &kMetering, &kText});
  if (!picture.findings.empty()) items.push_back({"finding", &kFinding, &kText});
  return items;
}
constexpr double kSwatchWidth = 14;
// The widths are measured in the font set here, which stays set afterwards; DrawKey measures and
// draws its texts in it.
std::vector<int> KeyRows(const Pen& pen, const std::vector<KeyItem>& items, double width) {
  pen.Font(kTextFontSize);
  std::vector<double> widths;
  for (const KeyItem& item : items) {
    widths.push_back((item.swatch ? kSwatchWidth : 0) + pen.TextWidth(item.text));
  }
  return KeyRowOf(widths, width - 2 * kMargin);
}

void DrawKey(const Pen& pen, const std::vector<KeyItem>& items, const Layout& layout) {
  const std::vector<int> rows = KeyRows(pen, items, layout.width);
  double x = kMargin;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A new row starts again at the left margin.
    if (i > 0 && rows[i] != rows[i - 1]) x = kMargin;
    const double baseline = layout.key_row + 15 + rows[i] * kKeyLineHeight;
    const KeyItem& item = items[i];
    const double swatch_width = item.swatch ? kSwatchWidth : 0;
    if (item.swatch) {
      pen.Colour(*item.swatch);
      // The square is 10 wide within the 14 reserved for it, which leaves 4 before the text.
      pen.Fill(x, baseline - 10, 10, 10);
    }
    pen.Colour(*item.text_colour);
    pen.Text(x + swatch_width, baseline, item.text);
    x += swatch_width + pen.TextWidth(item.text) + kKeyItemGap;
  }
}

void DrawLegend(const Pen& pen, const Picture& picture, const Layout& layout) {
  // With no lines the subtraction below would give -1, which turns into a huge count when made
  // unsigned.
  if (layout.legend_lines == 0) return;
  const double right = layout.width - kMargin;
  double y = layout.legend + kTextFontSize;
  pen.Font(kTextFontSize, true);
  pen.Colour(kFinding);
  pen.Text(kMargin, y, "Findings");
  // One of the lines is taken by the heading.
  const std::size_t shown = static_cast<std::size_t>(layout.legend_lines - 1);
  for (std::size_t i = 0; i < picture.findings.size() && i < shown; ++i) {
    y += kLegendLineHeight;
    const FindingMark& finding = picture.findings[i];
    // When findings are left over, the last line sums them up instead of showing its own. With 10
    // findings and 5 lines there are 4 rows: three findings, then "… and 7 more findings", which
    // counts the fourth to the tenth.
    const bool last_room = i + 1 == shown && shown < picture.findings.size();
    pen.Font(kTextFontSize, true);
    pen.Colour(kFinding);
    pen.Text(kMargin, y, FindingTag(i));
    pen.Font(kTextFontSize);
    pen.Colour(kText);
    const std::string text =
        last_room ? "… and " + std::to_string(picture.findings.size() - i) + " more findings"
                  : RoundedTimeText(finding.time, 3) + "   " + finding.text;
    pen.Text(kMargin + 40, y, pen.Fitted(text, right - kMargin - 40));
  }
}

// The time map and the grid's step of a picture drawn between x_start and x_end.
struct Axis {
  TimeMap map;
  TickStep step;
};
Axis PlanAxis(const Pen& pen, const Picture& picture, const Layout& layout) {
  // The two ends go in first, so the list is not in order of time. The strict comparisons below
  // keep a change that falls on an end from being added a second time.
  std::vector<Micros> moments = {picture.from, picture.to};
  for (const LaneChange& change : picture.changes) {
    if (change.time > picture.from && change.time < picture.to) moments.push_back(change.time);
  }
  TimeMap map = TimeMap::Fit(moments, layout.x_start, layout.x_end);
  pen.Font(kTextFontSize);
  // A sample time of day gives the room a tick label needs; with three gaps added, it sets how far
  // apart the ticks must be for the step to be chosen.
  const double label_width = pen.TextWidth(TimeOfDayText(0, 4));
  const TickStep step = ChooseTickStep(map.Scale(), label_width + 3 * kLabelGap);
  return {std::move(map), step};
}

// The rows the key of the picture takes at a width.
int KeyRowCount(const Pen& pen, const Picture& picture, const PhasePalette& palette, int width) {
  // The layout needs the key's row count, and the key needs the grid's step. PlanAxis breaks this
  // circle by reading only x_start and x_end from the layout, so one planned at the smallest
  // height will do.
  const Axis axis = PlanAxis(pen, picture, PlanLayout(picture, width, kSmallestImage.height));
  const std::vector<int> rows = KeyRows(pen, KeyItems(picture, palette, axis.step), width);
  // Rows are numbered from 0, so a last item in row 2 means three rows.
  return rows.empty() ? 1 : rows.back() + 1;
}

void Draw(cairo_t* cr, const Picture& picture, ImageSize size) {
  const Pen pen(cr);
  const PhasePalette palette(picture.phases);
  const Layout layout =
      PlanLayout(picture, size.width, size.height, KeyRowCount(pen, picture, palette, size.width));
  // The background goes down first because it covers the whole image.
  pen.Colour(kBackground);
  pen.Fill(0, 0, layout.width, layout.height);
  const auto [map, step] = PlanAxis(pen, picture, layout);

  DrawTitle(pen, picture, layout);
  // Later calls paint over earlier ones. The grid has to come before the lanes so that the
  // waveforms lie on top, and the breaks after the lanes because they wipe out pieces of the
  // waveforms.
  DrawGrid(pen, map, step, layout);
  DrawLanes(pen, picture, map, layout);
  DrawPhaseBand(pen, picture, palette, map, layout);
  DrawBreaks(pen, map, layout);
  DrawCalls(pen, picture, map, layout);
  DrawMarks(pen, picture, map, layout);
  DrawFindings(pen, picture, map, layout);
  DrawAxis(pen, picture, map, step, layout);
  DrawKey(pen, KeyItems(picture, palette, step), layout);
  DrawLegend(pen, picture, layout);
}

// Cairo calls this with one chunk after another, and `closure` is the string that collects them.
// The length is passed along, so zero bytes in the data are kept.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Cairo objects remember their first error and ignore later drawing, so one check after a series
// of calls is enough to catch a failure in any of them.
void Check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw RenderError(std::string("cairo: ") + cairo_status_to_string(status));
  }
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

}  // namespace

ImageSize AutomaticSize(const Picture& picture) {
  // The width starts from half the smallest, so the first changes add nothing visible. If the
  // smallest were 1000 and each change added 10, then 20 changes would give 700, raised to 1000,
  // and 80 would give 1300.
  const double width = std::clamp(
      kSmallestAutoWidth * 0.5 + kAutoWidthPerChange * static_cast<double>(picture.changes.size()),
      kSmallestAutoWidth, kLargestAutoWidth);
  // The key's rows at that width, measured on a scratch surface.
  const Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1),
                        cairo_surface_destroy);
  // Text can be measured only through a context, and a context needs a surface, even though
  // nothing is drawn on this one.
  const Context cr(cairo_create(scratch.get()), cairo_destroy);
  // The temporary Pen and palette live until the call returns, which is as long as the key items
  // point into the palette. The width is cut to whole units just as in the result below.
  const int key_rows =
      KeyRowCount(Pen(cr.get()), picture, PhasePalette(picture.phases), static_cast<int>(width));
  const double height = FixedHeight(picture, key_rows) + kLaneCount * kDefaultLaneHeight +
                        LegendLinesWanted(picture) * kLegendLineHeight;
  return {static_cast<int>(width),
          std::min(static_cast<int>(std::ceil(height)), kLargestImage.height)};
}

std::string RenderPicture(const Picture& picture, ImageFormat format, ImageSize size) {
  const ImageSize automatic = AutomaticSize(picture);
  // A side given as zero asks for the automatic value; a side the caller has set is kept.
  if (size.width == 0) size.width = automatic.width;
  if (size.height == 0) size.height = automatic.height;

  // Declared before the surface so that it is destroyed after it: when an exception leaves this
  // function, a surface closing its document may still write here.
  std::string bytes;
  Surface surface(nullptr, cairo_surface_destroy);
  switch (format) {
    case ImageFormat::kSvg:
      surface.reset(
          cairo_svg_surface_create_for_stream(AppendBytes, &bytes, size.width, size.height));
      cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
      break;
    case ImageFormat::kPdf:
      // A PDF surface counts in points, 72 to the inch, so a width of 720 makes a page 10 inches
      // wide.
      surface.reset(
          cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, size.width, size.height));
      break;
    case ImageFormat::kPng:
      // An image surface has no stream; its pixels reach `bytes` only through the PNG writer
      // further down.
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
      break;
  }
  // Cairo reports a failed creation through the surface's status and not through a null pointer,
  // so this test comes before anything is drawn.
  Check(cairo_surface_status(surface.get()));
  {
    // The context holds a reference to the surface, and this block releases it before the surface
    // is finished.
    Context cr(cairo_create(surface.get()), cairo_destroy);
    Draw(cr.get(), picture, size);
    Check(cairo_status(cr.get()));
  }
  if (format == ImageFormat::kPng) {
    Check(cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &bytes));
  }
  // The vector formats write the rest of their document here, so `bytes` is complete only after
  // this call. It also keeps the surface's destructor from writing once the string has been
  // returned.
  cairo_surface_finish(surface.get());
  // Errors from that last write show up only now, so the earlier checks do not replace this one.
  Check(cairo_surface_status(surface.get()));
  return bytes;
}

}  // namespace veltrano::diagram
