// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A batch photo's crop on the background colour asked for: the view around the placed frame is
// drawn, its backdrop replaced by the matte, and the frame's part cut from it, as the window
// cuts a crop from the view it shows on that colour.

#include "AutoFrame.h"
#include "CropEngine.h"
#include "Matte.h"

namespace quadrel {

struct TBackgroundCrop {
  TRenderedCrop Rendered; // the crop on the colour, or as it is when Outcome says why not
  TMatteOutcome Outcome = TMatteOutcome::NoFace;
};

// Request is the crop of Placed's frame; Photo the photo's size as placed; Decoded as for
// RenderCrop. Throws as RenderCrop.
TBackgroundCrop RenderCropOnColour(const TCropRequest &Request, const TFrameResult &Placed,
                                   QSize Photo, QRgb Colour, const TDecodedPhoto *Decoded);

// What 底色 did, for the report: "已换为 #438EDB", "背景不是纯色" or "未找到人脸".
QString BackgroundNote(TMatteOutcome Outcome, QRgb Colour);

} // namespace quadrel
