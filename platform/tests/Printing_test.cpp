// The printing connection: page formats and the printer's resolution,
// documents written as PDF files and PNG pages (read back through poppler
// and libpng), write failures that leave no trace, the test side's failed
// steps, and the two dialogs answered by scripts.
#include "platform/Printing.h"

#include "foundation/IOBase.h"
#include "platform/Png.h"
#include "platform/Port.h"
#include "platform/Shapes.h"
#include "platform/Text.h"
#include "platform/headless/Headless.h"
#include "platform/tests/Golden_fixture.h"
#include "platform/tests/PrintedFiles_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Printing::Destination;
using Printing::PageFormat;
using Printing::Paper;
using Printing::PrintSettings;
using Printing::Resolution;
using Printing::Session;
using Printing::Step;

// Gives each test a window environment and a printing session of its own. The failures set by
// FailStep are not tied to a session, so they are cleared before the test and again after it;
// otherwise one test's failure would reach into the next.
class PrintingTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Printing::ClearFailures();
    ASSERT_EQ(Printing::CreateSession(session_), Printing::kNoErr);
  }

  void TearDown() override {
    // Undone in the reverse order of SetUp: the session goes before the environment it was made
    // in.
    Printing::Release(session_);
    Printing::ClearFailures();
    UiTest::TearDown();
  }

  // Prints pages, each with a black bar at a different height, to the
  // file; the rasters as drawn. The code of EndDocument in `code`.
  std::vector<Surface::Pixels> PrintBars(Destination destination, const std::string& path, int pages,
                                         double dpi, int& code) {
    // Runs a whole document in the order the session demands: BeginDocument, then BeginPage,
    // GetPagePort and EndPage for each page, then EndDocument. The port is asked for again on
    // every page.
    PageFormat format;
    format.resolution = Resolution{dpi, dpi};
    PrintSettings settings;
    settings.destination = destination;
    settings.path = path;
    std::vector<Surface::Pixels> drawn;
    EXPECT_EQ(Printing::BeginDocument(session_, &settings, &format), Printing::kNoErr);
    for (int page = 0; page < pages; ++page) {
      EXPECT_EQ(Printing::BeginPage(session_), Printing::kNoErr);
      Port::GrafPort* port = nullptr;
      EXPECT_EQ(Printing::GetPagePort(session_, port), Printing::kNoErr);
      // Without a port the document is left unfinished and `code` keeps the caller's value. That
      // is why the tests that expect success from their first print start it at 1, which cannot
      // pass for kNoErr.
      if (port == nullptr) return drawn;
      Port::SetPort(port);
      // The bar moves down 20 pixels a page: rows 10 to 19 on the first, 30 to 39 on the second.
      // Pages that were swapped or repeated would not match.
      Shapes::PaintRect(Geometry::SetRect(10, 10 + 20 * page, 200, 20 + 20 * page));
      // Copies the raster while the page is still open, so the comparison does not depend on what
      // EndPage does with it.
      drawn.push_back(*port->pixels);
      EXPECT_EQ(Printing::EndPage(session_), Printing::kNoErr);
    }
    // A failed write is answered here, not by the page calls, which are expected to succeed in the
    // failing prints too.
    code = Printing::EndDocument(session_);
    return drawn;
  }

  Session* session_ = nullptr;
};

TEST_F(PrintingTest, PageFormatsAndThePrintersResolution) {
  PageFormat format;
  // Set to another paper first, so the A4 size below can only come from the default that was
  // filled in. At 72 dpi a pixel is a point, which makes A4 595 by 842.
  format.paper = Paper::kUSLetter;
  ASSERT_EQ(Printing::SessionDefaultPageFormat(session_, &format), Printing::kNoErr);
  int width = 0;
  int height = 0;
  ASSERT_EQ(Printing::PageSize(format, width, height), Printing::kNoErr);
  EXPECT_EQ(width, 595);
  EXPECT_EQ(height, 842);

  int count = 0;
  Resolution r;
  ASSERT_EQ(Printing::PrinterResolutionCount(session_, count), Printing::kNoErr);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(Printing::PrinterMaxSquareResolution(session_, r), Printing::kNoErr);
  EXPECT_EQ(r.horizontal, 600);
  EXPECT_EQ(r.vertical, 600);

  format.paper = Paper::kUSLetter;
  format.landscape = true;
  // 288 dpi is four pixels to a point. US Letter is 612 by 792 points, and landscape swaps the
  // two, so the raster is 3168 by 2448.
  ASSERT_EQ(Printing::SetResolution(session_, &format, Resolution{288, 288}), Printing::kNoErr);
  // Starts as the opposite of the expected answer, so the call has to write it.
  bool changed = true;
  ASSERT_EQ(Printing::SessionValidatePageFormat(session_, &format, changed), Printing::kNoErr);
  EXPECT_FALSE(changed);
  ASSERT_EQ(Printing::PageSize(format, width, height), Printing::kNoErr);
  EXPECT_EQ(width, 792 * 4);
  EXPECT_EQ(height, 612 * 4);

  // The printer's 600 dpi would make a raster larger than a surface takes.
  format.resolution = Resolution{600, 40};
  ASSERT_EQ(Printing::SessionValidatePageFormat(session_, &format, changed), Printing::kNoErr);
  EXPECT_TRUE(changed);
  // Each direction is corrected on its own. The page is 792 points, or 11 inches, wide: at 372 dpi
  // that is 4092 pixels, at 373 it would be 4103. The vertical 40 dpi is raised to 72.
  EXPECT_EQ(format.resolution.horizontal, 372);
  EXPECT_EQ(format.resolution.vertical, 72);
  format.resolution = Resolution{600, 600};
  // PageSize does not correct a resolution, it refuses it, so a format has to be validated before
  // its size is asked for.
  EXPECT_EQ(Printing::PageSize(format, width, height), Printing::kInvalidObject);
}

TEST_F(PrintingTest, APdfHoldsEachRasterOneToOne) {
  ScratchFolder folder;
  const std::string path = folder / "bars.pdf";
  int code = 1;
  const std::vector<Surface::Pixels> drawn = PrintBars(Destination::kPdfFile, path, 2, 288, code);
  ASSERT_EQ(code, Printing::kNoErr);
  const PdfFacts facts = ReadPdf(path);
  EXPECT_EQ(facts.pages, 2);
  // Compares the start only, since pdfinfo may add the paper's name after the size.
  EXPECT_EQ(facts.pageSize.rfind("595 x 842 pts", 0), 0u) << facts.pageSize;
  // Rendered at the resolution it was drawn in, one raster pixel becomes one page pixel: 595
  // points times 4 make the 2380 columns checked below. Any other resolution would resample the
  // image.
  const std::vector<Surface::Pixels> rendered = RenderPdf(path, 288);
  ASSERT_EQ(rendered.size(), 2u);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rendered[k].Width(), 2380);
    EXPECT_TRUE(rendered[k] == drawn[k]);
  }
  // Nothing else may be left beside the document, such as a file used while writing.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"bars.pdf"});
}

// The words written on a page are in the file, under the page's image:
// a reader finds them, a viewer still sees the raster pixel for pixel.
TEST_F(PrintingTest, APdfCarriesTheTextWrittenOnItsPagesUnderTheirImage) {
  ScratchFolder folder;
  const std::string path = folder / "text.pdf";
  PageFormat format;
  format.resolution = Resolution{288, 288};
  PrintSettings settings;
  // No destination is given, so this also relies on the default being a PDF file.
  settings.path = path;
  ASSERT_EQ(Printing::BeginDocument(session_, &settings, &format), Printing::kNoErr);
  Surface::Pixels drawn;
  // The first line has two blanks in a row, which PdfText folds into one. In the second, byte 0x8E
  // is an accented e in Mac Roman and has to come out of the PDF as U+00E9.
  for (const char* line : {"MuxTransfer  Gain 0.998", "Caf\x8e: No error conditions found."}) {
    ASSERT_EQ(Printing::BeginPage(session_), Printing::kNoErr);
    Port::GrafPort* port = nullptr;
    ASSERT_EQ(Printing::GetPagePort(session_, port), Printing::kNoErr);
    Port::SetPort(port);
    // Sizes are in the raster's pixels: 48 at 288 dpi is 12 points on paper.
    Port::TextSize(48);
    Port::MoveTo(200, 300);
    // The length takes in the terminating zero byte, so the drawn string ends in a character that
    // must not disturb the text found in the file.
    Text::DrawString({line, std::strlen(line) + 1});
    // Overwritten on each page, so after the loop it holds the second page, which is the one
    // compared with rendered[1].
    drawn = *port->pixels;
    ASSERT_EQ(Printing::EndPage(session_), Printing::kNoErr);
  }
  ASSERT_EQ(Printing::EndDocument(session_), Printing::kNoErr);
  const std::string text = PdfText(path);
  EXPECT_NE(text.find("MuxTransfer Gain 0.998"), std::string::npos) << text;
  EXPECT_NE(text.find("Caf\u00e9: No error conditions found."), std::string::npos) << text;
  const std::vector<Surface::Pixels> rendered = RenderPdf(path, 288);
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_TRUE(rendered[1] == drawn);
}

TEST_F(PrintingTest, PngPagesAreNumberedFromOne) {
  ScratchFolder folder;
  int code = 1;
  const std::vector<Surface::Pixels> drawn = PrintBars(Destination::kPngPages, folder / "bars.PNG", 2, 72, code);
  ASSERT_EQ(code, Printing::kNoErr);
  // The extension in the given path is dropped whatever its case, then a dash, the page number and
  // ".png" are added.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"bars-1.png", "bars-2.png"}));
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    Surface::Pixels page;
    ASSERT_TRUE(Png::Load(folder / ("bars-" + std::to_string(k + 1) + ".png"), page));
    EXPECT_TRUE(page == drawn[k]);
  }
}

// Nothing reaches the disk unless all of the document does.
TEST_F(PrintingTest, AFailedWriteLeavesTheFolderAsItWas) {
  ScratchFolder folder;
  std::ofstream(folder / "old.pdf") << "old";
  // The name that the first page of "old" gets in the PNG print below, so both kinds of
  // destination have a file to lose.
  std::ofstream(folder / "old-1.png") << "old";
  int code = 0;
  // The failure stays set until it is cleared, so the PDF print and the PNG print both meet it.
  // Its code also ends up in IOBase::Result.
  Printing::FailStep(Step::kWriteFile, -34);
  PrintBars(Destination::kPdfFile, folder / "old.pdf", 1, 72, code);
  EXPECT_EQ(code, -34);
  EXPECT_EQ(IOBase::Result, -34);
  // Two pages: the first would replace old-1.png and the second would add old-2.png, and the
  // folder must show neither.
  PrintBars(Destination::kPngPages, folder / "old", 2, 72, code);
  EXPECT_EQ(code, -34);
  Printing::ClearFailures();
  // This time the failure is a real one, as the folder "missing" does not exist. The code depends
  // on the system, so it is only checked to be an error.
  PrintBars(Destination::kPdfFile, folder / "missing/new.pdf", 1, 72, code);
  EXPECT_NE(code, Printing::kNoErr);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"old-1.png", "old.pdf"}));
  EXPECT_EQ(FileText(folder / "old.pdf"), "old");
  EXPECT_EQ(FileText(folder / "old-1.png"), "old");
  // The session goes on.
  PrintBars(Destination::kPdfFile, folder / "old.pdf", 1, 72, code);
  // The same session and the same file succeed now, and the old content is replaced.
  EXPECT_EQ(code, Printing::kNoErr);
  EXPECT_EQ(ReadPdf(folder / "old.pdf").pages, 1);
}

TEST_F(PrintingTest, CallsOutOfOrderAnswerOutOfScope) {
  Port::GrafPort other;
  // Points at a real port beforehand, so the null checked below must have been written by the
  // refused call.
  Port::GrafPort* port = &other;
  EXPECT_EQ(Printing::BeginPage(session_), Printing::kOutOfScope);
  EXPECT_EQ(Printing::GetPagePort(session_, port), Printing::kOutOfScope);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(Printing::EndPage(session_), Printing::kOutOfScope);
  EXPECT_EQ(Printing::EndDocument(session_), Printing::kOutOfScope);
  // The session keeps the code of the last failed call for later asking.
  EXPECT_EQ(Printing::SessionError(session_), Printing::kOutOfScope);
  PageFormat format;
  PrintSettings settings;
  EXPECT_EQ(Printing::BeginDocument(session_, &settings, &format), Printing::kOutOfScope);  // no file
  // A missing session is told apart from a call made at the wrong time by its own code.
  EXPECT_EQ(Printing::BeginDocument(nullptr, &settings, &format), Printing::kInvalidObject);
}

TEST_F(PrintingTest, AFailedStepAnswersItsCodeAndDoesNothing) {
  Printing::FailStep(Step::kResolutionCount, Printing::kNotImplemented);
  // Starts at 5 to show that a failed count is set to 0 and not left as it was.
  int count = 5;
  EXPECT_EQ(Printing::PrinterResolutionCount(session_, count), Printing::kNotImplemented);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Printing::SessionError(session_), Printing::kNotImplemented);

  Printing::FailStep(Step::kDefaultPageFormat, -50);
  PageFormat format;
  format.landscape = true;
  EXPECT_EQ(Printing::SessionDefaultPageFormat(session_, &format), -50);
  // The format was marked landscape before the call and still is: a failed step does not touch
  // what it was given.
  EXPECT_TRUE(format.landscape);

  Printing::FailStep(Step::kCreatePageFormat, -108);
  PageFormat* made = nullptr;
  EXPECT_EQ(Printing::CreatePageFormat(made), -108);
  EXPECT_EQ(made, nullptr);

  Printing::ClearFailures();
  EXPECT_EQ(Printing::PrinterResolutionCount(session_, count), Printing::kNoErr);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(Printing::CreatePageFormat(made), Printing::kNoErr);
  Printing::Release(made);
  // Release takes the pointer by reference and clears it, so the caller is not left holding a
  // released format.
  EXPECT_EQ(made, nullptr);
}

TEST_F(PrintingTest, PageSetupTakesPaperAndOrientationOnlyWithOK) {
  PageFormat format;
  bool accepted = true;
  // The script has to be in place before the dialog is called, as it provides the answers. Items 5
  // and 8 choose US Letter and landscape, and item 2 cancels.
  ASSERT_TRUE(Headless::RunScript(std::string_view("item 5\nitem 8\nitem 2\n")));
  ASSERT_EQ(Printing::PageSetupDialog(session_, &format, accepted), Printing::kNoErr);
  EXPECT_FALSE(accepted);
  // The choices are held back until the dialog is accepted: after a cancel the format still has
  // its first values.
  EXPECT_EQ(format.paper, Paper::kA4);
  EXPECT_FALSE(format.landscape);

  // The same two choices, now ended with item 1, which is OK.
  ASSERT_TRUE(Headless::RunScript(std::string_view("item 5\nitem 8\nitem 1\n")));
  ASSERT_EQ(Printing::PageSetupDialog(session_, &format, accepted), Printing::kNoErr);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(format.paper, Paper::kUSLetter);
  EXPECT_TRUE(format.landscape);
}

TEST_F(PrintingTest, ThePrintDialogNamesTheFileThroughTheChooser) {
  ScratchFolder folder;
  // Declared after the scratch folder and so destroyed before it: the old directory is current
  // again by the time the folder is removed.
  const InFolder here(folder.Path());
  PageFormat format;
  PrintSettings settings;
  bool accepted = false;
  // Two dialogs answer to one script. Item 5 picks PNG pages and item 1 accepts the print dialog;
  // then the name is typed into the chooser and its own item 1 accepts that.
  ASSERT_TRUE(Headless::RunScript(std::string_view("item 5\nitem 1\ntype pages\nitem 1\n")));
  ASSERT_EQ(Printing::PrintDialog(session_, &settings, &format, accepted), Printing::kNoErr);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(settings.destination, Destination::kPngPages);
  EXPECT_EQ(settings.path, folder / "pages");

  // Cancelling the chooser cancels the print; the settings stay.
  ASSERT_TRUE(Headless::RunScript(std::string_view("item 4\nitem 1\nitem 2\n")));
  ASSERT_EQ(Printing::PrintDialog(session_, &settings, &format, accepted), Printing::kNoErr);
  EXPECT_FALSE(accepted);
  // Item 4 had picked a PDF file, yet the settings still say PNG pages: they are written only when
  // both dialogs are accepted.
  EXPECT_EQ(settings.destination, Destination::kPngPages);

  // Return takes the proposed name: the last one, as a PDF.
  ASSERT_TRUE(Headless::RunScript(std::string_view("item 4\nkey return\nkey return\n")));
  ASSERT_EQ(Printing::PrintDialog(session_, &settings, &format, accepted), Printing::kNoErr);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(settings.destination, Destination::kPdfFile);
  EXPECT_EQ(settings.path, folder / "pages.pdf");
}

}  // namespace
