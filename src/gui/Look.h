#pragma once
// The program's look: one palette for every window, the skin that the
// frameless windows paint, and the display font of the console line.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace look {

// Colours of the program, the same as its HTML pages'.
inline const QColor kSkinTop{0x8F, 0xAC, 0xC1};
inline const QColor kSkinBottom{0x5B, 0x7F, 0xA1};
inline const QColor kStrip{0x50, 0x70, 0x8E};
inline const QColor kEdge{0x3D, 0x4B, 0x59};
inline const QColor kText{0xFF, 0xFF, 0xFF};
inline const QColor kMutedText{0xDB, 0xE7, 0xF1};
inline const QColor kDisplay{0x17, 0x22, 0x2D};
inline const QColor kDisplayText{0xA8, 0xE6, 0xFF};
inline const QColor kDisplayLabel{0x8F, 0xAC, 0xC1};
inline const QColor kButton{0x4A, 0x6A, 0x8A};
inline const QColor kButtonHover{0x5E, 0x82, 0xA6};
inline const QColor kButtonPressed{0x33, 0x4C, 0x66};
inline const QColor kAccent{0xE0, 0x4E, 0x2E};
inline const QColor kAccentHover{0xF2, 0x66, 0x45};
inline const QColor kAccentPressed{0xB5, 0x3A, 0x1F};
inline const QColor kFocus{0xFF, 0xD2, 0x66};

inline constexpr int kStripHeight = 20;

// Paints a frameless window's skin: the gradient face, its edge, and the
// title strip with the program's name and icon when `title` is not empty.
void PaintSkin(QPainter& painter, const QRect& rect, const QString& title);
// Paints a dark display panel (the console line, the status values).
void PaintDisplay(QPainter& painter, const QRect& rect);

// Whether every printable ASCII character has its own glyph in `font` and
// takes the same advance, so that texts in it line up in columns. (Font
// databases do not always say so: some monospaced fonts are not flagged as
// fixed-pitch.)
bool HasEqualAdvances(const QFont& font);
// The font for texts that line up in columns (the statistics, the change
// log): the system's fixed-pitch font when its glyphs are all of one width,
// else the first font known to be fixed-pitch that the machine has.
QFont FixedPitchFont();
// The fixed-pitch font of the console line.
QFont DisplayFont(int pixelSize = 12);
// The palette and style sheet that every window of the program uses.
void Apply(QWidget* window);
QString StyleSheet();

}  // namespace look
