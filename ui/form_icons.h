// The program's two icons, drawn rather than shipped as files: the window's
// own, and a different one for the application and its task-bar entry.
#pragma once

#include <QIcon>

namespace korvane {

QIcon FormIcon();
QIcon ApplicationIcon();

}  // namespace korvane
