#pragma once

#include <QString>
#include <QStringList>

namespace quadrel {

// What the camera window needs of the main window; the main window implements it, so the
// camera library does not depend on the main window's.
class TCameraHost {
public:
  virtual ~TCameraHost() = default;

  // The folder in use, as the main window's folder box shows it; never empty.
  virtual QString PhotoFolder() const = 0;
  // The program's own folder with a trailing "/".
  virtual QString ProgramFolder() const = 0;
  // Appends to the photo list and answers the new entry's index.
  virtual int AppendPhoto(const QString &FileName) = 0;
  virtual void SetCurIndex(int Index) = 0;
  virtual void ShowPhoto(int Index) = 0;
};

} // namespace quadrel
