#include "Unit_main.h"

namespace quadrel {

TForm_main::TForm_main(QWidget *Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("岚石证件照片处理工具"));
  resize(936, 605);
}

} // namespace quadrel
