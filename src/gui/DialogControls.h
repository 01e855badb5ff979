#pragma once
// Controls of the settings dialog that Qt's do not quite make.

#include <QLabel>
#include <QSpinBox>

class QComboBox;

// A number box that always holds an integer within its range: a value put
// into it is pulled into the range, and so is a typed one when the box loses
// the focus or Enter is pressed; text that is not a number counts as the
// range's lower bound (a plain QSpinBox would go back to its old value).
class NumberBox : public QSpinBox {
  Q_OBJECT
 public:
  NumberBox(const QString& objectName, int minimum, int maximum, QWidget* parent);
  // Takes the typed text over as described above.
  void PullIn();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The program's style sheet draws the step buttons' faces; the arrows on them are drawn here.
  void paintEvent(QPaintEvent* event) override;
};

// A label that shows as much of its text as fits, with "…" in the middle, so
// that a long path never widens the window; the whole text is its tool tip.
class ElidingLabel : public QLabel {
  Q_OBJECT
 public:
  ElidingLabel(const QString& objectName, const QString& text, QWidget* parent);
  void SetFullText(const QString& text);
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// An editable drop-down box forgets which entry was chosen once the user
// edits its text, so that "an entry is chosen" means that the box shows it.
void ForgetChoiceWhenEdited(QComboBox* box);
