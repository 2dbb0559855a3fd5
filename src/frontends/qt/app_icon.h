#pragma once

#include <QImage>

// The program's icon, drawn rather than stored: a drum under two sticks on
// the form's green.
QImage DrawAppIcon(int nSize);
