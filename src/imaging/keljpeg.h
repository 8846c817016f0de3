// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// libjpeg plumbing shared by the imaging units: the one error manager, a file source and the
// header read.

#include <QString>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
// jerror.h after jpeglib.h: it needs its types.
#include <jerror.h>

namespace quadrel {

// error_exit jumps back to Jump, set by the routine that started the (de)compressor; that
// routine destroys it and turns Pub.msg_code into the exception. Warnings are dropped, except
// that with StopAtMissingData the scan running short of data is an error too: libjpeg would
// otherwise pad the rest of the frame with zeros, however large the header says it is.
struct TJpegError {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  bool StopAtMissingData;
};

jpeg_error_mgr *JpegErrorInit(TJpegError &Error);

// Reads the file behind Fd in chunks of at most Capacity bytes and seeks over skipped segments.
// Running out of data is an error, not the fake end-of-image libjpeg's own sources insert, so
// a truncated file never decodes as made-up grey. Reading or skipping more than Budget bytes is
// an error too: it starts at JpegHeaderBudget, since libjpeg would otherwise hunt through a file
// of any length for a marker; whoever goes on past the header lifts it.
struct TJpegFileSource {
  jpeg_source_mgr Pub;
  int Fd;
  JOCTET *Buffer;
  std::size_t Capacity;
  std::size_t Budget;
};

// Larger than any camera's photo (a 200 MP phone photo is 16320 x 12240). A damaged header may
// claim 4 gigapixels, and a scan cut short is then decoded as zeros to the last of them.
constexpr std::int64_t JpegMaxPhotoPixels = std::int64_t{1} << 28;

// The DCT scales M/8 that libjpeg-turbo 2.1 decodes with SIMD inverse DCTs. The scales between
// run in plain C and decode a 24 MP photo slower than the next larger of these.
constexpr int JpegFastScales[] = {1, 2, 4, 8};

// Far beyond any real header, with its EXIF data and thumbnails.
constexpr std::size_t JpegHeaderBudget = 16 * 1024 * 1024;
constexpr std::size_t JpegNoBudget = SIZE_MAX;

void JpegFileSourceInit(j_decompress_ptr Cinfo, TJpegFileSource &Source, int Fd, JOCTET *Buffer,
                        std::size_t Capacity);

// libjpeg keeps a whole-image buffer for progressive and multi-scan files; beyond this it
// refuses, so a header claiming 65500 x 65500 pixels cannot make it allocate gigabytes.
constexpr long JpegWholeImageMemoryLimit = 512L * 1024 * 1024;
constexpr std::size_t JpegReadChunk = 65536;

// A decompressor reading a whole photo from a file, as the drawing and the grey copy read it.
// Plain data, so that it can live in the frame of the routine that calls setjmp.
struct TJpegPhotoReader {
  jpeg_decompress_struct Cinfo;
  TJpegError Error;
  TJpegFileSource Source;
  JOCTET Buffer[JpegReadChunk];
};

// Before setjmp(Reader.Error.Jump): the error manager, with a scan that runs short an error.
void JpegPhotoReaderInit(TJpegPhotoReader &Reader);
// After it: creates the decompressor reading Fd with its whole-image buffer bounded. The caller
// destroys it on either path.
void JpegPhotoReaderOpen(TJpegPhotoReader &Reader, int Fd);

// Width and height from the header of the JPEG file behind Fd, read from its current position.
// False with libjpeg's message code in Code when the header is not readable. Orientation, when
// asked for, gets the EXIF orientation tag (1..8), or 0 when there is none.
bool JpegReadSize(int Fd, int *Width, int *Height, int *Code, int *Orientation = nullptr);

// Opens a photo for reading without blocking, and only if it is a regular file (a FIFO named
// x.jpg would otherwise wait forever for a writer). The descriptor, or -1.
int OpenRegularFile(const QString &FileName);

// An open file descriptor, closed when it goes.
class TFileHandle {
public:
  explicit TFileHandle(int Fd) : FFd(Fd) {}
  TFileHandle(const TFileHandle &) = delete;
  TFileHandle &operator=(const TFileHandle &) = delete;
  ~TFileHandle();

  int Fd() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }

private:
  int FFd;
};

} // namespace quadrel
