#include "Unit_main.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication App(argc, argv);
  quadrel::TForm_main Form_main;
  Form_main.show();
  return App.exec();
}
