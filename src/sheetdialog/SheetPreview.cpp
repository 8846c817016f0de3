// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetPreview.h"

#include "kelPaintPicture.h"

#include <new>

namespace quadrel {

TSheetPreview::TSheetPreview(QObject *Context, TDone Done)
    : FDone(std::move(Done)),
      FJob(
          Context, [this](unsigned, TSheetPicture &&Picture) { FDone(Picture); },
          [this](unsigned, const QString &Error) {
            FDone({{}, Error});
          }) {}

void TSheetPreview::Render(const TSheetLayout &Layout, const TSheetSource &Source, bool CutLines,
                           QSize Box) {
  FJob.Request(++FSerial, [Layout, Source, CutLines, Box]() -> TSheetPicture {
    try {
      TSheetPicture Preview;
      WithoutQtFanOut([&] {
        Preview.Picture = RenderCopies(Layout, Source, CutLines)
                              .scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      });
      return Preview;
    } catch (const std::bad_alloc &) {
      return {{}, QStringLiteral("内存不足，画不出预览")};
    }
  });
}

} // namespace quadrel
