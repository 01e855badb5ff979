#pragma once
// The about window: the program's name, version and icon, the credit and the
// licence, and the change log from the program's folder. Borderless and
// skinned, dragged by its top strip; made when the main window's About button
// is pressed and destroyed when it closes.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

#include "Chrome.h"

class TAboutFRM : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutFRM(QWidget* parent);

  // The controls, by their names in the design.
  DragStrip* Label1;
  FlatButton* CloseBtn;
  QLabel* Image1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label7;
  QPlainTextEdit* Memo1;

  void FormCreate();
  void CloseBtnClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
};

// The change log as the about window shows it: the file's text, empty when
// it is missing or cannot be read.
QString ReadChangeLog(const std::string& path);
