// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The saves of this run that replaced a file whose original the trash keeps, newest last, so
// that they can be taken back one by one.

#include "kelSafeWrite.h"

#include <QString>
#include <vector>

namespace quadrel {

class TSaveHistory {
public:
  // Remembers a save; one whose original was not kept cannot be taken back and is ignored.
  void Add(const TReplaceReport &Report);
  bool IsEmpty() const { return FSaves.empty(); }

  // Puts the original of the newest save back in its place, atomically (or in place, as it was
  // written), and takes it out of the trash. Returns the restored path. Only the very entry the
  // save put into the trash is restored, and only over the very file it wrote. A save that can
  // no longer be taken back (its folder or trash entry is gone, the entry or the file changed
  // since) is forgotten, and the reason thrown; nothing on disk changes then.
  QString UndoLast();

private:
  std::vector<TReplaceReport> FSaves;
};

} // namespace quadrel
