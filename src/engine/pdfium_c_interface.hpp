/*
 * Declares the opaque handles, plain structures and constants that the PDFium entry points take,
 * then lists each entry point once in an X-macro from which PdfiumFunctions builds one
 * null-initialised function pointer per entry. The structures are read and written by the library
 * itself, so their member order, types and sizes must match its layout exactly; a reordered or
 * dropped member still compiles but makes the library read the wrong fields.
 */
#pragma once
// The part of PDFium's public C interface this program calls, declared here
// from the library's documented ABI (x86-64 Linux, C calling convention).
// The library is never linked: every function is resolved by name at run
// time into PdfiumFunctions.
#include <cstddef>
#include <cstdint>

namespace velno::pdfium {

// Opaque handles.
struct Document;
struct Page;
struct Bitmap;
struct FormHandle;
struct TextPage;
struct Font;
struct LibraryConfig;

using FPDF_BOOL = int;
using FPDF_DWORD = std::uint32_t;
using FPDF_BYTESTRING = const char*;
using FPDF_WIDESTRING = const unsigned short*;  // NUL-terminated UTF-16LE

// The six numbers of a PDF transformation matrix in its a to f order; the render call with a
// matrix reads them in this order.
struct FS_MATRIX {
  float a, b, c, d, e, f;
};

// The order is left, top, right, bottom, not the left, bottom, right, top of a PDF rectangle, so a
// brace initialiser must follow this order.
struct FS_RECTF {
  float left, top, right, bottom;
};

// Random-access reader of a document that is not held in memory.
struct FPDF_FILEACCESS {
  unsigned long m_FileLen;
  // Called with m_Param to copy `size` bytes starting at `position` into `buffer`; it returns
  // nonzero on success and zero on failure.
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* buffer,
                    unsigned long size);
  // Handed back unchanged as the first argument of m_GetBlock, so the reader can reach its own
  // data.
  void* m_Param;
};

// Sink of a saved document.
struct FPDF_FILEWRITE {
  int version;
  // Receives the structure itself instead of a separate parameter, so a sink needing its own state
  // must reach it through this pointer, for example by placing the structure at the start of its
  // own; nonzero means the block was taken.
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// Form-fill information, layout of version 2. The program sets no call-back,
// so every member is declared as an untyped pointer and left null.
struct FPDF_FORMFILLINFO {
  // 2 tells the library that the members after m_pJsPlatform exist; a lower number would leave
  // them unread.
  int version;
  void* Release;
  void* FFI_Invalidate;
  void* FFI_OutputSelectedRect;
  void* FFI_SetCursor;
  void* FFI_SetTimer;
  void* FFI_KillTimer;
  void* FFI_GetLocalTime;
  void* FFI_OnChange;
  void* FFI_GetPage;
  void* FFI_GetCurrentPage;
  void* FFI_GetRotation;
  void* FFI_ExecuteNamedAction;
  void* FFI_SetTextFieldFocus;
  void* FFI_DoURIAction;
  void* FFI_DoGoToAction;
  void* m_pJsPlatform;
  // version 2
  FPDF_BOOL xfa_disabled;
  // xfa_disabled above is a 4-byte int; on x86-64 four bytes of padding follow it, putting this
  // pointer on the 8-byte boundary where the library's own declaration has it.
  void* FFI_DisplayCaret;
  void* FFI_GetCurrentPageIndex;
  void* FFI_SetCurrentPage;
  void* FFI_GotoURL;
  void* FFI_GetPageViewRect;
  void* FFI_PageEvent;
  void* FFI_PopupMenu;
  void* FFI_OpenFile;
  void* FFI_EmailTo;
  void* FFI_UploadTo;
  void* FFI_GetPlatform;
  void* FFI_GetLanguage;
  void* FFI_DownloadFromURL;
  void* FFI_PostRequestURL;
  void* FFI_PutRequestURL;
  void* FFI_OnFocusChange;
  void* FFI_DoURIActionWithKeyboardModifier;
};

// Format code for FPDFBitmap_CreateEx: four bytes per pixel, so a bitmap 100 pixels wide needs a
// stride of at least 400 bytes.
inline constexpr int FPDFBitmap_BGRA = 4;
// A bit of the render calls' flags parameter; set, annotations are drawn along with the page.
inline constexpr int FPDF_ANNOT = 0x01;

// Every entry point the program resolves, in the order it resolves them:
// X(name, return type, parameter list).
#define VELNO_PDFIUM_FUNCTIONS(X)                                                        \
  X(FPDF_InitLibraryWithConfig, void, (const LibraryConfig* config))                     \
  X(FPDF_InitLibrary, void, ())                                                          \
  X(FPDF_SetSandBoxPolicy, void, (FPDF_DWORD policy, FPDF_BOOL enable))                  \
  X(FPDF_DestroyLibrary, void, ())                                                       \
  X(FPDF_GetLastError, unsigned long, ())                                                \
  X(FPDF_LoadMemDocument64, Document*,                                                   \
    (const void* data, std::size_t size, FPDF_BYTESTRING password))                      \
  X(FPDF_LoadCustomDocument, Document*,                                                  \
    (FPDF_FILEACCESS * access, FPDF_BYTESTRING password))                                \
  X(FPDF_CloseDocument, void, (Document * document))                                     \
  X(FPDFDOC_InitFormFillEnvironment, FormHandle*,                                        \
    (Document * document, FPDF_FORMFILLINFO * info))                                     \
  X(FPDFDOC_ExitFormFillEnvironment, void, (FormHandle * form))                          \
  X(FPDF_GetFormType, int, (Document * document))                                        \
  X(FPDF_GetPageCount, int, (Document * document))                                       \
  X(FPDF_LoadPage, Page*, (Document * document, int index))                              \
  X(FPDF_ClosePage, void, (Page * page))                                                 \
  X(FPDF_GetPageWidthF, float, (Page * page))                                            \
  X(FPDF_GetPageHeightF, float, (Page * page))                                           \
  X(FPDFPage_GetRotation, int, (Page * page))                                            \
  X(FPDF_GetPageBoundingBox, FPDF_BOOL, (Page * page, FS_RECTF * rect))                  \
  X(FPDFPage_SetRotation, void, (Page * page, int rotation))                             \
  X(FPDFBitmap_CreateEx, Bitmap*,                                                        \
    (int width, int height, int format, void* first_scan, int stride))                   \
  X(FPDFBitmap_FillRect, FPDF_BOOL,                                                      \
    (Bitmap * bitmap, int left, int top, int width, int height, FPDF_DWORD color))       \
  X(FPDFBitmap_Destroy, void, (Bitmap * bitmap))                                         \
  X(FPDF_RenderPageBitmap, void,                                                         \
    (Bitmap * bitmap, Page * page, int start_x, int start_y, int size_x, int size_y,     \
     int rotate, int flags))                                                             \
  X(FPDF_RenderPageBitmapWithMatrix, void,                                               \
    (Bitmap * bitmap, Page * page, const FS_MATRIX* matrix, const FS_RECTF* clip,        \
     int flags))                                                                         \
  X(FPDF_FFLDraw, void,                                                                  \
    (FormHandle * form, Bitmap * bitmap, Page * page, int start_x, int start_y,          \
     int size_x, int size_y, int rotate, int flags))                                     \
  X(FPDF_SaveAsCopy, FPDF_BOOL,                                                          \
    (Document * document, FPDF_FILEWRITE * writer, FPDF_DWORD flags))                    \
  X(FPDFText_LoadPage, TextPage*, (Page * page))                                         \
  X(FPDFText_ClosePage, void, (TextPage * text_page))                                    \
  X(FPDFText_GetBoundedText, int,                                                        \
    (TextPage * text_page, double left, double top, double right, double bottom,         \
     unsigned short* buffer, int buffer_length))                                         \
  X(FPDFText_LoadStandardFont, Font*, (Document * document, FPDF_BYTESTRING name))       \
  X(FPDFFont_Close, void, (Font * font))                                                 \
  X(FPDFFont_GetGlyphWidth, FPDF_BOOL,                                                   \
    (Font * font, std::uint32_t glyph, float font_size, float* width))                   \
  X(FPDFFont_GetAscent, FPDF_BOOL, (Font * font, float font_size, float* ascent))        \
  X(FPDFFont_GetDescent, FPDF_BOOL, (Font * font, float font_size, float* descent))

// The resolved entry points of one loaded library.
struct PdfiumFunctions {
// Each entry expands to a pointer member, so X(FPDF_GetPageCount, int, (Document * document))
// gives int(*FPDF_GetPageCount)(Document * document) = nullptr, which stays null until the loader
// fills it.
#define VELNO_PDFIUM_MEMBER(name, result, params) result(*name) params = nullptr;
  VELNO_PDFIUM_FUNCTIONS(VELNO_PDFIUM_MEMBER)
#undef VELNO_PDFIUM_MEMBER
};

}  // namespace velno::pdfium
