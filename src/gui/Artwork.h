#pragma once
// The program's pictures, drawn from its own SVG artwork at any size and
// pixel ratio: the program icon and the four tray icons.

#include <QIcon>
#include <QList>

QIcon ProgramIcon();
// The tray icons that Settings.TrayIconIndex chooses from (0 to 3).
const QList<QIcon>& TrayIcons();
