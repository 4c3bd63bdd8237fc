// GTK's file chooser behind the host's open and save dialogs, for the dialogs that find no
// prepared answer waiting.
#pragma once

namespace vyr::gtk {

void install_file_chooser();

} // namespace vyr::gtk
