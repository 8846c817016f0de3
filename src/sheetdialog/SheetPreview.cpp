// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetPreview.h"

#include <new>

namespace quadrel {

TSheetPreview::TSheetPreview(QObject *Context, TDone Done)
    : FContext(Context), FDone(std::move(Done)) {}

void TSheetPreview::Render(const TSheetLayout &Layout, const TSheetSource &Source, bool CutLines,
                           QSize Box) {
  const unsigned Generation = ++FGeneration;
  FQueue.Clear();
  FQueue.Run<TSheetPicture>(
      [Layout, Source, CutLines, Box]() -> TSheetPicture {
        try {
          return {RenderCopies(Layout, Source, CutLines)
                      .scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                  {}};
        } catch (const std::bad_alloc &) {
          return {{}, QStringLiteral("内存不足，画不出预览")};
        }
      },
      FContext,
      [this, Generation](TSheetPicture Picture) {
        if (Generation == FGeneration) {
          FDone(Picture);
        }
      });
}

} // namespace quadrel
