#include "AboutForm.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QStyle>
#include <exception>

#include "Artwork.h"
#include "Look.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "config/Version.h"
#include "sys/FileIo.h"
#include "text/TextUtil.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

constexpr int kClientWidth = 313;
constexpr int kClientHeight = 186;
constexpr int kMemoWidth = 308;
constexpr int kMemoHeight = 88;
constexpr int kIconSize = 32;
constexpr int kChangeLogColumns = 76;
constexpr int kChangeLogRows = 10;
// A change log is a page or two; a file far larger is not one.
constexpr size_t kChangeLogMax = 1024 * 1024;

QString StyleSheet() {
  return look::StyleSheet() + QStringLiteral(R"(
QPlainTextEdit {
  background: #17222D; color: #A8E6FF; border: 1px solid #3D4B59; border-radius: 3px;
  selection-background-color: #5E82A6; selection-color: #FFFFFF;
}
QPlainTextEdit:focus { border: 1px solid #FFD266; }
QLabel#VersionLbl { font-weight: bold; }
)");
}

QLabel* Label(const QString& objectName, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  return label;
}

}  // namespace

QString ReadChangeLog(const std::string& path) {
  try {
    if (std::optional<std::string> text = ReadRegularFile(path, kChangeLogMax))
      return Text(ToUtf8(*text)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  } catch (const std::exception&) {
    // An unreadable change log shows as an empty one.
  }
  return QString();
}

TAboutFRM::TAboutFRM(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("TAboutFRM");
  BuildControls();
  FormCreate();
  // Centred on the main window. A dialog would place itself allowing for a
  // title bar and frame, which this window does not have.
  if (QWidget* owner = parent ? parent->window() : nullptr)
    move(owner->frameGeometry().center() - rect().center());
}

void TAboutFRM::BuildControls() {
  setWindowTitle("About Airwavebottler");
  setWindowIcon(ProgramIcon());
  look::Apply(this);
  setStyleSheet(StyleSheet());

  TitleStrip = new DragStrip("Label1", this);
  CloseBtn = new FlatButton("CloseBtn", FlatButton::Kind::Close, this);
  CloseBtn->setAccessibleName("Close");
  CloseBtn->setDefault(true);

  IconImage = new QLabel(this);
  IconImage->setObjectName("Image1");
  IconImage->setFixedSize(kIconSize, kIconSize);
  IconImage->setPixmap(ProgramIcon().pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
  IconImage->setAccessibleName("Airwavebottler icon");
  ProgramNameLbl = Label("Label2", "Program Name:", this);
  VersionLbl = Label("Label3", "Airwavebottler", this);
  ProgramNameLbl->setBuddy(VersionLbl);
  WrittenByLbl = Label("Label4", "Written by:", this);
  AuthorLbl = Label("Label5", "The Airwavebottler developers", this);
  LicenceLbl = Label("Label7", QString::fromUtf8("\u00A9 2026 The Airwavebottler developers. Free software under the MIT License."), this);
  LicenceLbl->setWordWrap(true);
  for (QLabel* label : {VersionLbl, AuthorLbl, LicenceLbl}) label->setTextInteractionFlags(Qt::TextSelectableByMouse);

  ChangeLogMemo = new QPlainTextEdit(this);
  ChangeLogMemo->setObjectName("Memo1");
  ChangeLogMemo->setAccessibleName("Change log");
  ChangeLogMemo->setReadOnly(true);
  ChangeLogMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ChangeLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ChangeLogMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  ChangeLogMemo->setFont(look::FixedPitchFont());
  // The change log is written in lines of at most this many characters: the
  // view shows them unbroken, and some of them at once.
  const QFontMetrics metrics = ChangeLogMemo->fontMetrics();
  const int chrome = 2 * static_cast<int>(ChangeLogMemo->document()->documentMargin()) + 2 * ChangeLogMemo->frameWidth() + 4;
  ChangeLogMemo->setMinimumSize(
      std::max(kMemoWidth, metrics.horizontalAdvance(QString(kChangeLogColumns, QLatin1Char('x'))) + chrome +
                               style()->pixelMetric(QStyle::PM_ScrollBarExtent)),
      std::max(kMemoHeight, kChangeLogRows * metrics.lineSpacing() + chrome));

  auto* facts = new QGridLayout;
  facts->setHorizontalSpacing(8);
  facts->setVerticalSpacing(2);
  facts->addWidget(IconImage, 0, 0, 3, 1, Qt::AlignTop);
  facts->addWidget(ProgramNameLbl, 0, 1);
  facts->addWidget(VersionLbl, 0, 2);
  facts->addWidget(WrittenByLbl, 1, 1);
  facts->addWidget(AuthorLbl, 1, 2);
  facts->addWidget(LicenceLbl, 2, 1, 1, 2);
  facts->setColumnStretch(2, 1);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(3, look::kStripHeight + 6, 3, 3);
  root->setSpacing(6);
  root->addLayout(facts);
  root->addWidget(ChangeLogMemo, 1);
  // The facts' margin; the memo spans the window as the design has it.
  facts->setContentsMargins(6, 0, 6, 0);

  setTabOrder(ChangeLogMemo, CloseBtn);
  connect(CloseBtn, &QPushButton::clicked, this, &TAboutFRM::CloseBtnClick);
  setMinimumSize(std::max(kClientWidth, minimumSizeHint().width()), std::max(kClientHeight, minimumSizeHint().height()));
  resize(minimumSize());
}

void TAboutFRM::FormCreate() {
  VersionLbl->setText(Text("Airwavebottler " + ProgramVersion()));
  CloseBtn->setToolTip(Text(Lang.WindowCloseHint.Get()));
  ChangeLogMemo->clear();
  ChangeLogMemo->setPlainText(ReadChangeLog(ProgramFolder.Get() + "/Changelog.txt"));
}

void TAboutFRM::CloseBtnClick() { close(); }

void TAboutFRM::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  TitleStrip->setGeometry(0, 0, width() - 24, look::kStripHeight);
  CloseBtn->setGeometry(width() - 21, 2, 17, 16);
}

void TAboutFRM::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  look::PaintSkin(painter, rect(), "About Airwavebottler");
  QDialog::paintEvent(event);
}
