#include "AboutForm.h"

TAboutFRM::TAboutFRM(QWidget* parent) : QDialog(parent) { setObjectName("TAboutFRM"); }
