// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pagora {

class frmMain;
class ViewerAnnotations;

// Puts the annotation tools on the viewer's window: its annotation tool bar (tbrToolbar1), the
// marks drawn over the page view and the mouse on it, the status bar's annotation icon, the
// palette, the layers window, the stamp text window, the colour and font dialogs and the text
// of new text boxes and notes. The windows live as long as the viewer.
void attachAnnotationWidgets(frmMain* viewer, ViewerAnnotations& annotations);

}  // namespace pagora
