#include "BatchConsole.h"
#include "Unit_main.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char **argv) {
  const quadrel::TCommandLine Line = quadrel::ParseCommandLine(quadrel::ArgumentsOf(argc, argv));
  if (Line.Mode != quadrel::TLaunchMode::Window) {
    // No display wanted or needed: the platform plugin is never loaded.
    QCoreApplication App(argc, argv);
    return quadrel::RunCommandLine(Line);
  }
  QApplication App(argc, argv);
  quadrel::TForm_main Form_main;
  Form_main.show();
  return App.exec();
}
