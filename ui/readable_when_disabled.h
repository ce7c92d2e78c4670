// The window's two edits are disabled, as the design wants: no focus, no
// editing. Their text must still be read, the status line above all, since
// it is a run's only feedback; the style's disabled grey is too faint for
// that.
#pragma once

class QLineEdit;

namespace korvane {

// Draws the disabled edit's text in the window's own text colour on the
// window's face, the pair the labels use, and keeps doing so when the
// application's palette changes.
void KeepReadableWhenDisabled(QLineEdit& edit);

}  // namespace korvane
