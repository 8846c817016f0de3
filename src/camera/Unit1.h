// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kelvideo.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QFrame;
class QPushButton;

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

// The photo folder's file for the smallest positive n whose name from "%d.jpg" is not taken
// on disk, so gaps are filled first. Folder gets a final "/" when it has none.
QString NextPhotoName(const QString &Folder);

// "temp.bmp" in the program's folder, or in the per-user cache folder when the program's
// folder cannot be written (an installed program).
QString TempCaptureFile(const QString &ProgramFolder);

// The modal camera window; it frees itself once closed.
class TForm1 : public QDialog {
public:
  TForm1(QWidget *Owner, TCameraHost &Host);

  QFrame *Panel1;
  QPushButton *Button1;
  // Opened by whoever shows the window, before it is shown; gone once the window closed.
  std::unique_ptr<Tkelvideo> FVideo;

  // The photo step.
  void Button1Click();

protected:
  // Every way of closing a shown dialog ends here.
  void done(int Result) override;

private:
  void FormCreate();
  void FormClose();

  TCameraHost &FHost;
};

} // namespace quadrel
