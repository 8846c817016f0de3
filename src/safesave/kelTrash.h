// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's trash, kept the freedesktop.org way (a files/ entry and its .trashinfo), so that
// any file manager shows a kept original and can put it back. Saves keep the photo they replace
// here; unlike moving a file to the trash, keeping one leaves the file where it is.

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace quadrel {

struct TTrashEntry {
  QString OriginalPath; // absolute
  QString FilesPath;    // the kept file in the trash
  QString InfoPath;     // its .trashinfo
  // What was put there, so that an entry someone else swapped in or renamed over is told apart.
  QByteArray Hash; // of the kept bytes
  qint64 Size = 0;
  dev_t Device = 0;
  ino_t Inode = 0;
  QByteArray Info; // the .trashinfo's text
};

// Why an original was not kept, when the trash could not be used at all.
inline const QString NoUsableTrash = QStringLiteral("没有可用的回收站");

class TTrash {
public:
  // The user's home trash under XDG_DATA_HOME, else ~/.local/share; none without a home.
  static TTrash ForUser();
  // Home is the folder that holds (or will hold) files/ and info/; empty means no trash.
  explicit TTrash(QString Home);

  enum class TKeep {
    Link, // a second name for the same file: the file itself is about to be replaced by rename
    Copy, // a copy: the file is about to be written in place
  };

  // Puts the file into the trash as if it had been deleted now, leaving it where it is. A file on
  // another file system than the home trash goes to that file system's own trash (found from the
  // path with its links resolved), also when the home trash cannot be used; a link that cannot
  // be made there becomes a copy in the home trash. Empty when it could not be kept; WhyNot then
  // says why (NoUsableTrash, or what failed).
  std::optional<TTrashEntry> Keep(const QString &Path, TKeep How, QString *WhyNot = nullptr) const;

  enum class TState {
    Ours,    // the very file that was kept, with its .trashinfo
    Gone,    // emptied from the trash
    Changed, // what is there now is another file, or not a regular file
  };
  struct TCheck {
    TState State = TState::Gone;
    QByteArray Bytes; // the kept bytes, when Ours
    mode_t Mode = 0;
  };
  // Reads the entry without following links and checks it against what Keep recorded.
  static TCheck Check(const TTrashEntry &Entry);
  // Takes the entry out of the trash (the kept file and its .trashinfo), leaving alone whatever
  // now stands under its names instead.
  static void Remove(const TTrashEntry &Entry);

private:
  QString FHome;
};

} // namespace quadrel
