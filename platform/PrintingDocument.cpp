// Documents of the printing connection: the page raster and its port, and
// the two writers (PDF through cairo's PDF surface, PNG pages through Png),
// both holding the document in memory until it is written whole.
#include "platform/Printing.h"
#include "platform/PrintingSession.h"

#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "platform/MacRoman.h"
#include "platform/Png.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Printing {

namespace {

using Bytes = std::vector<unsigned char>;

struct FileContent {
  std::string path;
  Bytes bytes;
};

// Writes every file, all of them or none: each goes to its own replacement,
// and only when every one is written are they put in place. The file
// system's code (also in IOBase::Result) when any step fails.
int WriteFiles(const std::vector<FileContent>& files) {
  std::vector<std::unique_ptr<FileReplace::Replacement>> replacements;
  for (const FileContent& file : files) {
    auto replacement = std::make_unique<FileReplace::Replacement>();
    if (!FileReplace::Begin(std::span<const char>(file.path.c_str(), file.path.size() + 1), nullptr, *replacement)) return IOBase::Result;
    // A chosen failure strikes after Begin and before this file's bytes are written. It goes into
    // IOBase::Result as well, where the other failures of this function leave their code.
    if (const int code = Injected(Step::kWriteFile); code != kNoErr) {
      IOBase::Result = static_cast<std::int16_t>(code);
      return code;
    }
    std::int32_t count = static_cast<std::int32_t>(file.bytes.size());
    if (!IOBytes::Write(replacement->handle, count, file.bytes.data())) return IOBase::Result;
    replacements.push_back(std::move(replacement));
  }
  for (auto& replacement : replacements) {
    if (!FileReplace::Commit(*replacement)) return IOBase::Result;
  }
  return kNoErr;
}

// Collects the PDF in bytes_: AddPage draws the pages, cairo delivers the encoded bytes through
// Append, and Write finishes the surface and moves the bytes out. A finished surface takes no more
// pages, so Write comes once and last. Cairo holds the address of bytes_, so a copied object would
// still append to the first one.
class PdfWriter final : public DocumentWriter {
 public:
  PdfWriter() : surface_(cairo_pdf_surface_create_for_stream(Append, &bytes_, 595, 842)), font_(HiddenTextFont()) {}
  ~PdfWriter() override {
    cairo_surface_destroy(surface_);
    cairo_font_face_destroy(font_);
  }
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  int AddPage(const Surface::Pixels& raster, const Resolution& resolution,
              std::span<const Port::DrawnText> text) override {
    // Our pixels are cairo's RGB24: 32 bits a pixel, 0x00RRGGBB, rows packed.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<Surface::Pixel*>(raster.Row(0))), CAIRO_FORMAT_RGB24,
        raster.Width(), raster.Height(), raster.Width() * static_cast<int>(sizeof(Surface::Pixel)));
    // Points per pixel: an A4 raster at 144 dpi is 1190 x 1684 pixels, so the factor 0.5 gives a
    // page of 595 x 842 points.
    const double sx = 72 / resolution.horizontal;
    const double sy = 72 / resolution.vertical;
    cairo_pdf_surface_set_size(surface_, raster.Width() * sx, raster.Height() * sy);
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, sx, sy);
    WriteText(cr, text);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_show_page(cr);
    // Read while cr still exists. A cairo context keeps its first error, so one look covers all
    // the drawing calls made on it above.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return status == CAIRO_STATUS_SUCCESS ? kNoErr : kGeneralError;
  }

  int Write(const std::string& path) override {
    // Finishing sends the end of the PDF through Append, so it has to come before bytes_ is moved
    // out.
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return kGeneralError;
    return WriteFiles({FileContent{path, std::move(bytes_)}});
  }

 private:
  // The page's text where it was drawn, under the image that shows it: a
  // reader of the file finds the words, a viewer sees the pixels alone.
  void WriteText(cairo_t* cr, std::span<const Port::DrawnText> text) const {
    cairo_set_font_face(cr, font_);
    for (const Port::DrawnText& run : text) {
      // Size and position are in raster pixels; the scale set in AddPage turns size 24 at 144 dpi
      // into 12 points.
      cairo_set_font_size(cr, run.size);
      cairo_move_to(cr, run.at.h, run.at.v);
      cairo_show_text(cr, MacRoman::ToUtf8(run.chars).c_str());
    }
  }

  // A font of its own: glyph n for character n, the advance of a monospaced
  // font and a speck of ink, which the page's image covers (a reader skips
  // a glyph without any). The system's fonts would bring fontconfig, whose
  // caches outlive every document.
  static cairo_font_face_t* HiddenTextFont() {
    // The callbacks work in units of the font size: at size 10 the advance of 0.6 moves 6 units
    // for each character, however wide its image on the page is.
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_user_font_face_set_init_func(face, [](cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
      extents->ascent = 0.8;
      extents->descent = 0.2;
      extents->height = 1.0;
      extents->max_x_advance = kAdvance;
      return CAIRO_STATUS_SUCCESS;
    });
    cairo_user_font_face_set_unicode_to_glyph_func(
        face, [](cairo_scaled_font_t*, unsigned long character, unsigned long* glyph) {
          *glyph = character;
          return CAIRO_STATUS_SUCCESS;
        });
    cairo_user_font_face_set_render_glyph_func(
        face, [](cairo_scaled_font_t*, unsigned long, cairo_t* cr, cairo_text_extents_t* extents) {
          cairo_rectangle(cr, 0, 0, 0.05, 0.05);
          cairo_fill(cr);
          extents->x_advance = kAdvance;
          return CAIRO_STATUS_SUCCESS;
        });
    return face;
  }
  static constexpr double kAdvance = 0.6;

  static cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<Bytes*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  }

  // Must stay declared before surface_: members are built in this order, and creating the surface
  // already hands cairo this vector's address.
  Bytes bytes_;
  cairo_surface_t* surface_;
  cairo_font_face_t* font_;
};

// Encodes a page as soon as it is added, so it keeps PNG bytes and not rasters. The resolution and
// the text are not used.
class PngPagesWriter final : public DocumentWriter {
 public:
  int AddPage(const Surface::Pixels& raster, const Resolution&, std::span<const Port::DrawnText>) override {
    Bytes bytes;
    if (!Png::Encode(raster, bytes)) return kGeneralError;
    pages_.push_back(std::move(bytes));
    return kNoErr;
  }

  int Write(const std::string& path) override {
    const std::string stem = Stem(path);
    std::vector<FileContent> files;
    // Page numbers start at 1 and are not padded: for report.png the tenth page goes to
    // report-10.png. The bytes are moved out, so the writer is spent afterwards.
    for (std::size_t k = 0; k < pages_.size(); ++k) {
      files.push_back(FileContent{stem + "-" + std::to_string(k + 1) + ".png", std::move(pages_[k])});
    }
    return WriteFiles(files);
  }

 private:
  // Ignores case: Scan.PNG gives Scan, while report.pdf keeps its ending and leads to
  // report.pdf-1.png. A path of four characters or fewer is kept whole, so .png alone does not
  // become empty.
  static std::string Stem(const std::string& path) {
    static constexpr std::string_view kEnding = ".png";
    if (path.size() <= kEnding.size()) return path;
    const std::string ending = path.substr(path.size() - kEnding.size());
    const bool png = std::equal(ending.begin(), ending.end(), kEnding.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return png ? path.substr(0, path.size() - kEnding.size()) : path;
  }

  std::vector<Bytes> pages_;
};

// The session's document is over: nothing of it stays.
void Forget(Session& s) {
  // Otherwise the current port would stay on a port that is reset below and, when Release is the
  // caller, freed right after.
  if (Port::GetPort() == &s.port) Port::SetPort(nullptr);
  s.writer.reset();
  s.raster = Surface::Pixels();
  s.port = Port::GrafPort{};
  s.pageText.clear();
  s.documentOpen = false;
  s.pageOpen = false;
  // BeginDocument does not reset this, so a code left here would make the next document's
  // EndDocument fail.
  s.pageError = kNoErr;
}

}  // namespace

std::unique_ptr<DocumentWriter> NewPdfWriter() { return std::make_unique<PdfWriter>(); }
std::unique_ptr<DocumentWriter> NewPngPagesWriter() { return std::make_unique<PngPagesWriter>(); }

int BeginDocument(Session* session, const PrintSettings* settings, const PageFormat* format) {
  if (session == nullptr || settings == nullptr || format == nullptr) return Answer(session, kInvalidObject);
  if (const int code = Injected(Step::kBeginDocument); code != kNoErr) return Answer(session, code);
  int width = 0;
  int height = 0;
  if (session->documentOpen || settings->path.empty()) return Answer(session, kOutOfScope);
  if (const int code = PageSize(*format, width, height); code != kNoErr) return Answer(session, code);
  // All checks come before this first store, so a refused call leaves an already open document as
  // it was. The copies keep later changes to the caller's objects out of the document.
  session->settings = *settings;
  session->format = *format;
  session->writer =
      settings->destination == Destination::kPngPages ? NewPngPagesWriter() : NewPdfWriter();
  session->documentOpen = true;
  return Answer(session, kNoErr);
}

int BeginPage(Session* session) {
  if (session == nullptr) return kInvalidObject;
  if (const int code = Injected(Step::kBeginPage); code != kNoErr) return Answer(session, code);
  if (!session->documentOpen || session->pageOpen) return Answer(session, kOutOfScope);
  int width = 0;
  int height = 0;
  // The result needs no check: BeginDocument refused any format without a valid size, and
  // session->format is its copy.
  PageSize(session->format, width, height);
  session->raster = Surface::Pixels(width, height, Color::ToPixel(Color::kWhite));
  Port::InitPort(session->port, &session->raster, Geometry::SetRect(0, 0, width, height));
  session->pageText.clear();
  // Has to follow InitPort, which resets the whole port and would set this pointer back to nil.
  session->port.drawnText = &session->pageText;
  session->pageOpen = true;
  return Answer(session, kNoErr);
}

int GetPagePort(Session* session, Port::GrafPort*& port) {
  port = nullptr;
  if (session == nullptr) return kInvalidObject;
  if (const int code = Injected(Step::kGetPagePort); code != kNoErr) return Answer(session, code);
  if (!session->pageOpen) return Answer(session, kOutOfScope);
  // Points into the session, so it must not be used after Release; BeginPage and Forget reset the
  // port behind it.
  port = &session->port;
  return Answer(session, kNoErr);
}

int EndPage(Session* session) {
  if (session == nullptr) return kInvalidObject;
  if (const int code = Injected(Step::kEndPage); code != kNoErr) return Answer(session, code);
  if (!session->pageOpen) return Answer(session, kOutOfScope);
  if (Port::GetPort() == &session->port) Port::SetPort(nullptr);
  // Cleared before AddPage, so a page that fails there is closed too and the next BeginPage is
  // accepted.
  session->pageOpen = false;
  const int code = session->writer->AddPage(session->raster, session->format.resolution, session->pageText);
  // Keeps the first failure: if page 2 answers kGeneralError and page 3 succeeds, EndDocument
  // still sees -30870.
  if (session->pageError == kNoErr) session->pageError = code;
  session->raster = Surface::Pixels();
  return Answer(session, code);
}

int EndDocument(Session* session) {
  if (session == nullptr) return kInvalidObject;
  // A failure chosen for this step leaves the document open. Once past the next check, Forget runs
  // whatever the outcome, so the document is gone even when writing it failed.
  if (const int code = Injected(Step::kEndDocument); code != kNoErr) return Answer(session, code);
  if (!session->documentOpen) return Answer(session, kOutOfScope);
  // A document that lost a page is not written at all.
  int code = session->pageOpen ? EndPage(session) : kNoErr;
  if (code == kNoErr) code = session->pageError;
  if (code == kNoErr) code = session->writer->Write(session->settings.path);
  Forget(*session);
  return Answer(session, code);
}

int CancelDocument(Session* session) {
  if (session == nullptr) return kInvalidObject;
  if (!session->documentOpen) return Answer(session, kOutOfScope);
  Forget(*session);
  return Answer(session, kNoErr);
}

void Release(Session*& session) {
  if (session != nullptr) Forget(*session);
  delete session;
  session = nullptr;
}

}  // namespace Printing
