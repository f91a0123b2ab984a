// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagram/renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "diagram/designed_calls.h"
#include "diagram/layout.h"
#include "diagram/tools.h"

namespace veltrano::diagram {
namespace {

using testing::DesignedDecadicCall;
using testing::DesignedR2Call;

// The width and height in a PNG's header chunk, or zeros when it is not a PNG.
ImageSize PngSize(const std::string& png) {
  // The hex escape ends at P, which is no hex digit, so the literal is the eight signature bytes.
  static const std::string kSignature = "\x89PNG\r\n\x1a\n";
  // 24 bytes cover the signature (8), the chunk's length (4), its type (4), the width (4) and the
  // height (4). The length is tested first because the later reads index up to byte 23 unchecked.
  if (png.size() < 24 || png.compare(0, kSignature.size(), kSignature) != 0 ||
      png.compare(12, 4, "IHDR") != 0) {
    return {};
  }
  // PNG stores its numbers with the highest byte first: 00 00 05 78 gives 5 * 256 + 120 = 1400.
  // Without the cast a byte such as B0 could be sign-extended, where char is signed, and spoil the
  // higher bits.
  const auto be32 = [&png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return static_cast<int>(value);
  };
  return {be32(16), be32(20)};
}

// Letter case is ignored, a dot in a folder name does not count as the extension, and a bare "svg"
// without a dot names no format.
TEST(RendererTest, TheFileExtensionChoosesTheFormatAndSizesParse) {
  EXPECT_EQ(ImageFormatOfPath("call.svg"), ImageFormat::kSvg);
  EXPECT_EQ(ImageFormatOfPath("/tmp/a.b/CALL.PNG"), ImageFormat::kPng);
  EXPECT_EQ(ImageFormatOfPath("x.Pdf"), ImageFormat::kPdf);
  EXPECT_EQ(ImageFormatOfPath("call.jpg"), std::nullopt);
  EXPECT_EQ(ImageFormatOfPath("svg"), std::nullopt);

  const auto size = ParseImageSize("1600x480");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1600);
  EXPECT_EQ(size->height, 480);
  // "16OOx480" is spelled with the letter O. "100x100" and "1600x99999" are well formed but
  // refused for their size, so parsing checks the range as well as the syntax.
  for (const char* bad : {"", "1600", "1600x", "x480", "1600x480x2", "16OOx480", "-1600x480",
                          "100x100", "1600x99999", " 1600x480"}) {
    EXPECT_FALSE(ParseImageSize(bad)) << bad;
  }
}

TEST(RendererTest, APngHasTheSizeAskedForOrItsOwn) {
  for (const Picture& picture : {DesignedR2Call(), DesignedDecadicCall()}) {
    const ImageSize asked = PngSize(RenderPicture(picture, ImageFormat::kPng, {1400, 520}));
    EXPECT_EQ(asked.width, 1400);
    EXPECT_EQ(asked.height, 520);
    // Without a size the renderer must settle on the same one that AutomaticSize reports, so
    // callers can know it beforehand.
    const ImageSize automatic = PngSize(RenderPicture(picture, ImageFormat::kPng));
    EXPECT_EQ(automatic.width, AutomaticSize(picture).width);
    EXPECT_EQ(automatic.height, AutomaticSize(picture).height);
    EXPECT_GE(automatic.width, 1200);
  }
}

TEST(RendererTest, ManyFindingsInASmallPictureAreCutToTheRoomNotDrawnPastIt) {
  Picture picture = DesignedDecadicCall();
  // These come on top of the glitch finding the designed call already has, 201 in all.
  for (int i = 0; i < 200; ++i) {
    picture.findings.push_back(
        {picture.from + i * testing::kMs, "glitch number " + std::to_string(i)});
  }
  // The list under the picture stops early and says how many more there are.
  EXPECT_EQ(LegendLinesWanted(picture), 1 + kMostListedFindings + 1);
  // Because the list is capped, the automatic height does not grow with the number of findings.
  EXPECT_LT(AutomaticSize(picture).height, 1000);
  const ImageSize size = PngSize(RenderPicture(picture, ImageFormat::kPng, kSmallestImage));
  EXPECT_EQ(size.width, kSmallestImage.width);
  EXPECT_EQ(size.height, kSmallestImage.height);
}

TEST(RendererTest, APictureWithoutChangesOrPhasesStillDraws) {
  Picture picture;
  picture.from = 10 * testing::kS;
  // The picture lasts no time at all, so drawing must cope with a span of zero between its edges.
  picture.to = picture.from;
  picture.initial_code = 2;
  EXPECT_EQ(PngSize(RenderPicture(picture, ImageFormat::kPng)).width, AutomaticSize(picture).width);
}

TEST(RendererTest, TheSvgAndPdfAreWholeDocumentsOfTheSameSize) {
  const Picture picture = DesignedR2Call();
  const std::string svg = RenderPicture(picture, ImageFormat::kSvg, {1400, 520});
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("width=\"1400px\""), std::string::npos);
  EXPECT_NE(svg.find("height=\"520px\""), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  const std::string pdf = RenderPicture(picture, ImageFormat::kPdf, {1400, 520});
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // The end marker shows that the document was finished, not just begun.
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

// A real renderer reads the SVG: rsvg-convert turns it into a PNG of the same size, silently.
TEST(RendererTest, RsvgConvertReadsTheSvgWithoutComplaint) {
  // The converter is an optional tool, so its absence skips the test instead of failing it.
  if (!testing::HaveTool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) missing";
  testing::ScratchFolder folder;
  for (const Picture& picture : {DesignedR2Call(), DesignedDecadicCall()}) {
    testing::WriteWhole(folder / "call.svg",
                        RenderPicture(picture, ImageFormat::kSvg, {1300, 480}));
    const testing::ToolRun run =
        testing::RunTool(folder, "rsvg-convert -o '" + (folder / "call.png").string() + "' '" +
                                     (folder / "call.svg").string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    // A converter may warn and still exit with 0, so its error output must be empty too.
    EXPECT_EQ(run.err, "");
    const ImageSize size = PngSize(testing::ReadWhole(folder / "call.png"));
    EXPECT_EQ(size.width, 1300);
    EXPECT_EQ(size.height, 480);
  }
}

}  // namespace
}  // namespace veltrano::diagram
