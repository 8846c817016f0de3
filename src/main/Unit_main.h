#pragma once

#include <QWidget>

namespace quadrel {

class TForm_main : public QWidget {
  Q_OBJECT
public:
  explicit TForm_main(QWidget *Parent = nullptr);
};

} // namespace quadrel
