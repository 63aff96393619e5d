/*
 * Draws the step counts of a summary as an SVG bar chart, scaled so that the largest count fills
 * the plot height. The bars stand in the order of the summary's list, at a fixed pitch, with no
 * gap for step values that are absent.
 */
#include "tools/qrxreport/render/step_histogram.h"

#include <algorithm>
#include <cstdio>

namespace qrxreport {
namespace {

// The pitch less the width leaves 8 units between neighbouring bars.
constexpr int kBarPitch = 30;
constexpr int kBarWidth = 22;
constexpr int kPlotHeight = 160;
constexpr int kTop = 18;     // room for the count above the tallest bar
constexpr int kBottom = 22;  // room for the step under the bars
constexpr int kLeft = 8;

std::string step_hex(uint8_t step) {
  char text[4];
  std::snprintf(text, sizeof(text), "%02X", unsigned{step});
  return text;
}

}  // namespace

std::string step_histogram_svg(const Summary& summary) {
  // Starting at 1 keeps the division below defined when there are no steps or all counts are zero.
  uint64_t most = 1;
  for (const StepCount& s : summary.steps) most = std::max(most, s.records);
  const size_t bars = summary.steps.size();
  // Room for at least 4 bars, so an empty chart is still 8 * 2 + 4 * 30 = 136 wide.
  const size_t width = kLeft * 2 + std::max<size_t>(bars, 4) * kBarPitch;
  std::string svg = "<svg class=\"step-histogram\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(kTop + kPlotHeight + kBottom) +
                    "\" role=\"img\">\n";
  for (size_t k = 0; k < bars; ++k) {
    const StepCount& s = summary.steps[k];
    // Multiplying first keeps the fraction: 5 records of at most 8 give 5 * 160 / 8 = 100. One
    // record of 200 rounds down to height 0, and the count above it still shows.
    const auto h = static_cast<int>(s.records * kPlotHeight / most);
    const int x = kLeft + static_cast<int>(k) * kBarPitch;
    // SVG's y grows downwards, so the top edge is the baseline less the height: 18 + 160 - 100 =
    // 78.
    const int y = kTop + kPlotHeight - h;
    const std::string centre = std::to_string(x + kBarWidth / 2);
    svg += "<rect class=\"step-bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" + std::to_string(h) +
           "\" data-step=\"" + std::to_string(s.step) + "\" data-count=\"" +
           std::to_string(s.records) + "\"><title>step " + step_hex(s.step) + ": " +
           std::to_string(s.records) + (s.records == 1 ? " record" : " records") +
           "</title></rect>\n";
    svg += "<text class=\"bar-count\" x=\"" + centre + "\" y=\"" + std::to_string(y - 4) +
           "\" text-anchor=\"middle\">" + std::to_string(s.records) + "</text>\n";
    svg += "<text class=\"bar-step\" x=\"" + centre + "\" y=\"" +
           std::to_string(kTop + kPlotHeight + 15) + "\" text-anchor=\"middle\">" +
           step_hex(s.step) + "</text>\n";
  }
  return svg + "</svg>\n";
}

}  // namespace qrxreport
