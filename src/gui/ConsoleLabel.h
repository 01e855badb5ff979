#pragma once
// The main window's console line: a label on the dark display panel whose
// text changes at every step of the scroller. It paints the panel's face
// behind its text itself, so that a step repaints only the line and not the
// window's skin beneath it, and it keeps the layout of the texts it has
// shown: a scrolling title goes back and forth over the same few hundred.

#include <QCache>
#include <QLabel>
#include <QStaticText>

class ConsoleLabel : public QLabel {
  Q_OBJECT
 public:
  ConsoleLabel(const QString& objectName, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The laid-out text, from the cache or laid out now.
  const QStaticText& LaidOut(const QString& text);

  // A title of several hundred characters scrolls both ways within it.
  static constexpr int kMostTexts = 1024;
  QCache<QString, QStaticText> laidOut_{kMostTexts};
};
