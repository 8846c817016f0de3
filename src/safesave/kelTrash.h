#pragma once

// The desktop's trash, kept the freedesktop.org way (a files/ entry and its .trashinfo), so that
// any file manager shows a kept original and can put it back. Saves keep the photo they replace
// here; unlike moving a file to the trash, keeping one leaves the file where it is.

#include <QString>
#include <optional>

namespace quadrel {

struct TTrashEntry {
  QString OriginalPath; // absolute
  QString FilesPath;    // the kept file in the trash
  QString InfoPath;     // its .trashinfo
};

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

  // Puts the file into the trash as if it had been deleted now, leaving it where it is. A link
  // that cannot be made in the home trash (another file system) goes to that file system's own
  // trash, else becomes a copy in the home trash. Empty when there is no usable trash.
  std::optional<TTrashEntry> Keep(const QString &Path, TKeep How) const;

  static bool Exists(const TTrashEntry &Entry);
  // Takes the entry out of the trash (the kept file and its .trashinfo).
  static void Remove(const TTrashEntry &Entry);

private:
  QString FHome;
};

} // namespace quadrel
