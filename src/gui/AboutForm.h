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

  // The controls. The design names most of them only by a number: they have
  // names of their roles here, and the design's as their object names.
  DragStrip* TitleStrip;          // "Label1"
  FlatButton* CloseBtn;
  QLabel* IconImage;              // "Image1"
  QLabel* ProgramNameLbl;         // "Label2"
  QLabel* VersionLbl;             // "Label3"
  QLabel* WrittenByLbl;           // "Label4"
  QLabel* AuthorLbl;              // "Label5"
  QLabel* LicenceLbl;             // "Label7"
  QPlainTextEdit* ChangeLogMemo;  // "Memo1"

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
