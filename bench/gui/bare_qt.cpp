// The reference of the desktop benchmark: a bare Qt Widgets program that
// shows one window of the main window's size with a few labels and buttons,
// and reports its first drawing as the desktop program does
// (AWB_REPORT_SHOWN, see src/gui/ShownReport.h).

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ShownReport.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Bare Qt");
  window.setFixedSize(412, 180);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("A bare Qt Widgets window"));
  auto* buttons = new QHBoxLayout;
  for (const char* text : {"One", "Two", "Three", "Four"}) buttons->addWidget(new QPushButton(text));
  layout->addLayout(buttons);
  ShownReport::Watch(&window, "main");
  window.show();
  return application.exec();
}
