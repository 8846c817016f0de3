// SPDX-License-Identifier: GPL-3.0-or-later
#include "SizeEstimate.h"

#include "CropEngine.h"
#include "IdCrops.h"
#include "kelimage.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace quadrel {
namespace {

qint64 EncodedBytes(const QImage &Picture, int Quality) {
  TJPEGImage Jpeg;
  EncodeCrop(Picture, Quality, 350, Jpeg);
  return Jpeg.Encoded().size();
}

// A wrong Huffman table, zigzag order, quantizer or colour conversion puts the estimate off by
// more than its sample does: the bounds are the test crops' worst errors (2.2 % counting every
// block, 7.6 % from the sample) with some room.
TEST(SizeEstimate, FollowsTheFilesASaveWrites) {
  for (const test::TIdCrop &Crop : test::IdCrops()) {
    SCOPED_TRACE(Crop.Name);
    const TSizeEstimate Sampled(Crop.Picture);
    const TSizeEstimate Whole(Crop.Picture, 1 << 20);
    for (const int Quality : {10, 50, 75, 90, 100}) {
      SCOPED_TRACE(Quality);
      const double Bytes = static_cast<double>(EncodedBytes(Crop.Picture, Quality));
      EXPECT_NEAR(Whole.Bytes(Quality) / Bytes, 1, 0.04) << "every block counted";
      EXPECT_NEAR(Sampled.Bytes(Quality) / Bytes, 1, 0.12) << "a sample of the blocks";
    }
  }
}

} // namespace
} // namespace quadrel
