// SPDX-License-Identifier: GPL-3.0-or-later
#include "keljpeg.h"

#include "kelexif.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quadrel {

namespace {

[[noreturn]] void ErrorExit(j_common_ptr Cinfo) {
  std::longjmp(reinterpret_cast<TJpegError *>(Cinfo->err)->Jump, 1);
}

void EmitMessage(j_common_ptr Cinfo, int Level) {
  auto *Error = reinterpret_cast<TJpegError *>(Cinfo->err);
  if (Level < 0 && Error->StopAtMissingData && Error->Pub.msg_code == JWRN_HIT_MARKER) {
    std::longjmp(Error->Jump, 1);
  }
}

void IgnoreOutput(j_common_ptr) {}

TJpegFileSource *SourceOf(j_decompress_ptr Cinfo) {
  return reinterpret_cast<TJpegFileSource *>(Cinfo->src);
}

void InitSource(j_decompress_ptr) {}

void Spend(j_decompress_ptr Cinfo, std::size_t Count) {
  TJpegFileSource *Source = SourceOf(Cinfo);
  if (Source->Budget == JpegNoBudget) {
    return;
  }
  if (Count > Source->Budget) {
    ERREXIT(Cinfo, JERR_INPUT_EOF);
  }
  Source->Budget -= Count;
}

boolean FillInputBuffer(j_decompress_ptr Cinfo) {
  TJpegFileSource *Source = SourceOf(Cinfo);
  ssize_t Count;
  do {
    Count = read(Source->Fd, Source->Buffer, Source->Capacity);
  } while (Count < 0 && errno == EINTR);
  if (Count < 0) {
    ERREXIT(Cinfo, JERR_FILE_READ);
  }
  if (Count == 0) {
    ERREXIT(Cinfo, JERR_INPUT_EOF);
  }
  Spend(Cinfo, static_cast<std::size_t>(Count));
  Source->Pub.next_input_byte = Source->Buffer;
  Source->Pub.bytes_in_buffer = static_cast<std::size_t>(Count);
  return TRUE;
}

void SkipInputData(j_decompress_ptr Cinfo, long Count) {
  TJpegFileSource *Source = SourceOf(Cinfo);
  if (Count <= 0) {
    return;
  }
  const auto Wanted = static_cast<std::size_t>(Count);
  if (Wanted <= Source->Pub.bytes_in_buffer) {
    Source->Pub.next_input_byte += Wanted;
    Source->Pub.bytes_in_buffer -= Wanted;
    return;
  }
  // A seek, so that a header read passes over an EXIF thumbnail without reading it.
  const off_t Rest = static_cast<off_t>(Wanted - Source->Pub.bytes_in_buffer);
  Source->Pub.bytes_in_buffer = 0;
  Spend(Cinfo, static_cast<std::size_t>(Rest));
  if (lseek(Source->Fd, Rest, SEEK_CUR) < 0) {
    ERREXIT(Cinfo, JERR_FILE_READ);
  }
}

void TermSource(j_decompress_ptr) {}

} // namespace

jpeg_error_mgr *JpegErrorInit(TJpegError &Error) {
  jpeg_std_error(&Error.Pub);
  Error.Pub.error_exit = ErrorExit;
  Error.Pub.emit_message = EmitMessage;
  Error.Pub.output_message = IgnoreOutput;
  Error.StopAtMissingData = false;
  return &Error.Pub;
}

void JpegFileSourceInit(j_decompress_ptr Cinfo, TJpegFileSource &Source, int Fd, JOCTET *Buffer,
                        std::size_t Capacity) {
  Source.Pub.init_source = InitSource;
  Source.Pub.fill_input_buffer = FillInputBuffer;
  Source.Pub.skip_input_data = SkipInputData;
  Source.Pub.resync_to_restart = jpeg_resync_to_restart;
  Source.Pub.term_source = TermSource;
  Source.Pub.next_input_byte = nullptr;
  Source.Pub.bytes_in_buffer = 0;
  Source.Fd = Fd;
  Source.Buffer = Buffer;
  Source.Capacity = Capacity;
  Source.Budget = JpegHeaderBudget;
  Cinfo->src = &Source.Pub;
}

void JpegPhotoReaderInit(TJpegPhotoReader &Reader) {
  Reader.Cinfo = {};
  Reader.Cinfo.err = JpegErrorInit(Reader.Error);
  Reader.Error.StopAtMissingData = true;
}

void JpegPhotoReaderOpen(TJpegPhotoReader &Reader, int Fd) {
  jpeg_create_decompress(&Reader.Cinfo);
  Reader.Cinfo.mem->max_memory_to_use = JpegWholeImageMemoryLimit;
  JpegFileSourceInit(&Reader.Cinfo, Reader.Source, Fd, Reader.Buffer, sizeof Reader.Buffer);
}

bool JpegReadSize(int Fd, int *Width, int *Height, int *Code, int *Orientation) {
  // Small chunks: the header is all that is wanted.
  JOCTET Buffer[4096];
  TJpegFileSource Source;
  TJpegError Error;
  jpeg_decompress_struct Cinfo = {};
  Cinfo.err = JpegErrorInit(Error);
  if (setjmp(Error.Jump)) {
    *Code = Error.Pub.msg_code;
    jpeg_destroy_decompress(&Cinfo);
    return false;
  }
  jpeg_create_decompress(&Cinfo);
  JpegFileSourceInit(&Cinfo, Source, Fd, Buffer, sizeof Buffer);
  if (Orientation != nullptr) {
    jpeg_save_markers(&Cinfo, JPEG_APP0 + 1, 0xFFFF);
  }
  jpeg_read_header(&Cinfo, TRUE);
  *Width = static_cast<int>(Cinfo.image_width);
  *Height = static_cast<int>(Cinfo.image_height);
  if (Orientation != nullptr) {
    *Orientation = 0;
    for (jpeg_saved_marker_ptr Marker = Cinfo.marker_list; Marker != nullptr && *Orientation == 0;
         Marker = Marker->next) {
      *Orientation = ExifOrientation(Marker->data, Marker->data_length);
    }
  }
  jpeg_destroy_decompress(&Cinfo);
  return true;
}

int OpenRegularFile(const QString &FileName) {
  const int Fd = open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    return -1;
  }
  struct stat Status;
  if (fstat(Fd, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    close(Fd);
    errno = EINVAL;
    return -1;
  }
  return Fd;
}

TFileHandle::~TFileHandle() {
  if (FFd >= 0) {
    close(FFd);
  }
}

} // namespace quadrel
